// The reboot the restore and the manual upgrade run twice each: its progress, and a refusal
// that must not cost the technician a minute.
#include "link/Q7Port.h"
#include "workflows/RebootBoard.h"
#include "tests/support/ReplacementBench.h"

#include <QtTest>

class TestRebootBoard : public QObject
{
    Q_OBJECT
private slots:
    // Progress under the "Q7 Rebooting" caption is reduced to its distinct consecutive step texts.
    // Percentages are taken only from the waiting step.
    void rebootShowsItsMinuteAndWakesTheBoard()
    {
        ReplacementBench w;
        Q7Port& link = w.openPort();
        const std::int64_t start = w.clock().msecs();
        QVERIFY(rebootBoard(w.workbench(), link));

        QList<int> percents;
        QStringList steps;
        for (const auto& shown : w.op().shown())
            if (shown.kind == ScriptedOperator::Kind::Progress && shown.caption == "Q7 Rebooting") {
                if (steps.isEmpty() || steps.last() != shown.text)
                    steps << shown.text;
                if (shown.text == "Waiting for Reboot process to complete")
                    percents << shown.percent;
            }
        QCOMPARE(steps, (QStringList{"Sending Reboot Command", "Waiting for Reboot process to complete"}));
        // The expected percentages are s*100/60 in integer division for s = 1..60, with repeats
        // dropped after a leading 0. s = 1..4 gives 1, 3, 5, 6, which is what the mid(0, 5) check
        // spells out, and s = 60 gives 100.
        QList<int> expected{0};
        for (int s = 1; s <= 60; ++s)
            if (expected.last() != s * 100 / 60)
                expected << s * 100 / 60;
        QCOMPARE(percents.mid(0, 5), (QList<int>{0, 1, 3, 5, 6}));
        QCOMPARE(percents, expected);
        // The minute passes on the clock, mostly skipped, partly real on a slow machine.
        QVERIFY(w.clock().msecs() - start >= 60000);
        // Exactly one 0x43 reaches the board per reboot.
        QCOMPARE(w.board().model().count(0x43), 1);
    }

    void refusedRebootFailsAtOnce()
    {
        ReplacementBench w;
        auto faults = w.board().faults();
        // The board refuses 0x43, so the reboot must fail before any waiting starts.
        faults.refuse = {0x43};
        w.board().setFaults(faults);
        Q7Port& link = w.openPort();
        QVERIFY(!rebootBoard(w.workbench(), link));
        // value() on the last index gives an empty string instead of asserting when no status text
        // was shown.
        QCOMPARE(w.op().statusTexts().value(w.op().statusTexts().size() - 1), "Reboot Command FAILED");
        // No time was skipped on the clock, so the minute's wait never started.
        QCOMPARE(w.clock().skippedMs(), 0);
        for (const auto& shown : w.op().shown())
            QVERIFY(shown.text != "Waiting for Reboot process to complete");
    }
};

QTEST_GUILESS_MAIN(TestRebootBoard)
#include "TestRebootBoard.moc"
