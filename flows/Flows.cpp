/*
 * Runs the main window's upgrade handlers as chains of steps joined by &&, so the first step that
 * fails or is declined ends the chain; guarded() shows any exception a step throws in the error
 * box. A successful full or SD-card-only upgrade goes through completed(), which marks the site,
 * records the upgrade type, writes the summary line and hands the site to the archive. Failures of
 * the fully automated upgrade are counted on the workbench; once two have gone by, the next one
 * offers the SD-card-only route.
 */
#include "flows/Flows.h"

#include "flows/SiteArchiving.h"
#include "workflows/Backup.h"
#include "workflows/ManualCC.h"
#include "platform/Operator.h"
#include "workflows/Restore.h"
#include "files/SdCardTransfer.h"
#include "workbench/SiteSelection.h"
#include "workflows/Totalisers.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <exception>
#include <optional>

namespace {

const QString kCompleted = QStringLiteral(
    "Upgrade process successfully completed.\nPlease shut down application before upgrading the next site.");

// An error raised inside a workflow ("Cannot create data directory.") ends the handler and is
// shown in the error box, as the framework would show it.
template <typename Handler> void guarded(Workbench& bench, Handler handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        bench.op().error(QString::fromLocal8Bit(e.what()));
    }
}

bool confirmed(Workbench& bench, Question question, const QString& text, const QString& caption)
{
    // Anything but OK, Cancel included, counts as declined.
    return bench.op().message(question, text, caption, Operator::Buttons::OkCancel) == Operator::Answer::Ok;
}

void completed(Workbench& bench, std::uint8_t upgradeType)
{
    bench.siteState.setStep(SiteState::UPG_COMPLETED);
    bench.op().message(kCompleted);
    // ORed in before the summary line is written, because that line carries upgradeType in its own
    // column; a site upgraded both ways keeps both bits.
    bench.siteState.upgradeType |= upgradeType;
    bench.writeSummaryLineUntilWritten();
    // Comes after the summary line, so the summary log named in the consignment already holds this
    // site's line.
    archiveCompletedSite(bench);
}

void runSdCardOnlyUpgrade(Workbench& bench)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("SD card only upgrade"));
    bench.setUpgradeButton(false, false);
    const auto steps = [&bench] {
        if (!confirmed(
                bench, Question::SdCardOnlyWarning,
                QStringLiteral("Only use this function if communication with Q7 board is not possible"),
                QStringLiteral("Warning")))
            return false;
        if (!selectSite(bench))
            return false;
        askHardwareRevision(bench, 0);
        bench.siteState.siteDataTouched = true;
        if (!queryTotalisers(bench))
            return false;
        // Without the board, the card also gives the configuration and calibration backups.
        return collectSdLogFiles(bench, RecordBackups::FromCard) && sendSdLogFiles(bench) &&
               confirmed(
                   bench, Question::InstallReplacementBoard,
                   QStringLiteral("Replace existing Q7 board with Upgrade board and connect all wiring\nOnce "
                                  "completed Press OK to continue"),
                   QStringLiteral("New board installation")) &&
               sendCcData(bench);
    };
    // Any false step, a declined warning included, ends in the failure message below.
    if (logged.result(steps())) {
        completed(bench, SiteState::kSdCardOnly);
        return;
    }
    bench.op().message(QStringLiteral(
        "Upgrade process failed.\nPlease shut down application before upgrading the next site."));
}

} // namespace

namespace Flows {

void fullyAutomatedUpgrade(Workbench& bench)
{
    guarded(bench, [&bench] {
        // Ended before a fall-back to the SD-card-only upgrade begins, which is logged as its own.
        std::optional<LoggedWorkflow> logged(std::in_place, bench.sessionLog(),
                                             QStringLiteral("Fully automated upgrade"));
        bench.setUpgradeButton(false, false);
        const bool upgraded =
            collectCcsData(bench) && collectSdLogFiles(bench) && sendSdLogFiles(bench) &&
            confirmed(
                bench, Question::InstallReplacementBoard,
                QStringLiteral("Replace Existing Q7 board with Upgrade board and connect all wiring.\nWhen "
                               "done... Press OK to continue."),
                QStringLiteral("New board installation")) &&
            sendCcData(bench);
        if (logged->result(upgraded)) {
            bench.upgradeFailureCount = 0;
            completed(bench, SiteState::kFullyAutomated);
            return;
        }
        // Post-increment, so failures is the count before this one. Starting from 0, the first and
        // second failures show the message and bring the button back; the third (failures 2, count
        // now 3) asks about the SD-card-only route.
        const int failures = bench.upgradeFailureCount++;
        if (failures < 2) {
            bench.op().message(QStringLiteral("Upgrade process failed."));
            bench.setUpgradeButton(true, true);
            return;
        }
        const auto answer = bench.op().message(
            Question::SdCardOnlyFallback,
            QStringLiteral(
                "Unable to connect to Existing Q7 board.\nDo you wish to Restore Site using SD Card only?"),
            QStringLiteral("New board installation"), Operator::Buttons::YesNo);
        logged.reset();
        // On Yes the count is not reset, so a later automated failure goes straight to this
        // question; No starts the count over.
        if (answer == Operator::Answer::Yes)
            runSdCardOnlyUpgrade(bench);
        else
            bench.upgradeFailureCount = 0;
    });
}

void sdCardOnlyUpgrade(Workbench& bench)
{
    guarded(bench, [&bench] { runSdCardOnlyUpgrade(bench); });
}

void manualConfigurationUpgradeClick(Workbench& bench)
{
    guarded(bench, [&bench] {
        bench.setUpgradeButton(false, false);
        // Unlike the two upgrades, success here goes to the archive without completed(): this
        // handler writes no completion message, upgrade type or summary line.
        if (confirmed(bench, Question::ManualConfigurationWarning,
                      QStringLiteral(
                          "Only use this function if communication with Q7 board is not possible\nand SD "
                          "Card is corrupted"),
                      QStringLiteral("Warning")) &&
            manualConfigurationUpgrade(bench))
            archiveCompletedSite(bench);
    });
}

void restoreSite(Workbench& bench)
{
    guarded(bench, [&bench] {
        bench.setUpgradeButton(false, false);
        // Its result is not looked at: a failed send leaves nothing more for this handler to do.
        sendCcData(bench);
    });
}

} // namespace Flows
