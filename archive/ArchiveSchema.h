#pragma once

#include "archive/ArchiveAddress.h"

#include <QString>
#include <QStringList>

// The archive's tables, the same on both engines but for the types of ids and bytes. Times are
// ISO 8601 texts in UTC with milliseconds, so they sort as they read on both.
namespace ArchiveSchema {

inline constexpr int kVersion = 1;

QStringList createStatements(ArchiveAddress::Engine engine);
// PostgreSQL: the technicians' role may read and insert, nothing more.
QStringList technicianStatements(const QString& role);

// The column of the summary lines' table that holds field i of a line ("Upgrade_Date/Time" is
// upgrade_date_time), quoted for SQL.
QString summaryColumn(int i);
QStringList summaryColumns();

} // namespace ArchiveSchema
