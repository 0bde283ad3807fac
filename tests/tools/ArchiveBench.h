#pragma once

#include "tests/support/FolderSnapshot.h"
#include "tests/support/PostgresServer.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// A site archive for one test: an SQLite file in the test's folder, or a private PostgreSQL
// server set up as its administrator would. "sqlite" and "postgresql" name them in tables.
class ArchiveBench
{
public:
    // Skips (returns false with the reason) when the engine cannot run on this machine.
    bool start(const QString& engine, const QString& folder);
    QString why() const { return m_why; }
    QString address() const { return m_address; }
    PostgresServer* postgres() { return m_server.get(); }

    // A test's _data() rows: one "engine" column, a row per engine.
    static void engineRows();

private:
    std::unique_ptr<PostgresServer> m_server;
    QString m_address;
    QString m_why;
};

// What a data folder holds: site folders as the program leaves them and the shared summary log.
namespace SiteData {

// A site as an upgrade leaves it: record backups, totals, logs, reports, card logs in a
// sub-folder, the session log and the restore record (ending with verdict), and photographs of
// photoBytes each (none when 0). The same seed gives the same bytes.
bool writeSite(const QString& folder, const QString& verdict, int photos, qsizetype photoBytes, quint32 seed);

// A summary line of 38 fields as the program writes it, dated at.
QString summaryLine(const QString& licence, const QString& operatorName, const QDateTime& at, bool completed);
// The log with its header first and these lines, CR LF.
bool writeSummaryLog(const QString& dataFolder, const QStringList& lines);
QByteArray summaryLog(const QStringList& lines);

} // namespace SiteData
