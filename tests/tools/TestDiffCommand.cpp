/*
 * Runs q7ctl diff as a child process over pairs of files written into a temporary folder, then
 * checks its exit status and output. Exit 0 means no shown field differs, 1 that at least one
 * does, and 2 that the files could not be compared or the command line was wrong; with 2, stderr
 * also carries a "q7ctl: " message. A differing field appears on stdout as a line starting "* "
 * that holds both values split by " | ".
 */
#include "tests/support/ToolRun.h"
#include "tests/tools/CtlRun.h"

#include <QTemporaryDir>
#include <QtTest>

// q7ctl diff as a support engineer runs it over two record files.
class TestDiffCommand : public QObject
{
    Q_OBJECT

    QString writeFile(const QByteArray& bytes) { return m_inputs.write(bytes); }

    QTemporaryDir m_dir;
    // Members are built in declaration order, so m_dir already has its path when m_inputs is
    // constructed from it.
    ToolInputs m_inputs{m_dir.path()};

private slots:
    void exitStatus_data()
    {
        QTest::addColumn<int>("firstSize");
        QTest::addColumn<int>("secondSize");
        QTest::addColumn<int>("changedOffset"); // in the second file; -1: none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("marked"); // the one row marked as differing
        QTest::addRow("identical calibrations") << 158 << 158 << -1 << 0 << "";
        QTest::addRow("coil current differs") << 158 << 158 << 14 << 1 << "* Coil Current";
        // A change at offset 150 of a 158-byte record gives exit 0 and no marked row, so bytes
        // that no shown field covers do not count as a difference.
        QTest::addRow("reserved byte differs") << 158 << 158 << 150 << 0 << "";
        QTest::addRow("gate control differs") << 332 << 332 << 278 << 1 << "* Gate Control";
        QTest::addRow("basic calibration differs") << 222 << 222 << 168 << 1 << "* Battery Safety Limit";
        // A 332-byte file against a 158-byte one is a mismatch of kinds, and 928 bytes fits no
        // kind; both give exit 2.
        QTest::addRow("different kinds") << 332 << 158 << -1 << 2 << "";
        QTest::addRow("not a record") << 928 << 928 << -1 << 2 << "";
    }
    void exitStatus()
    {
        QFETCH(int, firstSize);
        QFETCH(int, secondSize);
        QFETCH(int, changedOffset);
        QFETCH(int, exitCode);
        QFETCH(QString, marked);
        // Both files are filled with 0x11, so only the one byte set to 0x12 differs. For "coil
        // current differs", byte 14 of the second file changes and exactly one row, starting "*
        // Coil Current", must be marked.
        const QByteArray first(firstSize, '\x11');
        QByteArray second(secondSize, '\x11');
        if (changedOffset >= 0)
            second[changedOffset] = '\x12';
        const ToolRun run = runCtl({"diff", writeFile(first), writeFile(second)});
        QCOMPARE(run.exitCode, exitCode);
        const QStringList marks = run.out.split('\n').filter(QRegularExpression("^\\* "));
        if (marked.isEmpty()) {
            QCOMPARE(marks, QStringList{});
        } else {
            QCOMPARE(marks.size(), 1);
            QVERIFY2(marks.first().startsWith(marked), qPrintable(marks.first()));
            QVERIFY(marks.first().contains(" | "));
        }
        if (exitCode == 2)
            QVERIFY(run.err.contains("q7ctl: "));
    }

    void usage()
    {
        // A single file is a usage error.
        const ToolRun run = runCtl({"diff", writeFile(QByteArray(158, 0))});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("usage: q7ctl diff FILE FILE"));
    }

    void accessCodesStayMasked()
    {
        QByteArray first(332, 0);
        first[106] = 0x39, first[107] = 0x30; // 12345
        QByteArray second = first;
        // Raising the low byte to 0x3A turns 12345 (0x3039) into 12346 (0x303A). The files then
        // differ in the access codes, yet neither number may appear; both sides must read
        // (masked).
        second[106] = 0x3A;
        const ToolRun run = runCtl({"diff", writeFile(first), writeFile(second)});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.out.contains("12345") && !run.out.contains("12346"));
        QVERIFY(run.out.contains("* Access Codes                  = (masked) | (masked)"));
    }
};

QTEST_GUILESS_MAIN(TestDiffCommand)
#include "TestDiffCommand.moc"
