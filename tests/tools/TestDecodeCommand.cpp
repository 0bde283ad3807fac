/*
 * Runs q7ctl decode on files written into a temporary folder and checks how each size is handled.
 * Files of 332, 158 and 222 bytes decode into a fixed number of rows with a known first line;
 * every other size, and a missing file, fails with exit code 1, and a wrong argument count is a
 * usage error with code 2. One test plants access codes in a configuration record and checks that
 * none of their forms reach the output.
 */
#include "tests/support/ToolRun.h"
#include "tests/tools/CtlRun.h"

#include <QTemporaryDir>
#include <QtTest>

// The decode command as a support engineer runs it: a record file in, its rows out.
class TestDecodeCommand : public QObject
{
    Q_OBJECT

    struct Run
    {
        int exitCode = -1;
        QStringList lines;
        QString err;
    };

    Run decode(const QStringList& arguments)
    {
        const ToolRun run = runCtl(QStringList{"decode"} + arguments);
        // Empty lines are dropped, so the row count is the number of printed rows.
        return {run.exitCode, run.out.split('\n', Qt::SkipEmptyParts), run.err};
    }

    QString writeFile(const QByteArray& bytes) { return m_inputs.write(bytes); }

    QTemporaryDir m_dir;
    // Declared after m_dir so it is built after it; the initializer reads m_dir's path.
    ToolInputs m_inputs{m_dir.path()};

private slots:
    void recordFilesByLength_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("first");
        // The file's length alone picks the record type; each row gives the size, the rows
        // expected and the first row.
        QTest::addRow("configuration") << 332 << 50 << "Site ID                       = 0";
        QTest::addRow("calibration") << 158 << 20 << "Meter ID         = 0";
        QTest::addRow("basic calibration")
            << 222 << 19
            << "Compensation[0]               = Formula(0), Chan{0, 0}, coeffs[0.0, "
               "0.0, 0.0, 0.0, 0.0]";
    }
    void recordFilesByLength()
    {
        QFETCH(int, size);
        QFETCH(int, rows);
        QFETCH(QString, first);
        const Run run = decode({writeFile(QByteArray(size, '\0'))});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), rows);
        QCOMPARE(run.lines.first(), first);
    }

    void accessCodesNeverAppear()
    {
        // Codes 0x4A4A, 0x4B4B, 0x4C4C ("JJ", "KK", "LL") in an otherwise plain record.
        QByteArray config(332, '\0');
        // Offset 106 is where a configuration record holds its codes; the six bytes hold three
        // codes of two equal bytes.
        config.replace(106, 6, "JJKKLL");
        const Run run = decode({writeFile(config)});
        QCOMPARE(run.exitCode, 0);
        const QString all = run.lines.join('\n');
        // Each code is checked as decimal (0x4A4A is 19018), as characters and as hex, so no
        // rendering of it may leak.
        for (const char* code : {"19018", "19275", "19532", "JJ", "KK", "LL", "4A4A", "4B4B", "4C4C"})
            QVERIFY2(!all.contains(code), code);
    }

    void otherFilesAreRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::addRow("empty") << 0;
        // Sizes one either side of 332 show that the match is exact, not a minimum or a maximum.
        QTest::addRow("one short of a configuration") << 331;
        QTest::addRow("one over a configuration") << 333;
        QTest::addRow("a status structure") << 351;
        QTest::addRow("large") << (1 << 20);
    }
    void otherFilesAreRefused()
    {
        QFETCH(int, size);
        const Run run = decode({writeFile(QByteArray(size, '\0'))});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.lines.isEmpty());
        // The message states the size that was refused, so the row's size must appear in it.
        QVERIFY2(run.err.contains(QString("%1 bytes is not a board record").arg(size)), qPrintable(run.err));
    }

    void missingFileAndUsage()
    {
        const Run missing = decode({m_dir.filePath("nothing.bin")});
        QCOMPARE(missing.exitCode, 1);
        QVERIFY(missing.err.contains("cannot open"));
        // No file and two files are both usage errors, unlike a missing file, which gives 1.
        QCOMPARE(decode({}).exitCode, 2);
        QCOMPARE(decode({"a", "b"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestDecodeCommand)
#include "TestDecodeCommand.moc"
