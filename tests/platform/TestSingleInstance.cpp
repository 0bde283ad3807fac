/*
 * Exercises SingleInstance across real processes. Each test starts the single_instance_holder
 * helper, reads its first output line as the verdict, and later closes the helper's input so it
 * exits. The tests cover a contender refused while a holder runs, a lock left by a killed holder
 * being taken over, an aged lock of a live holder that still refuses, and two objects inside one
 * process.
 */
#include "platform/SingleInstance.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The lock across real processes: it is what a second start of the program meets.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    // Each lock file lives in this folder as the name plus ".lock", as the checks show. A
    // different name per test keeps the tests from meeting each other's locks.
    QTemporaryDir m_dir;

    // Starts a holder and waits for its verdict.
    std::unique_ptr<QProcess> startHolder(const QString& name, QByteArray& verdict)
    {
        auto process = std::make_unique<QProcess>();
        // The helper takes the lock name and the folder as its only two arguments.
        process->start(QStringLiteral(Q7_BINARY_DIR "/single_instance_holder"), {name, m_dir.path()});
        // If the helper fails to start, verdict is left as the caller passed it.
        if (!process->waitForStarted(5000))
            return process;
        // Polls in 100 ms steps until a whole line is ready or the helper is no longer running.
        while (!process->canReadLine() && process->state() == QProcess::Running)
            process->waitForReadyRead(100);
        verdict = process->readLine().trimmed();
        // When no whole line was read, any output that remains is taken as the verdict instead.
        if (verdict.isEmpty())
            verdict = process->readAllStandardOutput().trimmed();
        return process;
    }

    static int finish(QProcess& process)
    {
        // Closing the helper's input ends its readAll, so it returns 0 and its clean exit removes
        // the lock.
        process.closeWriteChannel();
        process.waitForFinished(5000);
        return process.exitCode();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void secondProcessIsRefusedWhileTheFirstRuns()
    {
        QByteArray first, second;
        auto holder = startHolder("running", first);
        QCOMPARE(first, QByteArray("held"));
        auto contender = startHolder("running", second);
        QCOMPARE(second, QByteArray("busy"));
        QVERIFY(contender->waitForFinished(5000));
        QCOMPARE(contender->exitCode(), 3);

        QCOMPARE(finish(*holder), 0);
        QVERIFY2(!QFile::exists(m_dir.filePath("running.lock")), "a clean exit removes the lock");
        auto next = startHolder("running", second);
        QCOMPARE(second, QByteArray("held"));
        QCOMPARE(finish(*next), 0);
    }

    void lockOfAKilledProcessIsTakenOver()
    {
        QByteArray verdict;
        auto holder = startHolder("crashed", verdict);
        QCOMPARE(verdict, QByteArray("held"));
        holder->kill();
        QVERIFY(holder->waitForFinished(5000));
        QVERIFY2(QFile::exists(m_dir.filePath("crashed.lock")), "a killed process leaves its lock behind");

        auto next = startHolder("crashed", verdict);
        QCOMPARE(verdict, QByteArray("held"));
        QCOMPARE(finish(*next), 0);
    }

    void oldLockOfALiveProcessStillBlocks()
    {
        // A program left running over lunch keeps its lock however old the file is.
        QByteArray verdict;
        auto holder = startHolder("longrun", verdict);
        QCOMPARE(verdict, QByteArray("held"));
        QFile lock(m_dir.filePath("longrun.lock"));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        // Backdates the lock file's modification time by an hour while its holder still runs.
        QVERIFY(
            lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        lock.close();

        auto contender = startHolder("longrun", verdict);
        QCOMPARE(verdict, QByteArray("busy"));
        contender->waitForFinished(5000);
        QCOMPARE(finish(*holder), 0);
    }

    void sameProcessHoldsOnceAndReleases()
    {
        SingleInstance first("inproc", m_dir.path());
        SingleInstance second("inproc", m_dir.path());
        QVERIFY(first.tryAcquire());
        // The holder's second tryAcquire succeeds again. Another object for the same name in the
        // same process is refused until release.
        QVERIFY(first.tryAcquire());
        QVERIFY(!second.tryAcquire());
        first.release();
        QVERIFY(second.tryAcquire());
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
