/*
 * Runs q7ctl report, in this process, against a simulated board built fresh for each test from a
 * model the test may alter. startBoard creates and starts the board, and cleanup destroys it after
 * every test function and data row. The tests check the PDF's name and location, that the path
 * printed on standard output matches it, that a silent board leaves no PDF with exit status 1, and
 * that bad command lines exit with 2.
 */
#include "sim/SimulatedBoard.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/CtlRun.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// q7ctl report against a simulated board: the bench engineer's way to a site report.
class TestReportCommand : public QObject
{
    Q_OBJECT

    static ToolRun q7ctl(const QStringList& arguments) { return runCtl(QStringList{"report"} + arguments); }

    // The board is held by pointer so each test can start one with its own model; cleanup() resets
    // it.
    std::unique_ptr<sim::SimulatedBoard> m_board;
    QTemporaryDir m_folder;

    void startBoard(sim::BoardModel model)
    {
        m_board = std::make_unique<sim::SimulatedBoard>(std::move(model));
        QString error;
        // Passing an error string lets a failed start report its reason in the test log.
        QVERIFY2(m_board->start(&error), qPrintable(error));
    }

private slots:
    void cleanup() { m_board.reset(); }

    void writesTheReportWithTheGivenAnswers_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addRow("structure path") << "0052";
        QTest::addRow("register path") << "0051";
    }
    void writesTheReportWithTheGivenAnswers()
    {
        QFETCH(QString, firmware);
        sim::BoardModel model = sim::BoardModel::existing();
        // The firmware string is set on the model before start, so the board reports it from its
        // first reply.
        model.firmware = firmware;
        startBoard(model);
        // Each row writes into its own folder, so the single-PDF count is not upset by the other
        // row's report.
        const QString out = m_folder.filePath(firmware);
        QVERIFY(QDir().mkpath(out));
        const ToolRun run = q7ctl({"--port", m_board->devicePath(), "--out", out, "--title",
                                   "Pre Upgrade Report ", "--licence", "A123", "--operator", "Jo", "--sfo",
                                   "SFO 12345 6789", "--comment", "first line", "--comment", "second line"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        // The file name is the title, trailing space included, then _A123_, then any text, for
        // example "Pre Upgrade Report _A123_<rest>.pdf".
        const QStringList pdfs = QDir(out).entryList({"Pre Upgrade Report _A123_*.pdf"}, QDir::Files);
        QCOMPARE(pdfs.size(), 1);
        // Standard output must hold exactly the absolute path of the one PDF found.
        QCOMPARE(run.out.trimmed(), QDir(out).absoluteFilePath(pdfs.first()));
        QFile pdf(QDir(out).absoluteFilePath(pdfs.first()));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.readAll().startsWith("%PDF-"));
    }

    void silentBoardWritesNothing()
    {
        startBoard(sim::BoardModel::existing());
        sim::BoardFaults faults;
        faults.silent = true;
        m_board->setFaults(faults);
        const ToolRun run = q7ctl({"--port", m_board->devicePath(), "--out", m_folder.path()});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("the board did not send its configuration record"), qPrintable(run.err));
        // A failed report must leave no PDF behind in the output folder.
        QVERIFY(QDir(m_folder.path()).entryList({"*.pdf"}, QDir::Files).isEmpty());
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Each row either lacks a required option or adds an unknown one. /tmp and /dev/null only
        // fill the other required slots, and exit status 2 is expected in every row.
        QTest::addRow("no port") << QStringList{"--out", "/tmp"};
        QTest::addRow("no folder") << QStringList{"--port", "/dev/null"};
        QTest::addRow("unknown option")
            << QStringList{"--port", "/dev/null", "--out", "/tmp", "--colour", "red"};
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(q7ctl(arguments).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestReportCommand)
#include "TestReportCommand.moc"
