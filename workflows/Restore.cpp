/*
 * Restores a replacement board from a site's backup files. sendCcData runs up to three attempts of
 * Restore::run, each with a fresh link session. An attempt validates the configuration,
 * calibration and totals backups, reads the board's own records and merges the backup
 * configuration with the settings the board keeps. It then reboots, writes through sendToBoard
 * (which ends in another reboot), reads the board back and writes the restore record. Finally it
 * produces the post-upgrade report and copies the board's state into the site state; Attempt tells
 * the loop whether to retry, stop or report success.
 */
#include "workflows/Restore.h"

#include "workflows/Backup.h"
#include "workbench/BackupDigests.h"
#include "records/CalRecord.h"
#include "platform/Clock.h"
#include "records/ConfigRecord.h"
#include "files/ImageImport.h"
#include "workflows/LinkOpening.h"
#include "workflows/LinkSession.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "link/Q7Protocol.h"
#include "workflows/RebootBoard.h"
#include "records/Registers.h"
#include "workflows/RestoreRecord.h"
#include "records/SiteFiles.h"
#include "workbench/SiteSelection.h"
#include "workflows/Totalisers.h"
#include "platform/WholeFile.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <memory>
#include <optional>

namespace {

enum class Attempt
{
    Succeeded,
    // A failure that allows a retry: sendCcData starts another attempt, up to three in all.
    Failed,
    // Cancelled, a backup refused or the report raised an error: no further attempt and no
    // final message.
    Ended,
};

// Copies a link area into a new byte array of the same length.
QByteArray toBytes(const std::vector<std::uint8_t>& area)
{
    return QByteArray(reinterpret_cast<const char*>(area.data()), static_cast<qsizetype>(area.size()));
}

// Replaces the area's contents and length with the array's bytes.
void setArea(std::vector<std::uint8_t>& area, const QByteArray& bytes)
{
    area.assign(bytes.begin(), bytes.end());
}

// The validation of one backup before the board is touched: the message that ends the
// workflow, or the file's bytes.
struct Checked
{
    // Set when the backup is refused, in which case the bytes are empty.
    std::optional<QString> refusal;
    QByteArray bytes;
    // Why, where the refusal alone does not say it.
    QString reason = {};
};

QString digestDiffers(const QString& name)
{
    return name + QStringLiteral(" is not the file the backup wrote: its SHA-256 differs from the one in ") +
           QLatin1String(SiteFiles::kBackupDigests);
}

// Refuses a backup that is missing, cannot be opened, or whose size on disk or count of bytes read
// differs from length. The digest is checked only once the length is right, and only that refusal
// carries a reason.
Checked checkBackup(const QString& siteDir, const QString& name, qsizetype length)
{
    const QString path = siteDir + name;
    if (!QFileInfo::exists(path))
        return {path + QStringLiteral(" not found"), {}};
    QFile file(path);
    if (file.size() != length || !file.open(QIODevice::ReadOnly))
        return {path + QStringLiteral(" file is invalid"), {}};
    Checked checked{std::nullopt, file.readAll()};
    if (checked.bytes.size() != length)
        return {path + QStringLiteral(" file is invalid"), {}};
    // A backup whose digest no longer matches was changed after it was written (a card copy
    // gone wrong, an edit by hand): sending it would put a wrong calibration into the meter.
    if (BackupDigests::matches(siteDir, name) == false)
        return {path + QStringLiteral(" file is invalid"), {}, digestDiffers(name)};
    return checked;
}

std::optional<Q7Data::Totalisers> readTotalsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than a totals record is read, so an overlong file reaches fromBytes with a
    // length other than kBytes. A file that cannot be opened gives nullopt.
    const QByteArray bytes = file.read(Q7Data::Totalisers::kBytes + 1);
    return Q7Data::Totalisers::fromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())));
}

// After the last reboot: what the board holds now, against what it was sent. The link's areas
// are put back as they were, since the report and the site state describe the data sent.
void readBack(Q7Port& link, RestoreRecordInput& record)
{
    // Reads one record into the link's area and returns the bytes read, or nullopt when the read
    // fails; the area holds the sent bytes again on both paths.
    const auto readArea = [&link](StructureId id, const QByteArray& sent) -> std::optional<QByteArray> {
        // Every byte inverted first: a reply shorter than the record then shows as a difference
        // instead of leaving the sent bytes in place.
        QByteArray guard = sent;
        for (char& c : guard)
            c = static_cast<char>(~c);
        setArea(link.structure(id), guard);
        const bool ok = link.getStucture(Structures::wireId(id));
        const QByteArray read = toBytes(link.structure(id));
        setArea(link.structure(id), sent);
        if (!ok)
            return std::nullopt;
        return read;
    };
    // Both sent areas are set by run() before this point.
    record.readConfig = readArea(StructureId::Config, *record.sentConfig);
    record.readCal = readArea(StructureId::Cal, *record.sentCal);
    Q7Data::Totalisers totals;
    // totalsRead stays empty when the totals cannot be read, and the record then stars every
    // totals line.
    if (link.readTotals(&totals))
        record.totalsRead = totals;
}

// A record that cannot be written shows only on the status line, and the restore goes on.
void writeRestoreRecord(Workbench& bench, const RestoreRecord& record)
{
    const QString path = bench.siteDataDir + QString::fromLatin1(SiteFiles::kRestoreRecord);
    const WholeFileResult written = writeWholeFile(path, record.text);
    if (!written.ok)
        bench.op().setStatus(path + QStringLiteral(": ") + written.error);
}

// One attempt of the restore; each attempt builds a new object and so a new link session.
class Restore
{
public:
    explicit Restore(Workbench& bench) : m_bench(bench), m_op(bench.op()) {}

    // The attempt's window and link are freed when it ends, however it ends.

    // One attempt, from the first question to the photographs.
    Attempt run()
    {
        const auto ready = m_op.message(
            Question::CheckReplacementBoard,
            QStringLiteral(
                "Power up Q7 and check USB comms cable is securely connected.\nPress OK to continue."),
            QStringLiteral("Replacement board commisioning"), Operator::Buttons::OkCancel);
        if (ready != Operator::Answer::Ok)
            return Attempt::Ended;

        // A link that does not open, like a site that cannot be chosen, fails the attempt and so
        // allows a retry.
        if (m_session.open(LinkPercentages{5, 10, 15}) != OpenedLink::Result::Open)
            return Attempt::Failed;

        if (!selectSite(m_bench, &m_session.progress()))
            return Attempt::Failed;
        askHardwareRevision(m_bench, 1);

        // Configuration, calibration and the totals digest are checked in turn. Any refusal ends
        // the whole workflow before the board is touched.
        const Checked config =
            checkBackup(m_bench.siteDataDir, QLatin1String(SiteFiles::kBackupConfig), ConfigRecord::kSize);
        if (config.refusal)
            return refuse(*config.refusal, config.reason);
        const Checked cal =
            checkBackup(m_bench.siteDataDir, QLatin1String(SiteFiles::kBackupCal), CalRecord::kSize);
        if (cal.refusal)
            return refuse(*cal.refusal, cal.reason);
        // The totals file is checked by length when it is sent; a digest that no longer matches
        // is refused here, before anything reaches the board.
        const QString totalsName = QLatin1String(SiteFiles::kBackupTotals);
        if (BackupDigests::matches(m_bench.siteDataDir, totalsName) == false)
            return refuse(m_bench.siteDataDir + totalsName + QStringLiteral(" file is invalid"),
                          digestDiffers(totalsName));

        Q7Port& link = m_session.link();
        // Reads the board's own records into the link's areas; what the areas hold afterwards is
        // kept as the "before" columns.
        if (!fetchRecords(link, m_session.progress(), m_bench.siteDataDir,
                          {SiteFiles::kConfig, SiteFiles::kCal, SiteFiles::kBasicCal, {20, 25, 30}}))
            return Attempt::Failed;

        RestoreRecordInput record;
        record.siteLicense = m_bench.siteLicense;
        record.oldConfig = config.bytes;
        record.oldCal = cal.bytes;
        record.beforeConfig = toBytes(link.structure(StructureId::Config));
        record.beforeCal = toBytes(link.structure(StructureId::Cal));
        // The sent configuration is the backup with the replacement board's own settings kept from
        // its current record, while the calibration goes unchanged. Both are parsed from bytes
        // whose length has been checked.
        ConfigRecord merged = *ConfigRecord::fromBytes(config.bytes);
        merged.keepBoardOwnSettings(*ConfigRecord::fromBytes(*record.beforeConfig));
        record.sentConfig = merged.toByteArray();
        record.sentCal = cal.bytes;

        // The board is rebooted and set to access level 3 and state 0 before anything is written;
        // either refusal fails the attempt.
        if (!rebootBoard(m_bench, link))
            return Attempt::Failed;
        if (!link.setAccessLevel(3) || !link.setState(0))
            return Attempt::Failed;

        // Marked before the first write, so an attempt that fails while sending still leaves the
        // site marked as touched.
        m_bench.siteState.siteDataTouched = true;
        // sendToBoard writes what the link's areas hold, so the merged data goes into them first.
        setArea(link.structure(StructureId::Config), *record.sentConfig);
        setArea(link.structure(StructureId::Cal), *record.sentCal);
        if (!sendToBoard(m_bench, link, m_session.progress(), SendPercentages{40, 50, 60, 70, 80, 85}))
            return Attempt::Failed;

        // The sent totals are taken from the backup file after the send, for the record only.
        record.totalsSent = readTotalsFile(m_bench.siteDataDir + QLatin1String(SiteFiles::kBackupTotals));
        // sendToBoard ended with a reboot, so this read shows what the board kept across it.
        readBack(link, record);
        record.written = m_bench.clock().currentDateTime();
        const RestoreRecord restoreRecord = buildRestoreRecord(record);
        writeRestoreRecord(m_bench, restoreRecord);

        // The session ends before the message box; a report that was merely not produced does not
        // stop the workflow.
        if (postUpgradeReport(m_bench, link) == PostUpgradeReport::Raised) {
            m_session.end();
            m_op.message(QStringLiteral("Failed to generate a report"));
            return Attempt::Ended;
        }

        m_session.progress().show();
        recordReplacementBoard(m_bench, link, m_session.progress());
        m_session.progress().hide();
        addImages(m_bench);

        // An unread record is reported ahead of any differences, and either way the attempt counts
        // as a success.
        if (!restoreRecord.unread.isEmpty())
            m_op.message(
                QStringLiteral("The replacement board could not be read back after its last reboot:\n") +
                    restoreRecord.unread.join(QLatin1Char('\n')) +
                    QStringLiteral("\nSee \"Restore Record.txt\" in the site folder."),
                QStringLiteral("Read-back"));
        else if (!restoreRecord.identical())
            m_op.message(QStringLiteral("The replacement board holds other values than it was sent for:\n") +
                             restoreRecord.differing.join(QLatin1Char('\n')) +
                             QStringLiteral("\nSee \"Restore Record.txt\" in the site folder."),
                         QStringLiteral("Read-back"));
        return Attempt::Succeeded;
    }

private:
    // Ends the session first, so the link is closed while the box waits, and ends the workflow
    // with no retry.
    Attempt refuse(const QString& message, const QString& reason = {})
    {
        m_session.end();
        // The box keeps its own words; the status line and the session log say why.
        if (!reason.isEmpty())
            m_op.setStatus(reason);
        m_op.message(message);
        return Attempt::Ended;
    }

    Workbench& m_bench;
    Operator& m_op;
    // Declared after m_bench, so m_bench is already bound when the session is built from it.
    LinkSession m_session{m_bench};
};

} // namespace

// A new Restore is built for each attempt. Ended returns at once with no message of its own, and
// three Failed attempts end with the failure box.
bool sendCcData(Workbench& bench)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Restore"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An error raised by an attempt (the site folder could not be made) ends the whole
        // handler with its error box only; the attempt's link and window go with the Restore.
        const Attempt result = Restore(bench).run();
        if (result == Attempt::Succeeded) {
            bench.op().message(QStringLiteral("CC information updated in Replacement Q7 board successfully"));
            return logged.result(true);
        }
        if (result == Attempt::Ended)
            return false;
    }
    bench.op().message(QStringLiteral("Failed to update CC information in Replacement Q7 board"));
    return false;
}

// Writes in a fixed order, each step with a fixed settle delay: totals, configuration,
// calibration, the factory-defaults and SD-card commands, then 5 s before the reboot, 33 s of
// delays in all. A refusal returns false at once, leaving any step flags already set.
bool sendToBoard(Workbench& bench, Q7Port& link, Progress& progress, const SendPercentages& percent)
{
    Clock& clock = bench.clock();
    const auto step = [&progress](const QString& text, int at) {
        progress.setProgress(QLatin1String(kCommsCaption), text, at);
    };
    step(QStringLiteral("Sending Totaliser Values"), percent.totals);
    if (!sendTotalisers(bench, link))
        return false;
    // Flagged only after the totals are accepted.
    bench.siteState.setStep(SiteState::RESTORE_TOTALS);
    clock.delay(3000);

    step(QStringLiteral("Sending Configuration"), percent.configuration);
    if (!link.putStucture(Structures::wireId(StructureId::Config)))
        return false;
    clock.delay(5000);

    step(QStringLiteral("Sending Calibration"), percent.calibration);
    if (!link.putStucture(Structures::wireId(StructureId::Cal)))
        return false;
    clock.delay(5000);
    clock.processEvents();

    step(QStringLiteral("Backing up CC Factory defaults"), percent.factoryDefaults);
    if (!link.sendSimpleCommand(Q7Protocol::Command::kCcFactoryDefaults))
        return false;
    clock.delay(10000);

    step(QStringLiteral("Backing up CC to SD Card"), percent.sdCard);
    if (!link.sendSimpleCommand(Q7Protocol::Command::kCcToSdCard))
        return false;
    bench.siteState.setStep(SiteState::RESTORE_CC);
    clock.delay(5000);

    step(QStringLiteral("Preparing for reboot"), percent.reboot);
    clock.delay(5000);
    // The window is hidden and repainted before rebootBoard opens its own progress window.
    progress.hide();
    progress.repaint();
    clock.processEvents();
    return rebootBoard(bench, link);
}

// nullopt from produceSiteReport means it raised an error. A report that was not built returns
// NotProduced and leaves the step flag and the SFO number as they were.
PostUpgradeReport postUpgradeReport(Workbench& bench, Q7Port& link)
{
    const std::optional<SiteReport> report =
        produceSiteReport(bench, link, QStringLiteral("Post Upgrade Q7 Report "));
    if (!report)
        return PostUpgradeReport::Raised;
    if (!report->built)
        return PostUpgradeReport::NotProduced;
    bench.siteState.setStep(SiteState::FINAL_REPORT);
    bench.sfoNumber[1] = report->sfoNumber;
    return PostUpgradeReport::Produced;
}

// Each board reading goes into index 1 of its site-state array, as the SFO number does in
// postUpgradeReport. The calibration and configuration values are parsed from the link's areas.
void recordReplacementBoard(Workbench& bench, Q7Port& link, Progress& progress)
{
    SiteState& s = bench.siteState;
    progress.setProgress(QLatin1String(kCommsCaption), QStringLiteral("Retrieving Summery Log Data"), 90);
    readFirmwareVersion(bench, &link, 1);
    const CalRecord cal = *CalRecord::fromBytes(toBytes(link.structure(StructureId::Cal)));
    const ConfigRecord config = *ConfigRecord::fromBytes(toBytes(link.structure(StructureId::Config)));
    s.meterId = cal.meterId();
    link.readTimeStampRegister(Registers::kBoardDateTime, &s.boardTime[1]);
    link.readUI16Register(Registers::kSystemFault, &s.systemFault[1]);
    link.readF32Register(Registers::kTotals, &s.forwardTotal[1]);
    link.readUI16Register(Registers::kSignalStates, &s.pnfStatus[1]);
    progress.setProgress(QLatin1String(kCommsCaption), QStringLiteral("Retrieving Summery Log Data"), 95);
    link.readUI16Register(Registers::kSelfTest, &s.selfTest[1]);
    s.coilCurrent = cal.coilCurrent();
    s.pnfDetection = config.emptyPipeDetectionWord();
    s.pipeDiameter = cal.pipeDiameter();
    s.tubeZero = cal.tubeZero(0);
    s.tubeFactor3 = cal.tubeFactor(3);
}
