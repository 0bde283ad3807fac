/*
 * Runs q7ctl backup against a simulated serial board, giving each test a fresh board and data
 * folder from init(). Most tests go through backup() and runCtl, which supply the licence,
 * operator and hardware revision that answer the prompts, then check the files written, the prompt
 * texts echoed on stderr and the exit code. The signal test starts q7ctl itself and watches stderr
 * as it streams. The usage rows check that bad command lines exit with code 2.
 */
#include "sim/SimulatedBoard.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/CtlRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// q7ctl backup against a simulated board: the backup as a script runs it, in this process; the
// signal's test runs the program, as only a process can be sent one.
class TestBackupCommand : public QObject
{
    Q_OBJECT

    std::unique_ptr<sim::SimulatedBoard> m_board;
    // Replaced in every init(), so each test starts with an empty data root; cleanup() only stops
    // the board.
    std::unique_ptr<QTemporaryDir> m_folder;

    // Nothing creates this folder beforehand; the backup must make the data root and the site
    // folder itself.
    QString dataRoot() const { return m_folder->filePath("d"); }

    ToolRun backup(const QStringList& extra)
    {
        // Fixed licence A1, operator Jo and revision R1, so the site folder is always <data>/A1
        // and the prompts get known answers; extra options go last.
        return runCtl(QStringList{"backup", "--port", m_board->devicePath(), "--data", dataRoot(),
                                  "--licence", "A1", "--operator", "Jo", "--hw-revision", "R1"} +
                      extra);
    }

private slots:
    void init()
    {
        // The existing-board model is the one the backup's prompts and file names below assume.
        m_board = std::make_unique<sim::SimulatedBoard>(sim::BoardModel::existing());
        QString error;
        QVERIFY2(m_board->start(&error), qPrintable(error));
        m_folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup() { m_board.reset(); }

    void backsUpAndListsTheFiles()
    {
        // --sfo and --comment answer the report's remaining questions, so the run can finish
        // without prompting.
        const ToolRun run = backup({"--sfo", "SFO 12345 6789", "--comment", "Seal renewed."});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString site = dataRoot() + "/A1/";
        QStringList listed = run.out.split('\n', Qt::SkipEmptyParts);
        // Checked before sorting, because only the raw output keeps the order of writing.
        QCOMPARE(listed.first(), site + "backup_conf.bin"); // in the order they were written
        listed.sort();
        // The report's name has a variable part, so it is found with a wildcard and must match
        // exactly one file.
        const QStringList pdfs = QDir(site).entryList({"Pre Upgrade Report _A1_*.pdf"}, QDir::Files);
        QCOMPARE(pdfs.size(), 1);
        // The end of the run writes the summary line, as closing the window after a backup does.
        QCOMPARE(listed,
                 QStringList({site + "Backup_Totalisers.bin", site + pdfs.first(), site + "Session Log.txt",
                              site + "Totalisers Log - 40123456.txt", site + "backup.sha256",
                              site + "backup_BasicCal.bin", site + "backup_cal.bin", site + "backup_conf.bin",
                              dataRoot() + "/SummaryLog.csv"}));
        QFile summary(dataRoot() + "/SummaryLog.csv");
        QVERIFY(summary.open(QIODevice::ReadOnly));
        const QList<QByteArray> summaryLines = summary.readAll().split('\n');
        QCOMPARE(summaryLines.size(), 3); // the header, the site's line, nothing after the last CR LF
        // The summary row is keyed by licence, so it must begin with the licence A1.
        QVERIFY(summaryLines.at(1).startsWith("A1,"));
        // Every text whole, as the technician would have read it, with the answer given.
        QVERIFY2(
            run.err.contains("[Backup Existing board] Please check Existing Q7 is powered up and USB comms "
                             "cable is securely connected.\nPress OK to continue\n  -> OK\n"),
            qPrintable(run.err));
        QVERIFY(run.err.contains("[Q7 Communications] Initialising Communications 20 %\n"));
        QVERIFY(run.err.contains("[caption] Q7 Upgrade Utility   Site License/Data Directory = A1\n"));
        QVERIFY(run.err.contains("[Q7 Hardware Revision] Please enter the Hardware Revision number for the "
                                 "Existing Q7 board. Ie: R1.?\n  -> R1\n"));
        // The success line must be the very last output, so nothing may run or fail after it.
        QVERIFY(run.err.endsWith("CCS information from Existing Q7 board collected successfully\n"));
    }

    void existingFolderNeedsYes_data()
    {
        // Each row pre-creates the site folder and differs only in whether --yes answers the
        // overwrite warning.
        QTest::addColumn<bool>("yes");
        QTest::addRow("without --yes") << false;
        QTest::addRow("with --yes") << true;
    }
    void existingFolderNeedsYes()
    {
        QFETCH(bool, yes);
        // An existing site folder is what raises the overwrite warning.
        QVERIFY(QDir().mkpath(dataRoot() + "/A1"));
        const ToolRun run = backup(yes ? QStringList{"--yes"} : QStringList());
        QCOMPARE(run.exitCode, yes ? 0 : 1);
        QVERIFY2(
            run.err.contains("[Warning] Directory exists, files will be over written.\nAre you sure you want "
                             "to continue?\n  -> " +
                             QString(yes ? "Yes" : "No")),
            qPrintable(run.err));
        // Declining must stop the backup before any board file is written; accepting goes on to
        // write them.
        QCOMPARE(QFile::exists(dataRoot() + "/A1/backup_conf.bin"), yes);
        if (!yes)
            QVERIFY(run.err.endsWith("Failed to collect CCS information from Existing Q7 board\n"));
    }

    void silentBoard()
    {
        sim::BoardFaults faults;
        faults.silent = true;
        m_board->setFaults(faults);
        const ToolRun run = backup({});
        // A board that never answers gives exit code 1, and stdout, which lists the files written,
        // stays empty.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Failed to establish communications with Q7 Flowmeter board\n"),
                 qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
    }

    // SIGTERM (or Ctrl+C) mid-backup: the backup ends at its next wait as a failure, q7ctl
    // exits at once, and the run's end writes the summary line since the records were taken.
    void aSignalEndsTheBackupAsAFailure()
    {
        sim::BoardFaults faults;
        faults.pace = true; // 9600 baud: the report's reads take seconds
        m_board->setFaults(faults);
        // Started directly rather than through runCtl, because the test must signal the running
        // process.
        QProcess q7ctl;
        q7ctl.start(QString(Q7_BINARY_DIR) + "/q7ctl",
                    QStringList{"backup", "--port", m_board->devicePath(), "--data", dataRoot(), "--licence",
                                "A1", "--operator", "Jo", "--hw-revision", "R1", "--sfo", "SFO 1"});
        QVERIFY(q7ctl.waitForStarted(5000));
        QString err;
        QElapsedTimer waited;
        waited.start();
        // Reads stderr in one-second waits until the totaliser step appears, the process ends or
        // 60 s pass, whichever comes first.
        while (!err.contains("Retrieving Totaliser Values") && waited.elapsed() < 60000 &&
               q7ctl.state() == QProcess::Running) {
            q7ctl.waitForReadyRead(1000);
            err += QString::fromUtf8(q7ctl.readAllStandardError());
        }
        QVERIFY2(err.contains("Retrieving Totaliser Values"), qPrintable(err));
        QElapsedTimer stopping;
        stopping.start();
        // On Unix QProcess::terminate sends SIGTERM, which gives the "signal 15" message checked
        // below.
        q7ctl.terminate();
        QVERIFY(q7ctl.waitForFinished(10000));
        QVERIFY(stopping.elapsed() < 10000);
        err += QString::fromUtf8(q7ctl.readAllStandardError());
        // A normal exit with code 1 shows that q7ctl caught the signal and ended the workflow,
        // rather than being killed by it.
        QCOMPARE(q7ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(q7ctl.exitCode(), 1);
        QVERIFY2(err.contains("[error] Stopped by signal 15: the workflow ended as a failure"),
                 qPrintable(err));
        QVERIFY(!err.contains("collected successfully"));
        QFile summary(dataRoot() + "/SummaryLog.csv");
        QVERIFY(summary.open(QIODevice::ReadOnly));
        // The leading newline skips the header, so exactly one A1 row means the summary was
        // written once, not twice or never.
        QCOMPARE(summary.readAll().count("\nA1,"), 1);
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addRow("no hardware revision")
            << QStringList{"--port", "/dev/null", "--licence", "A1", "--operator", "Jo"};
        QTest::addRow("no licence") << QStringList{"--port", "/dev/null",     "--operator",
                                                   "Jo",     "--hw-revision", "R1"};
        QTest::addRow("unknown option")
            << QStringList{"--port", "/dev/null",     "--licence", "A1",       "--operator",
                           "Jo",     "--hw-revision", "R1",        "--colour", "red"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        const ToolRun run = runCtl(QStringList{"backup"} + arguments);
        // Code 2 marks a usage error, separate from the 1 a failed backup gives, and nothing
        // reaches stdout.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackupCommand)
#include "TestBackupCommand.moc"
