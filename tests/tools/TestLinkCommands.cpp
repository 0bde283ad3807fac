// q7ctl's link commands against the simulated board, run in this process; another user's run and
// the cable pulled mid-command run the program.
#include "sim/SimulatedBoard.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/CtlRun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Every run through this wrapper uses runCtl, as the file's comment says, in this process. The
// other-user and unplugged tests instead start the built q7ctl as a separate process.
ToolRun q7ctl(const QStringList& args)
{
    return runCtl(args);
}
} // namespace

class TestLinkCommands : public QObject
{
    Q_OBJECT
private:
    // This board is started once in initTestCase and is shared by every test that builds its
    // arguments with on(). The other-user and unplugged tests start their own boards, because they
    // change the device's owner or stop the board.
    sim::SimulatedBoard m_board;
    QTemporaryDir m_dir;
    // The port goes first and the command words follow, so on({"ping"}) gives {"--port", <device>,
    // "ping"}.
    QStringList on(QStringList words) const { return QStringList{"--port", m_board.devicePath()} + words; }

private slots:
    void initTestCase() { QVERIFY(m_board.start()); }

    // Status 0 is success, 1 is a failure reported by the board or the port, and 2 is a rejected
    // command line. The last row carries its own --port, so withPort is false to keep a second
    // --port off the line.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("withPort");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("errorText");
        QTest::addRow("ping") << QStringList{"ping"} << true << 0 << QString();
        QTest::addRow("exception") << QStringList{"regs", "65000", "1"} << true << 1 << "exception 2";
        QTest::addRow("refused command")
            << QStringList{"command", "200"} << true << 1 << "command 200 was not accepted";
        QTest::addRow("structure 7 cannot be written")
            << QStringList{"put-structure", "7", "x"} << true << 2 << "only structures";
        // Without --port the words reach q7ctl bare, and it must say that it needs --port DEV or
        // --detect.
        QTest::addRow("no port") << QStringList{"ping"} << false << 2 << "--port DEV or --detect";
        QTest::addRow("missing argument") << QStringList{"regs", "116"} << true << 2 << "wrong number";
        QTest::addRow("port that does not exist")
            << QStringList{"--port", "/dev/q7-none", "ping"} << false << 1 << "cannot open port";
    }
    void exitStatus()
    {
        QFETCH(QStringList, words);
        QFETCH(bool, withPort);
        QFETCH(int, status);
        QFETCH(QString, errorText);
        const ToolRun r = q7ctl(withPort ? on(words) : words);
        QCOMPARE(r.exitCode, status);
        // An empty errorText, as in the ping row, skips the check on standard error.
        if (!errorText.isEmpty())
            QVERIFY2(r.err.contains(errorText), qPrintable(r.err));
    }

    // Run by an ordinary user outside the device's group: the error names the device and the
    // group, with --port and with --detect alike.
    void portThisUserMayNotOpen_data()
    {
        QTest::addColumn<QStringList>("how");
        QTest::addRow("--port") << QStringList{"--port"};
        QTest::addRow("--detect") << QStringList{"--detect", "--extra"};
    }
    void portThisUserMayNotOpen()
    {
        QFETCH(QStringList, how);
        const QString runuser = QStringLiteral("/usr/sbin/runuser");
        // Root is needed for chown, runuser to drop to nobody, and the group dialout to own the
        // device. Missing any of these skips the test instead of failing it.
        if (::geteuid() != 0 || !QFile::exists(runuser) || !::getgrnam("dialout"))
            QSKIP("needs root, runuser and the group dialout, to run q7ctl as nobody on a dialout device");
        sim::SimulatedBoard board;
        QVERIFY(board.start());
        const QByteArray device = QFile::encodeName(board.devicePath());
        // With owner root, group dialout and mode 0660, the user nobody, outside that group, is
        // denied the open.
        QCOMPARE(::chown(device.constData(), 0, ::getgrnam("dialout")->gr_gid), 0);
        QCOMPARE(::chmod(device.constData(), 0660), 0);
        // The device path comes right after `how`, so it fills --port in one row and follows
        // --detect --extra in the other.
        const ToolRun r = runTool(runuser, QStringList{"-u", "nobody", "--", Q7_BINARY_DIR "/q7ctl"} + how +
                                               QStringList{board.devicePath(), "ping"});
        QCOMPARE(r.exitCode, 1);
        // All three fragments must appear: the denied device path, the group to join, and the
        // advice to log out and in.
        for (const QString& part : {QStringLiteral("Permission denied: ") + board.devicePath(),
                                    QStringLiteral("group dialout"), QStringLiteral("log out and in")})
            QVERIFY2(r.err.contains(part), qPrintable(r.err));
    }

    // The board's cable pulled while q7ctl waits for a reply: the command fails at once and
    // says the port went away, instead of trying the null command five times over.
    void boardUnpluggedMidCommand()
    {
        // This test uses a board of its own because stop() removes it mid-test, which would break
        // the shared m_board.
        sim::SimulatedBoard board;
        QVERIFY(board.start());
        sim::BoardFaults silent;
        silent.silent = true;
        // A silent board never answers, which leaves q7ctl waiting for the ping reply when the
        // board goes away.
        board.setFaults(silent);
        QProcess run;
        run.start(QStringLiteral(Q7_BINARY_DIR "/q7ctl"), {"--port", board.devicePath(), "ping"});
        QVERIFY(run.waitForStarted());
        // The half-second wait lets q7ctl open the port and send the ping before the board is
        // stopped.
        QTest::qWait(500);
        // Timing starts only at stop(). waitForFinished allows 10 s, so a slow exit fails on the
        // printed elapsed time instead of a bare timeout.
        QElapsedTimer t;
        t.start();
        board.stop();
        QVERIFY(run.waitForFinished(10'000));
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(run.exitCode(), 1);
        const QString err = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(err.contains("Serial port " + board.devicePath() + " lost"), qPrintable(err));
    }

    void registersAsHex()
    {
        const ToolRun r = q7ctl(on({"regs", "116", "40"}));
        QCOMPARE(r.exitCode, 0);
        const QStringList bytes = r.out.trimmed().split(' ');
        QCOMPARE(bytes.size(), 81);
        QCOMPARE(bytes.first(), QStringLiteral("50"));
    }

    // The file written for "config" must match structure 5 of the board's model byte for byte.
    void fetchWritesTheRecord()
    {
        const QString file = m_dir.filePath("config.bin");
        QCOMPARE(q7ctl(on({"fetch", "config", file})).exitCode, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), m_board.model().structure(5));
    }

    void configDumpHidesTheAccessCodes()
    {
        const ToolRun r = q7ctl(on({"structure", "5"}));
        QCOMPARE(r.exitCode, 0);
        const QString row = r.out.split('\n').value(6); // offsets 0x60-0x6f hold 106-111
        // Six "**" masks on the 0060 row mean each of the six codes in that range is hidden.
        QVERIFY2(row.startsWith("0060") && row.count("**") == 6, qPrintable(row));
    }

    // Structure 6 is read out to a file and then written back, and the model's last recorded write
    // must equal the structure's bytes. A read followed by a write changes nothing.
    void putStructureRoundTrip()
    {
        const QString file = m_dir.filePath("basiccal.bin");
        QCOMPARE(q7ctl(on({"structure", "6", "--out", file})).exitCode, 0);
        QCOMPARE(q7ctl(on({"put-structure", "6", file})).exitCode, 0);
        QCOMPARE(m_board.model().structureWrites.last().bytes, m_board.model().structure(6));
    }
};

QTEST_GUILESS_MAIN(TestLinkCommands)
#include "TestLinkCommands.moc"
