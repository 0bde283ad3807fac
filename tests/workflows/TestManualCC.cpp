// The manual configuration upgrade on a simulated replacement board: the typed constants go
// in, the board's own configuration goes back unchanged, and Cancel sends nothing.
#include "records/CalRecord.h"
#include "workflows/ManualCC.h"
#include "workflows/ManualCcInput.h"
#include "tests/support/ReplacementBench.h"

#include <QtTest>

namespace {

// Expected as the last message the workflow shows when the upgrade ends without being applied, as
// in the cancel test.
const QString kFailed =
    "Upgrade process failed.\nPlease shut down application before upgrading the next site.";
const QString kCompleted =
    "Upgrade process successfully completed.\nPlease shut down application before upgrading the next site.";

// Types into a box the way the dialog would, every keystroke checked.
void typeInto(ManualCcInput::Box box, const QString& keys, CalRecord& record)
{
    // The box starts empty and each key passes through typeKey, which may update the record at
    // once. Whatever typeKey returns is ignored, so out-of-range warnings are dropped here, not
    // shown.
    QString text;
    for (const QChar key : keys)
        ManualCcInput::typeKey(box, text, key, record);
}

} // namespace

class TestManualCC : public QObject
{
    Q_OBJECT
private slots:
    // The operator's answers are chained in the order written here. Every other structure and the
    // totals are checked against a snapshot taken before the run, so only the typed fields may
    // differ.
    void typedConstantsReachTheBoard()
    {
        ReplacementBench w;
        w.selectSite();
        // A baseline snapshot taken before anything is sent, to compare against the configuration
        // and basic calibration read after the run.
        const sim::BoardModel fresh = w.board().model();
        Q7Data::Totalisers totals;
        totals.ForwardTotal = 77.5f;
        w.op()
            .answerText("r2")
            .answerTotals(totals)
            .answerManualCc([](CalRecord& record) {
                typeInto(ManualCcInput::Box::MeterId, "123456", record);
                typeInto(ManualCcInput::Box::CoilCurrent, "150", record);
                typeInto(ManualCcInput::Box::TubeZero, "-0.25", record);
                typeInto(ManualCcInput::Box::TubeFactor, "1.5", record);
                // Returning true accepts the manual CC dialog. The cancel test returns false to
                // take the failure path.
                return true;
            })
            .answerSfo("SFO-9")
            .answer(Operator::Answer::No) // no comments
            .answer(Operator::Answer::No);

        QVERIFY(manualConfigurationUpgrade(w.workbench()));
        QVERIFY(w.op().scriptDone());
        QCOMPARE(w.op().texts(ScriptedOperator::Kind::Message).last(), kCompleted);

        const sim::BoardModel now = w.board().model();
        // The board's configuration must come back byte for byte as it was before the upgrade.
        QCOMPARE(now.structures[sim::BoardModel::kConfig], fresh.structures[sim::BoardModel::kConfig]);
        // The expected calibration is the board's original calibration with only the four typed
        // fields changed. The TubeZero box writes tube zero 0 and the TubeFactor box writes tube
        // factor 3, the same mapping stored() uses in the input test. The dereference assumes
        // fromBytes parses the snapshot.
        CalRecord expected = *CalRecord::fromBytes(fresh.structures[sim::BoardModel::kCal]);
        expected.setMeterId(123456);
        expected.setCoilCurrent(150);
        expected.setTubeZero(0, -0.25f);
        expected.setTubeFactor(3, 1.5f);
        QCOMPARE(now.structures[sim::BoardModel::kCal], expected.toByteArray());
        QCOMPARE(now.structures[sim::BoardModel::kBasicCal], fresh.structures[sim::BoardModel::kBasicCal]);
        // The forward total given to answerTotals ends up in the board's first totaliser.
        QCOMPARE(now.totals[0], 77.5f);
        // The board is put back into its normal state at the end.
        QCOMPARE(now.commandsSeen.last(), uint8_t(0x45));
        // Read together with the 0x45 command just above, which the comment says returns the board
        // to its normal state.
        QCOMPARE(now.state, 1);
        // The site records the manual-configuration upgrade bit and the typed meter ID.
        QVERIFY(w.workbench().siteState.upgradeType & SiteState::kManualConfiguration);
        QCOMPARE(w.workbench().siteState.meterId, 123456u);
        // A successful run adds exactly one line to the summary log. The cancel test expects none.
        QCOMPARE(w.summaryLog.lines, 1);
    }

    void cancelSendsNothing()
    {
        ReplacementBench w;
        w.selectSite();
        // Coil current 200 is typed but the dialog is cancelled, so the value must not reach the
        // board.
        w.op().answerText("r2").answerTotals(Q7Data::Totalisers{}).answerManualCc([](CalRecord& record) {
            typeInto(ManualCcInput::Box::CoilCurrent, "200", record);
            return false;
        });
        // When the dialog is cancelled the workflow returns false and shows kFailed.
        QVERIFY(!manualConfigurationUpgrade(w.workbench()));
        QVERIFY(w.op().scriptDone());
        QCOMPARE(w.op().texts(ScriptedOperator::Kind::Message).last(), kFailed);
        const sim::BoardModel now = w.board().model();
        // No structure writes, no totals updates and no 0x43 command. The reboot tests count 0x43
        // as the reboot command.
        QCOMPARE(now.structureWrites.size(), 0);
        QCOMPARE(now.totalsUpdates.size(), 0);
        QCOMPARE(now.count(0x43), 0);
        QCOMPARE(w.summaryLog.lines, 0);
    }
};

QTEST_GUILESS_MAIN(TestManualCC)
#include "TestManualCC.moc"
