/*
 * Checks startUp, the program's start sequence, using a ScriptedOperator that records what it
 * would show instead of opening dialogs and a SingleInstance lock in a temporary folder. Each call
 * also gets two lambdas: one builds the main window and the other runs the event loop and returns
 * the exit code. The cases cover a second copy, a lock that cannot be made, a window that fails to
 * build, a normal run and an exception in an event handler. Two more cases start the built program
 * headless in a child process and watch its lock from outside. main runs everything under the
 * program's own application class.
 */
#include "app/Q7Application.h"
#include "tests/support/ScriptedOperator.h"
#include "platform/SingleInstance.h"
#include "app/StartUp.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using Kind = ScriptedOperator::Kind;

class TestStartUp : public QObject
{
    Q_OBJECT

private:
    // Shared by the in-process tests, so a lock left held by one test would look like a running
    // copy to the next.
    QTemporaryDir m_dir;

    // The real program, headless, with its runtime and data folders in home.
    static void startProgram(QProcess& program, const QTemporaryDir& home)
    {
        // The child gets the offscreen platform and its own runtime and data folders, so its lock
        // file and data folder land in home.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("XDG_DATA_HOME", home.filePath("share"));
        // A failed QVERIFY here returns only from this helper, which is why callers check
        // QTest::currentTestFailed before going on.
        QVERIFY(QDir().mkdir(home.filePath("share")));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(Q7_BINARY_DIR "/Q7UpgradeUtility"), {});
        QVERIFY(program.waitForStarted(5000));
    }

private slots:
    void secondStartSaysSoAndBuildsNoWindow()
    {
        // The first instance holds the lock, so the second one sees a running copy.
        SingleInstance running("Q7UpgradeUtility", m_dir.path());
        QVERIFY(running.tryAcquire());
        SingleInstance second("Q7UpgradeUtility", m_dir.path());
        ScriptedOperator op;
        bool built = false;
        const int code = startUp(
            op, second,
            [&] {
                built = true;
                return std::make_unique<QWidget>();
            },
            [] { return 0; });
        QCOMPARE(code, 0);
        QVERIFY(!built);
        // The notice is a single plain message with an empty caption, and no window is built.
        QCOMPARE(op.texts(Kind::Message), QStringList{"Application already running"});
        QCOMPARE(op.shown().front().caption, QString());
    }

    // A lock that cannot be made at all is no copy that runs: the reason, and exit code 1.
    void aLockThatCannotBeMadeSaysWhy_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::addRow("no such folder") << "missing/folder"
                                        << "its folder does not exist";
        QTest::addRow("a file where the folder should be") << "plain-file"
                                                           << "cannot be created";
    }
    void aLockThatCannotBeMadeSaysWhy()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        // A plain file sits where the second row's lock folder would have to be made; the first
        // row names a folder that was never created.
        QFile plain(m_dir.filePath("plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        SingleInstance instance("Q7UpgradeUtility", m_dir.filePath(folder));
        ScriptedOperator op;
        bool built = false;
        const int code = startUp(
            op, instance,
            [&] {
                built = true;
                return std::make_unique<QWidget>();
            },
            [] { return 0; });
        QCOMPARE(code, 1);
        QVERIFY(!built);
        // A lock that fails is reported as an error, never as the "already running" message.
        QCOMPARE(op.texts(Kind::Message), QStringList{});
        const QStringList errors = op.texts(Kind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith("The program cannot make sure that only one copy of it runs: ") &&
                     errors.first().contains(reason),
                 qPrintable(errors.first()));
    }

    void failedConstructionIsShownAndReleasesTheLock()
    {
        SingleInstance instance("Q7UpgradeUtility", m_dir.path());
        ScriptedOperator op;
        const int code = startUp(
            op, instance,
            []() -> std::unique_ptr<QWidget> { throw std::runtime_error("Cannot create data directory."); },
            [] { return 0; });
        QCOMPARE(code, 1);
        QCOMPARE(op.texts(Kind::Error), QStringList{"Cannot create data directory."});
        QVERIFY(!instance.isHeld());
        // A fresh instance on the same folder can take the lock, which shows the release reached
        // the lock itself.
        SingleInstance next("Q7UpgradeUtility", m_dir.path());
        QVERIFY(next.tryAcquire());
    }

    void runsUntilTheWindowClosesThenReleases()
    {
        SingleInstance instance("Q7UpgradeUtility", m_dir.path());
        ScriptedOperator op;
        QWidget* shown = nullptr;
        const int code = startUp(
            op, instance,
            [&] {
                auto window = std::make_unique<QWidget>();
                shown = window.get();
                return window;
            },
            [&] {
                // The close is queued so that it runs once exec has started; closing the only
                // window ends exec with 0.
                QTimer::singleShot(0, shown, &QWidget::close);
                return QApplication::exec();
            });
        QCOMPARE(code, 0);
        // A normal run shows nothing through the operator.
        QVERIFY(op.shown().isEmpty());
        QVERIFY(!instance.isHeld());
    }

    void errorInAHandlerIsShownAndTheProgramGoesOn()
    {
        // The test's main built the application as this class, so the cast succeeds. With an
        // operator set, an exception thrown from an event handler is shown to the operator instead
        // of ending the run.
        auto* app = qobject_cast<Q7Application*>(QCoreApplication::instance());
        QVERIFY(app);
        ScriptedOperator op;
        app->setOperator(&op);
        bool later = false;
        QTimer::singleShot(0, [] { throw std::runtime_error("Unable to write file"); });
        // Fires after the throwing timer; the fact that it still runs shows the event loop went
        // on.
        QTimer::singleShot(10, [&] { later = true; });
        QTRY_VERIFY(later);
        // The operator is unset before op goes out of scope, so the application is left with no
        // pointer to it.
        app->setOperator(nullptr);
        QCOMPARE(op.texts(Kind::Error), QStringList{"Unable to write file"});
    }

    // SIGTERM (a logout, a service manager) at the operator prompt: the prompt that allows no
    // way past ends, and the program exits at once and gives up its lock.
    void sigtermEndsTheProgram()
    {
        QTemporaryDir home;
        QProcess program;
        startProgram(program, home);
        if (QTest::currentTestFailed())
            return;
        // The data folder appears once the program has built its window.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(home.filePath("share/Q7UpgradeUtility/Data")).isDir(), 10000);
        // The prompt is up a moment after the window is shown.
        QTest::qWait(500);
        // On Unix, terminate sends SIGTERM. The program must end normally with code 0 and remove
        // its lock file.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(home.filePath("Q7UpgradeUtility.lock")));
    }

    void theProgramHoldsTheLockUntilItDies()
    {
        // The real program, headless: while it runs (at its operator prompt) the lock is taken;
        // killed, it leaves a lock that the next start takes over.
        QTemporaryDir home;
        QProcess program;
        startProgram(program, home);
        if (QTest::currentTestFailed())
            return;
        // The lock file in the runtime folder shows that the program has taken its lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("Q7UpgradeUtility.lock")), 10000);
        QTRY_VERIFY(QFileInfo(home.filePath("share/Q7UpgradeUtility/Data")).isDir());

        // Runs a helper that tries the same lock in the same folder and prints one word: "busy"
        // while the program holds it, and "held" once the helper got the lock itself.
        auto contend = [&] {
            QProcess holder;
            holder.start(QStringLiteral(Q7_BINARY_DIR "/single_instance_holder"),
                         {"Q7UpgradeUtility", home.path()});
            holder.waitForStarted(5000);
            holder.waitForReadyRead(5000);
            const QByteArray verdict = holder.readLine().trimmed();
            holder.closeWriteChannel();
            holder.waitForFinished(5000);
            return verdict;
        };
        QCOMPARE(contend(), QByteArray("busy"));
        QCOMPARE(program.state(), QProcess::Running);
        // kill sends SIGKILL, so the program cannot remove its lock; the stale lock must not stop
        // the next taker.
        program.kill();
        QVERIFY(program.waitForFinished(5000));
        QCOMPARE(contend(), QByteArray("held"));
    }
};

int main(int argc, char** argv)
{
    // The application object is the program's own class rather than the one QTEST_MAIN would make,
    // because the handler-error test casts to it.
    Q7Application app(argc, argv);
    TestStartUp test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "TestStartUp.moc"
