// The upgrade flows end to end on two simulated boards: the old board backed up, its card
// carried over, the board behind the cable swapped when the technician is told to install the
// new one, the restore, and the summary line.
#include "records/CalRecord.h"
#include "records/ConfigRecord.h"
#include "flows/Flows.h"
#include "files/SummaryLog.h"
#include "workbench/WorkbenchView.h"
#include "tests/support/ReplacementBench.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// The last message of a failed attempt that leaves the upgrade button for another try, as in the
// "first failure", "second failure" and "cancel at new board installation" rows of
// failedUpgrades_data.
const QString kFailed = "Upgrade process failed.";
// The last message when a third consecutive failure, answered Yes to kSdQuestion, also ends in the
// SD-card-only flow being cancelled at its "Warning".
const QString kFailedShutDown =
    "Upgrade process failed.\nPlease shut down application before upgrading the next site.";
const QString kCompleted =
    "Upgrade process successfully completed.\nPlease shut down application before upgrading the next site.";
// Put to the technician after two failures already counted; in failedUpgrades, answering No leaves
// this as the last message and the count at 0.
const QString kSdQuestion =
    "Unable to connect to Existing Q7 board.\nDo you wish to Restore Site using SD Card only?";
// Appears twice in the fully automated run: once after the backup's SFO answer and once during the
// restore.
const QString kComments = "Would you like to add some comments to the report?";
const QString kInsertCard = "Press OK button and immediately insert SD Card into PC";

// Keeps only the last setUpgradeButton state; every other view call is ignored. Both flags start
// true, so a test that finds them false knows the flow hid or disabled the button.
struct ButtonView : WorkbenchView
{
    bool visible = true;
    bool enabled = true;
    void setCaption(const QString&) override {}
    void setSiteItemsEnabled(bool) override {}
    void setUpgradeButton(bool v, bool e) override
    {
        visible = v;
        enabled = e;
    }
};

// The totals the technician types in the SD-card-only flow; sdCardOnlyUpgrade expects the board's
// totals to equal typedTotals().values().
Q7Data::Totalisers typedTotals()
{
    Q7Data::Totalisers t;
    t.ForwardTotal = 4321.0f;
    t.NettTotal = 12.5f;
    return t;
}

// A card as the old board leaves it: its logs as CSV files, CONFIG.BIN and CALIB.BIN.
QString oldCard(ReplacementBench& w)
{
    // The card is filled from a fresh existing-board model, not from the bench's board, so its
    // contents are the same whichever board the bench starts with. An empty path is returned when
    // fillCard fails.
    const QString card = w.path("old-card");
    QDir().mkpath(card);
    sim::BoardModel old = sim::BoardModel::existing();
    old.sdCardDir = card;
    if (!old.fillCard())
        return {};
    return card;
}

// An empty folder that stands for the replacement board's card; the flow fills it from the old
// card.
QString newCard(ReplacementBench& w)
{
    const QString card = w.path("new-card");
    QDir().mkpath(card);
    return card;
}

// The two card transfers and the board installation: the old card is reported inserted when
// the technician is asked for it, then the new card, then the board behind the cable is
// swapped (when a swap is given) as the technician confirms the installation.
void answerCardsAndInstallation(ReplacementBench& w, const QString& card, const QString& replacementCard,
                                Operator::Answer installation, const std::function<void()>& swap = {})
{
    // Scripted answers are consumed in the order they are added, so these three calls must follow
    // the backup answers and come before the restore answers. Card and replacementCard are
    // captured by value because the hooks run later, inside the flow.
    w.op().before([&w, card] { w.volumes().insert(card); }).answer(Operator::Answer::Ok);
    w.op()
        .before([&w, card, replacementCard] {
            // The old card leaves the volumes before the new one arrives, so at most one of the
            // two cards is inserted at any time.
            w.volumes().remove(card);
            w.volumes().insert(replacementCard);
        })
        .answer(Operator::Answer::Ok);
    w.op()
        .before([&w, replacementCard, swap] {
            w.volumes().remove(replacementCard);
            if (swap)
                swap();
        })
        .answer(installation);
}

// The site's lines of SummaryLog.csv, header left out, split into fields.
QList<QStringList> summaryRecords(ReplacementBench& w)
{
    // A missing or unreadable log gives an empty list, so a size check of 1 then fails rather than
    // the test crashing.
    QFile f(w.workbench().dataFolderRoot + SummaryLog::fileName());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> records;
    // Rows are split on CRLF with empty pieces dropped, and mid(1) skips the header. Fields are
    // split on bare commas, without any quote handling.
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    for (const QString& line : lines.mid(1))
        records << line.split(',');
    return records;
}

void answerRestore(ReplacementBench& w)
{
    // The restore answers are the same for both flows: Ok, revision text, SFO, then two No
    // answers, the first of which declines comments.
    w.op()
        .answer(Operator::Answer::Ok)
        .answerText("r2.0")
        .answerSfo("SFO-NEW")
        .answer(Operator::Answer::No) // no comments
        .answer(Operator::Answer::No);
}

} // namespace

class TestFlows : public QObject
{
    Q_OBJECT
private slots:
    void fullyAutomatedUpgrade()
    {
        // The wall clock bounds the whole run, bench set-up included; the limit is checked at the
        // end.
        QElapsedTimer wall;
        wall.start();
        ReplacementBench w(sim::BoardModel::existing());
        ButtonView view;
        w.workbench().setView(&view);
        SummaryLog summaryLog;
        w.workbench().setSummaryLog(&summaryLog);
        const sim::BoardModel old = w.board().model();
        // The replacement model is built before the flow starts so the swap hook and the
        // expectations below use the same values.
        const sim::BoardModel fresh = ReplacementBench::quickBoard(sim::BoardModel::replacement());
        const QString card = oldCard(w);
        const QString replacementCard = newCard(w);

        w.op()
            .answer(Operator::Answer::Ok) // "Backup Existing board"
            .answerLicense("AB1")
            .answerText("r1.1")
            .answerSfo("SFO-OLD")
            .answer(Operator::Answer::No); // no comments
        // When the installation is confirmed, the board behind the cable becomes the fresh model
        // but keeps the card folder of the board in place.
        answerCardsAndInstallation(w, card, replacementCard, Operator::Answer::Ok, [&] {
            auto swapped = fresh;
            swapped.sdCardDir = w.board().model().sdCardDir;
            w.board().swapBoard(swapped);
        });
        answerRestore(w);

        // scriptDone checks that every scripted answer was used, so an extra or missing prompt
        // fails here even when the messages match.
        Flows::fullyAutomatedUpgrade(w.workbench());
        QVERIFY(w.op().scriptDone());
        // The two "Copied a total of 2 data files" lines follow from the two log files oldCard
        // writes; "0 images" follows because no media is ever inserted.
        const QStringList expected{
            "Please check Existing Q7 is powered up and USB comms cable is securely connected.\nPress OK to "
            "continue",
            kComments,
            "CCS information from Existing Q7 board collected successfully",
            "Please power down the Existing Q7 board.\nRemove SD Card from tray.\nOnce completed press OK to "
            "continue.",
            kInsertCard,
            "Copied a total of 2 data files from the SD Card.",
            "Remove SD Card from PC and insert back into Existing Q7 board.",
            "Remove SD Card from tray of Replacement board.\nOnce completed press OK to continue.",
            kInsertCard,
            "Copied a total of 2 data files to the SD Card.",
            "Remove SD Card from PC and insert back into Upgrade board.",
            "Replace Existing Q7 board with Upgrade board and connect all wiring.\nWhen done... Press OK to "
            "continue.",
            "Power up Q7 and check USB comms cable is securely connected.\nPress OK to continue.",
            kComments,
            "To Add Photos to the Data Folder.\nPlease first connect camera or insert media card containing "
            "images.\nOnce media is inserted press OK to continue",
            "A total of 0 images were copied to the data folder",
            "CC information updated in Replacement Q7 board successfully",
            kCompleted,
        };
        QCOMPARE(w.op().texts(ScriptedOperator::Kind::Message), expected);
        // After a successful upgrade the flow hides the upgrade button.
        QVERIFY(!view.visible);

        const sim::BoardModel now = w.board().model();
        // The configuration is compared with restoredConfig(old, fresh), the calibration with the
        // old board's, and the basic calibration with the replacement's own, which the restore
        // leaves alone.
        QCOMPARE(now.structures[sim::BoardModel::kConfig], restoredConfig(old, fresh));
        QCOMPARE(now.structures[sim::BoardModel::kCal], old.structures[sim::BoardModel::kCal]);
        QCOMPARE(now.structures[sim::BoardModel::kBasicCal], fresh.structures[sim::BoardModel::kBasicCal]);
        QCOMPARE(now.totals, old.totals);

        const SiteState& s = w.workbench().siteState;
        // A completed run sets UPG_COMPLETED, writes exactly one summary row, marks it logged and
        // leaves the failure count at 0.
        QCOMPARE(s.upgradeType, SiteState::kFullyAutomated);
        QVERIFY(s.stepSet(SiteState::UPG_COMPLETED));
        QCOMPARE(summaryRecords(w).size(), 1);
        QVERIFY(s.summaryLogged);
        QCOMPARE(w.workbench().upgradeFailureCount, 0);
        // The restore record must end with the read-back verdict as its last CRLF-terminated line.
        QVERIFY(
            QString::fromLocal8Bit(w.siteFile("Restore Record.txt")).endsWith("Read-back: identical\r\n"));
        // On failure the elapsed milliseconds are printed as the message.
        QVERIFY2(wall.elapsed() < 60000, qPrintable(QString::number(wall.elapsed())));
    }

    void sdCardOnlyUpgrade()
    {
        // The default bench's board is used as the replacement from the start, so no swap is
        // passed at the installation answer. The existing model serves only for the card and the
        // expectations.
        ReplacementBench w;
        ButtonView view;
        w.workbench().setView(&view);
        SummaryLog summaryLog;
        w.workbench().setSummaryLog(&summaryLog);
        const sim::BoardModel old = sim::BoardModel::existing();
        const sim::BoardModel fresh = w.board().model();
        const QString card = oldCard(w);
        const QString replacementCard = newCard(w);

        // In place of the backup's SFO and comments, the technician types the totals that the old
        // board cannot supply.
        w.op()
            .answer(Operator::Answer::Ok) // "Warning"
            .answerLicense("AB2")
            .answerText("r1.1")
            .answerTotals(typedTotals());
        answerCardsAndInstallation(w, card, replacementCard, Operator::Answer::Ok);
        answerRestore(w);

        Flows::sdCardOnlyUpgrade(w.workbench());
        QVERIFY(w.op().scriptDone());
        QCOMPARE(w.op().texts(ScriptedOperator::Kind::Message).last(), kCompleted);
        const sim::BoardModel now = w.board().model();
        QCOMPARE(now.structures[sim::BoardModel::kConfig], restoredConfig(old, fresh));
        QCOMPARE(now.structures[sim::BoardModel::kCal], old.structures[sim::BoardModel::kCal]);
        QCOMPARE(now.totals, typedTotals().values());
        QCOMPARE(w.workbench().siteState.upgradeType, SiteState::kSdCardOnly);
        // The existing board's clock was never read: DateTime_B, Hours_Diff and RTC_Error blank.
        const QList<QStringList> records = summaryRecords(w);
        QCOMPARE(records.size(), 1);
        // Fields 11 to 13 of the single row each hold one space.
        QCOMPARE(records.first().mid(11, 3), (QStringList{" ", " ", " "}));
    }

    // A site folder that cannot be made ends the upgrade with the error box alone: no "Upgrade
    // process failed.", and no failed attempt counted towards the SD-card-only question.
    void aSiteFolderThatCannotBeMadeEndsWithItsErrorOnly()
    {
        ReplacementBench w(sim::BoardModel::existing());
        ButtonView view;
        w.workbench().setView(&view);
        // The count is preset to 1 so that an unchanged count shows this failure was not added to
        // it.
        w.workbench().upgradeFailureCount = 1;
        // A 300-character licence is given so that the site folder cannot be created, as the test
        // expects.
        w.op().answer(Operator::Answer::Ok).answerLicense(QString(300, 'a'));
        Flows::fullyAutomatedUpgrade(w.workbench());
        QVERIFY(w.op().scriptDone());
        QCOMPARE(w.op().texts(ScriptedOperator::Kind::Error), QStringList{"Cannot create data directory."});
        QVERIFY(!w.op().texts(ScriptedOperator::Kind::Message).contains(kFailed));
        QCOMPARE(w.workbench().upgradeFailureCount, 1);
        QVERIFY(!view.visible);
    }

    // Consecutive failed fully automated upgrades: each case runs the flow once more on the
    // same workbench, the earlier failures already counted.
    void failedUpgrades_data()
    {
        // Each row gives the starting count, where the script cancels, the SD question answer, and
        // the expected last message, count and button state.
        QTest::addColumn<int>("earlierFailures");
        QTest::addColumn<QString>("failAt");
        QTest::addColumn<int>("answerToSdQuestion"); // -1: not asked
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<int>("countAfter");
        QTest::addColumn<bool>("buttonShown");
        QTest::addRow("first failure") << 0 << "backup" << -1 << kFailed << 1 << true;
        QTest::addRow("second failure") << 1 << "backup" << -1 << kFailed << 2 << true;
        // On a third failure the button is hidden. A No resets the count to 0, while a Yes leaves
        // it at 3.
        QTest::addRow("third failure, No")
            << 2 << "backup" << int(Operator::Answer::No) << kSdQuestion << 0 << false;
        QTest::addRow("third failure, Yes")
            << 2 << "backup" << int(Operator::Answer::Yes) << kFailedShutDown << 3 << false;
        QTest::addRow("cancel at new board installation")
            << 0 << "installation" << -1 << kFailed << 1 << true;
    }
    void failedUpgrades()
    {
        QFETCH(int, earlierFailures);
        QFETCH(QString, failAt);
        QFETCH(int, answerToSdQuestion);
        QFETCH(QString, lastMessage);
        QFETCH(int, countAfter);
        QFETCH(bool, buttonShown);
        ReplacementBench w(sim::BoardModel::existing());
        ButtonView view;
        w.workbench().setView(&view);
        w.workbench().upgradeFailureCount = earlierFailures;
        // Cancelling the first prompt fails at once, before any card or board work.
        if (failAt == "backup") {
            w.op().answer(Operator::Answer::Cancel); // "Backup Existing board"
        } else {
            const QString card = oldCard(w);
            const QString replacementCard = newCard(w);
            // The backup is completed so that the failure comes only from the Cancel at the
            // installation prompt.
            w.op()
                .answer(Operator::Answer::Ok)
                .answerLicense("AB3")
                .answerText("r1.1")
                .answerSfo("SFO")
                .answer(Operator::Answer::No); // no comments
            answerCardsAndInstallation(w, card, replacementCard, Operator::Answer::Cancel);
        }
        if (answerToSdQuestion >= 0)
            w.op().answer(Operator::Answer(answerToSdQuestion));
        if (answerToSdQuestion == int(Operator::Answer::Yes))
            w.op().answer(Operator::Answer::Cancel); // the SD-card-only "Warning"

        Flows::fullyAutomatedUpgrade(w.workbench());
        QVERIFY(w.op().scriptDone());
        const QStringList messages = w.op().texts(ScriptedOperator::Kind::Message);
        QCOMPARE(messages.last(), lastMessage);
        QCOMPARE(w.workbench().upgradeFailureCount, countAfter);
        QCOMPARE(view.visible, buttonShown);
        QCOMPARE(view.enabled, buttonShown);
        // No failed attempt adds a summary line.
        QCOMPARE(w.summaryLog.lines, 0);
        if (failAt == "installation") {
            // The backup and both card transfers were done before the Cancel.
            const SiteState& s = w.workbench().siteState;
            QVERIFY(s.stepSet(SiteState::BACKUP_CC) && s.stepSet(SiteState::BACKUP_DATAFILES) &&
                    s.stepSet(SiteState::RESTORE_DATAFILES));
            // The old board was never written to before the installation was refused.
            QCOMPARE(w.board().model().structureWrites.size(), 0);
        }
    }
};

// The tests run without a GUI application object, so ButtonView is the only view.
QTEST_GUILESS_MAIN(TestFlows)
#include "TestFlows.moc"
