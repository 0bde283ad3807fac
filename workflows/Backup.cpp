/*
 * Backs up the existing board. collectCcsData asks the technician to confirm the board is
 * connected, runs backUpBoard over the link that runOverLink opens, and reports the end through
 * tellLinkWorkflowEnd. LoggedWorkflow records success only when that report returns true.
 * backUpBoard selects the site, asks for the hardware revision and fetches three records into the
 * site folder. It then reads totalisers and status registers into slot 0 of bench.siteState and
 * builds the pre-upgrade report. The helpers take a board index, 0 for the existing board and 1
 * for the replacement.
 */
#include "workflows/Backup.h"

#include "workbench/BackupDigests.h"
#include "records/CalRecord.h"
#include "workflows/LinkOpening.h"
#include "workflows/LinkSession.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "link/RegisterBlock.h"
#include "records/Registers.h"
#include "records/SiteFiles.h"
#include "workbench/SiteSelection.h"
#include "workflows/Totalisers.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <algorithm>

namespace {

// Steps 3 to 11 of the backup over an open link.
LinkWorkflowEnd backUpBoard(Workbench& bench, Q7Port& link, Progress& progress)
{
    // False when the technician gives no site or declines to reuse the folder. A folder that
    // cannot be made throws out of this function instead.
    if (!selectSite(bench, &progress))
        return LinkWorkflowEnd::Failed;
    // The progress window is hidden while the revision dialog is up, then shown again.
    progress.hide();
    askHardwareRevision(bench, 0);
    progress.show();

    // Each record is checked in as soon as it is on disk, so a backup that stops half-way
    // still leaves a digest list that vouches for what it did write.
    const QString& folder = bench.siteDataDir;
    if (!fetchRecords(
            link, progress, folder,
            {SiteFiles::kBackupConfig, SiteFiles::kBackupCal, SiteFiles::kBackupBasicCal, {25, 40, 50}},
            [&folder](const QString& name) { BackupDigests::update(folder, name); }))
        return LinkWorkflowEnd::Failed;
    SiteState& state = bench.siteState;
    // Set only once the records are on disk, so endOfRun writes the summary line only after a
    // backup got this far.
    state.siteDataTouched = true;
    state.setStep(SiteState::BACKUP_CC);

    const QString caption = QLatin1String(kCommsCaption);
    progress.setProgress(caption, QStringLiteral("Retrieving Totaliser Values"), 75);
    // A failed totaliser read leaves BACKUP_TOTALS unset but does not end the backup.
    if (logTotalisers(bench, link))
        state.setStep(SiteState::BACKUP_TOTALS);

    progress.setProgress(caption, QStringLiteral("Retrieving Current Status "), 80);
    // meterId stays as it was, zero after site selection, when the Cal structure does not parse.
    if (const auto cal = CalRecord::fromBytes(link.structure(StructureId::Cal)))
        state.meterId = cal->meterId();
    // None of these reads is checked, so a failed read leaves its field at its earlier value.
    link.readTimeStampRegister(Registers::kBoardDateTime, &state.boardTime[0]);
    readFirmwareVersion(bench, &link, 0);
    link.readUI16Register(Registers::kResets, &state.resetCount);
    link.readUI16Register(Registers::kSystemFault, &state.systemFault[0]);
    link.readF32Register(Registers::kTotals, &state.forwardTotal[0]);
    link.readUI16Register(Registers::kSignalStates, &state.pnfStatus[0]);
    link.readUI16Register(Registers::kSelfTest, &state.selfTest[0]);

    progress.hide();
    const std::optional<SiteReport> report =
        produceSiteReport(bench, link, QStringLiteral("Pre Upgrade Report "));
    // No report at all ends as ReportFailed. A report that was not built still succeeds, only
    // without BACKUP_REPORT or the SFO number.
    if (!report)
        return LinkWorkflowEnd::ReportFailed;
    if (report->built) {
        state.setStep(SiteState::BACKUP_REPORT);
        bench.sfoNumber[0] = report->sfoNumber;
    }
    return LinkWorkflowEnd::Succeeded;
}

} // namespace

bool collectCcsData(Workbench& bench)
{
    // Until result() is called, every return, including the cancel below, logs the backup as
    // failed.
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Backup"));
    Operator& op = bench.op();
    if (op.message(Question::CheckExistingBoard,
                   QStringLiteral("Please check Existing Q7 is powered up and USB comms cable is securely "
                                  "connected.\nPress OK to continue"),
                   QStringLiteral("Backup Existing board"),
                   Operator::Buttons::OkCancel) != Operator::Answer::Ok)
        return false;

    const LinkWorkflowEnd end = runOverLink(bench, {10, 15, 20}, [&bench](LinkSession& session) {
        return backUpBoard(bench, session.link(), session.progress());
    });
    return logged.result(tellLinkWorkflowEnd(
        bench, end, QStringLiteral("CCS information from Existing Q7 board collected successfully"),
        QStringLiteral("Failed to collect CCS information from Existing Q7 board")));
}

QString hardwareRevisionPrompt(int board)
{
    return board == 0
               ? QStringLiteral(
                     "Please enter the Hardware Revision number for the Existing Q7 board. Ie: R1.?")
               : QStringLiteral(
                     "Please enter the Hardware Revision number for the Replacement Q7 board. Ie: R1.?");
}

void askHardwareRevision(Workbench& bench, int board)
{
    const QString prompt = hardwareRevisionPrompt(board);
    // board indexes a two-element array, so only 0 or 1 are valid.
    QString& revision = bench.hardwareRevision[static_cast<std::size_t>(board)];
    // The revision goes into the summary log: there is no way past without one.
    do {
        revision.clear();
        if (const auto typed =
                bench.op().inputText(QLatin1String(kHardwareRevisionCaption), prompt, revision))
            revision = typed->toUpper();
    } while (revision.isEmpty());
}

bool readFirmwareVersion(Workbench& bench, Q7Port* link, int board)
{
    // Without a link or an answer to the null command, the slot is left untouched.
    if (!link || !link->sendNullCommand())
        return false;
    const auto bytes =
        readRegisterBlock(*link, Registers::kFirmwareVersion, Registers::kFirmwareVersionCount, 4);
    if (!bytes)
        return false;
    SiteState::FirmwareSlot& slot = bench.siteState.firmwareVersion[static_cast<std::size_t>(board)];
    // Zero-filling first means any byte not copied reads as a terminator in firmwareText.
    slot.fill(0);
    std::copy_n(bytes->begin(), Registers::byteCount(Registers::kFirmwareVersionCount), slot.begin());
    return true;
}
