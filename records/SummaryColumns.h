#pragma once

#include <QLatin1String>
#include <QString>

#include <array>

// The summary log's columns in the order every line gives them. The log writes them as its
// header and the archive keeps a line's fields under these names, so a column renamed here is
// renamed in both.
namespace SummaryColumns {

inline constexpr std::array<const char*, 38> kNames = {
    "Site_License",   "MeterID",           "Upgrade_Date/Time", "Operator",
    "Upgrade_Type",   "HW_Revision_B",     "SFO_Num_B",         "FW_ver_B",
    "HW_Revision_A",  "SFO_Num_A",         "FW_ver_A",          "DateTime_B",
    "Hours_Diff",     "RTC_Error",         "Num_Resets",        "BACKUP_CC",
    "BACKUP_TOTALS",  "BACKUP_DATAFILES",  "BACKUP_REPORT",     "RESTORE_CC",
    "RESTORE_TOTALS", "RESTORE_DATAFILES", "FINAL_REPORT",      "UPG_COMPLETED",
    "IMAGES_ADDED",   "FW_Totals_B",       "FW_Totals_A",       "SystemFault_B",
    "SystemFault_A",  "selfTest_B",        "selfTest_A",        "pnf_B",
    "pnf_A",          "Coil_Current",      "PNF_Detection",     "Pipe_Diameter",
    "TubeZero",       "Tube_Factor3",
};

// The log's first line: every name followed by a comma, the last one too, as on every line.
inline QString header()
{
    QString header;
    for (const char* name : kNames)
        header += QLatin1String(name) + QLatin1Char(',');
    return header;
}

inline constexpr int kLicence = 0;
inline constexpr int kMeterId = 1;
inline constexpr int kUpgradeDateTime = 2;
inline constexpr int kOperator = 3;
inline constexpr int kUpgradeCompleted = 23;

} // namespace SummaryColumns
