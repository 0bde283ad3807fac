#include "files/SdCardTransfer.h"

#include "workbench/BackupDigests.h"
#include "platform/Clock.h"
#include "platform/Operator.h"
#include "platform/RunStop.h"
#include "records/SiteFiles.h"
#include "platform/VolumeWatch.h"
#include "platform/WholeFile.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <memory>

namespace {

const QString kCaption = QStringLiteral("File Transfer");
constexpr std::int64_t kCardWaitMs = 30000;
constexpr std::int64_t kCopyWaitMs = 60000;
constexpr int kAttempts = 3;

// A card that is listed but not mounted yet, or already gone, is no card to copy from.
bool volumeReadable(const QString& root)
{
    const QStorageInfo info(root);
    return info.isValid() && info.isReady();
}

// The log files of one folder: "*.csv" in any letter case (cards are FAT), no folders, no
// hidden files, sorted without regard to letter case.
QStringList csvFiles(const QString& folder)
{
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& entry : entries)
        if (!entry.isHidden() && entry.fileName().endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
            names << entry.fileName();
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

// The name under which a card holds name, whatever its letter case; empty when it holds none.
QString nameOnCard(const QString& card, const QString& name)
{
    const QStringList entries = QDir(card).entryList(QDir::Files);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

// A fault of one card that is not a fault of one file: no count is shown for the card.
struct VolumeFailure
{
};

// A log that could not be copied. The rest of the card is left: a full card fails every later
// file too. No count is shown for the card.
struct FileFailure
{
};

} // namespace

SdCardTransfer::SdCardTransfer(Workbench& bench, Direction direction, RecordBackups backups)
    : m_bench(bench), m_direction(direction), m_recordsOnCard(backups == RecordBackups::FromCard)
{
    m_copyTimer.setSingleShot(true);
    connect(&bench.volumes(), &VolumeWatch::volumeArrived, this, &SdCardTransfer::volumeArrived);
    connect(&bench.volumes(), &VolumeWatch::volumeRemoved, this, &SdCardTransfer::volumeRemoved);
    connect(&m_copyTimer, &QTimer::timeout, this, &SdCardTransfer::copyTimerFired);
}

SdCardTransfer::~SdCardTransfer() = default;

void SdCardTransfer::startAttempt()
{
    m_copyStarted = false;
    m_copied = false;
    m_watching = true;
}

SdCardTransfer::Result SdCardTransfer::awaitCard(const QString& caption, const QString& copiedText)
{
    // Ends the wait at once: the technician is asked again rather than kept waiting for a card
    // that is already there. Only a failure from here on belongs to this attempt.
    m_copyFailed = false;
    Operator& op = m_bench.op();
    if (op.message(Question::InsertSdCard,
                   QStringLiteral("Press OK button and immediately insert SD Card into PC"), caption,
                   Operator::Buttons::OkCancel) != Operator::Answer::Ok)
        return Result::Cancelled;

    Clock& clock = m_bench.clock();
    const std::unique_ptr<Progress> progress = op.createProgress();
    progress->setProgress(kCaption, QString(), 0);
    progress->show();
    std::int64_t deadline = clock.msecs() + kCardWaitMs;
    bool startedSeen = false;
    // m_copied first: a copy that ends after the deadline still counts.
    while (!m_copyFailed && !(m_copied && !copyPending()) && clock.msecs() < deadline) {
        // The volume notifications and the copy step run in here, and wake the wait at once;
        // otherwise it sleeps until the shown second can next change.
        clock.waitForEvents(int(untilNextWholeSecond(deadline - clock.msecs())));
        if (m_copyStarted) {
            if (!startedSeen) {
                startedSeen = true;
                deadline = clock.msecs() + kCopyWaitMs;
                progress->hide();
                progress->repaint();
                clock.processEvents();
            }
        } else {
            const std::int64_t elapsed = kCardWaitMs / 1000 - (deadline - clock.msecs()) / 1000;
            progress->setProgress(kCaption, QStringLiteral("Waiting to detect SDCard"),
                                  int(std::clamp<std::int64_t>(elapsed * 100 / 30, 0, 100)));
        }
    }
    if (m_copyFailed)
        return Result::Failed;
    if (!m_copied) {
        op.message(QStringLiteral("Failed to detect SDCARD"));
        return Result::NotDetected;
    }
    op.message(copiedText);
    return Result::Copied;
}

void SdCardTransfer::volumeArrived(const QString& root)
{
    if (!m_watching)
        return;
    // Added to the cards already reported: two drives in one wait are both copied.
    m_cards << (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
    // A running timer is not restarted: the copy step follows the first report. A running step
    // starts it when it ends.
    if (!m_copying && !m_copyTimer.isActive())
        m_copyTimer.start(m_bench.sdCopyDelayMs);
}

void SdCardTransfer::volumeRemoved(const QString&)
{
    if (!m_watching)
        return;
    m_cards.clear();
    m_walking = 0;
    m_copyTimer.stop();
}

bool SdCardTransfer::copyPending() const
{
    return m_copying || m_copyTimer.isActive();
}

void SdCardTransfer::copyTimerFired()
{
    if (m_copying)
        return;
    try {
        runCopyStep();
    } catch (const WorkflowStopped&) {
        // The run is ending. A timer's handler must not throw into the event loop: the step stops
        // here, and the attempt waiting for it ends at its own next wait.
        m_copying = false;
        m_walking = 0;
        m_cards.clear();
    }
}

// Every reported card that can be read, in the transfer's direction.
void SdCardTransfer::runCopyStep()
{
    m_copying = true;
    m_walking = m_cards.size();
    Clock& clock = m_bench.clock();
    clock.processEvents();
    m_copyStarted = true;
    std::unique_ptr<Progress> progress = m_bench.op().createProgress();
    // The bar stays where the window opens it until a file is done.
    progress->setProgress(kCaption, QString(), Progress::kOpeningPercent);
    progress->show();
    // Checked again on each pass: a card removed meanwhile empties the list.
    for (qsizetype at = 0; at < m_walking; ++at) {
        clock.processEvents();
        if (at >= m_walking)
            break;
        const QString card = m_cards.at(at);
        if (!volumeReadable(card))
            continue;
        try {
            copyVolume(card, *progress);
        } catch (const VolumeFailure&) {
            m_bench.op().message(QStringLiteral("Failed to SDCARD"));
        } catch (const FileFailure&) {
            m_bench.op().message(QStringLiteral("Failed to read/copy files"));
            m_copyFailed = true;
        }
    }
    progress.reset();
    // A card taken out and put back while the step ran is listed after the walked ones: it is
    // kept, and has its own step once it has had the usual time to settle.
    m_cards.remove(0, m_walking);
    m_walking = 0;
    m_copying = false;
    if (!m_cards.isEmpty())
        m_copyTimer.start(m_bench.sdCopyDelayMs);
}

void SdCardTransfer::copyVolume(const QString& card, Progress& progress)
{
    Clock& clock = m_bench.clock();
    const QString& site = m_bench.siteDataDir;
    const bool toCard = m_direction == Direction::ToCard;
    const QString source = toCard ? site : card;
    const QString target = toCard ? card : site;
    if (!QFileInfo(source).isDir() || !QFileInfo(target).isDir())
        throw VolumeFailure{};

    const QStringList names = csvFiles(source);
    const std::int32_t fileTotal = std::int32_t(names.size());
    std::int32_t filesCopied = 0;
    for (const QString& name : names) {
        clock.processEvents();
        // The copy left the same-named file at the target as it was, and no part of itself.
        if (!copyWholeFile(source + name, target + name).ok)
            throw FileFailure{};
        for (int pass = 0; pass < 30; ++pass)
            clock.processEvents();
        ++filesCopied;
        progress.setProgress(kCaption, QStringLiteral("Tranferring Files"),
                             int(std::int64_t(filesCopied) * 100 / fileTotal));
        progress.repaint();
    }

    if (!toCard && m_recordsOnCard) {
        const std::pair<QString, QString> records[] = {
            {SiteFiles::kCardConfig, SiteFiles::kBackupConfig},
            {SiteFiles::kCardCal, SiteFiles::kBackupCal},
        };
        for (const auto& [onCard, backup] : records) {
            const QString found = nameOnCard(card, onCard);
            if (found.isEmpty())
                continue;
            if (!copyWholeFile(card + found, site + backup).ok)
                throw VolumeFailure{};
            // The restore checks these backups against backup.sha256 like the board's own.
            if (!BackupDigests::update(site, backup))
                throw VolumeFailure{};
        }
        m_recordsOnCard = false;
    }

    m_bench.op().message(QStringLiteral("Copied a total of %1 data files %2 the SD Card.")
                             .arg(filesCopied)
                             .arg(toCard ? QStringLiteral("to") : QStringLiteral("from")));
    m_copied = true;
}

bool collectSdLogFiles(Workbench& bench)
{
    return collectSdLogFiles(bench, RecordBackups::FromBoard);
}

bool collectSdLogFiles(Workbench& bench, RecordBackups backups)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Copy data files from SD card"));
    SdCardTransfer transfer(bench, SdCardTransfer::Direction::FromCard, backups);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        transfer.startAttempt();
        bench.op().message(
            Question::RemoveExistingCard,
            QStringLiteral("Please power down the Existing Q7 board.\nRemove SD Card from tray.\nOnce "
                           "completed press OK to continue."));
        if (transfer.awaitCard(
                QStringLiteral("Transfering Data files to SD Card"),
                QStringLiteral("Remove SD Card from PC and insert back into Existing Q7 board.")) ==
            SdCardTransfer::Result::Copied) {
            bench.siteState.setStep(SiteState::BACKUP_DATAFILES);
            return logged.result(true);
        }
    }
    return false;
}

bool sendSdLogFiles(Workbench& bench)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Copy files to SD card"));
    SdCardTransfer transfer(bench, SdCardTransfer::Direction::ToCard);
    bench.op().message(
        Question::RemoveReplacementCard,
        QStringLiteral(
            "Remove SD Card from tray of Replacement board.\nOnce completed press OK to continue."));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        transfer.startAttempt();
        if (transfer.awaitCard(
                QStringLiteral("Transfering Data files"),
                QStringLiteral("Remove SD Card from PC and insert back into Upgrade board.")) ==
            SdCardTransfer::Result::Copied) {
            bench.siteState.setStep(SiteState::RESTORE_DATAFILES);
            return logged.result(true);
        }
    }
    return false;
}
