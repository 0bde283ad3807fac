#pragma once

#include <QString>

#include <cstdint>

// The names of the files the program keeps for a site, and of the records as a board's SD card
// holds them. A restore, a card copy and a bundle must agree on every name to the letter, so
// each is written here once; the folder a name is joined to is the caller's.
namespace SiteFiles {

// The existing board's records as the backup writes them and the restore reads them back.
inline constexpr const char* kBackupConfig = "backup_conf.bin";
inline constexpr const char* kBackupCal = "backup_cal.bin";
inline constexpr const char* kBackupBasicCal = "backup_BasicCal.bin";
// The ten totals the restore sends, 40 bytes.
inline constexpr const char* kBackupTotals = "Backup_Totalisers.bin";
// The SHA-256 of every backup above, as the backup wrote it.
inline constexpr const char* kBackupDigests = "backup.sha256";

// The records of whichever board a restore, a manual upgrade or a report has just read.
inline constexpr const char* kConfig = "conf.bin";
inline constexpr const char* kCal = "cal.bin";
inline constexpr const char* kBasicCal = "BasicCal.bin";

// The records as the board copies them to its card, matched there without regard to case.
inline constexpr const char* kCardConfig = "CONFIG.BIN";
inline constexpr const char* kCardCal = "CALIB.BIN";

inline constexpr const char* kTotalsQueryLog = "Totalisers Log-Query.txt";
// "Totalisers Log - <meter id>.txt"
inline QString boardTotalsLog(std::uint32_t meterId)
{
    return QStringLiteral("Totalisers Log - ") + QString::number(meterId) + QStringLiteral(".txt");
}

inline constexpr const char* kRestoreRecord = "Restore Record.txt";
inline constexpr const char* kSessionLog = "Session Log.txt";

// In the data folder above the site folders: one line per site.
inline constexpr const char* kSummaryLog = "SummaryLog.csv";
// Beside it: the sites a push to the archive has not sent yet, one licence a line.
inline constexpr const char* kArchivePending = "Archive Pending.txt";

} // namespace SiteFiles
