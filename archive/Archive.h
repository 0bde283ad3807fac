#pragma once

#include "archive/ArchiveAddress.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSqlDatabase;

// Who archived: the PC and the technician named in its settings (or the login on the bench).
struct ArchivedBy
{
    QString pc;
    QString operatorName;

    // This PC's host name and operatorName.
    static ArchivedBy thisPc(const QString& operatorName);
};

// What one site's push did.
struct SitePush
{
    QString licence;
    int newFiles = 0;       // files whose bytes the archive did not hold under that name
    int unchangedFiles = 0; // files the archive already held as they are
    int newSummaryLines = 0;
};

// One site as the archive holds it; the upgrade's fields come from its newest summary line and
// are empty when it has none.
struct ArchivedSite
{
    QString licence;
    QString lastUpgrade; // as the line gives it, in the format of the PC that wrote it
    QString operatorName;
    QString meterId;
    bool completed = false; // the line's UPG_COMPLETED is 1
    QString verdict;        // the newest restore record's "Read-back: …" line, or empty
    int files = 0;          // distinct names
    int versions = 0;
};

// One summary line as the archive holds it.
struct ArchivedSummaryLine
{
    QString licence;
    QStringList fields; // the line's 38 fields, unquoted
    // When the upgrade happened as the pushing PC read the line's date, or when the line was
    // archived when it could not be read.
    QDateTime upgradeAt;
    QDateTime archivedAt;
};

// An append-only, content-addressed archive of site folders and summary lines in an SQL
// database. Every file of a site folder is kept as versions (name, size, SHA-256, file time, when
// and by whom archived) over bytes stored once per SHA-256; every distinct summary line of the
// site with its fields by column. A push never updates or deletes: a changed file becomes a new
// version. Each site is pushed in one transaction, so a push killed at any moment leaves the
// site as it was before or whole.
//
// One object is one connection, used from the thread that opened it.
class Archive
{
public:
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Connects; nullptr with the reason in error when the engine's driver is missing or the
    // database cannot be reached. An SQLite archive that does not exist yet is made, with its
    // folder, so a technician's first push needs no set-up.
    static std::unique_ptr<Archive> open(const ArchiveAddress& address, QString* error);

    const ArchiveAddress& address() const { return m_address; }
    // The reason the last call that returned false or nullopt failed.
    QString lastError() const { return m_error; }

    // Creates the tables when they are missing; for PostgreSQL also the role "q7_technician",
    // which may read and insert but never update, delete or truncate. An administrator's step
    // for PostgreSQL (a technician's login may not create tables); done by open() for SQLite.
    bool init();
    static QString technicianRole() { return QStringLiteral("q7_technician"); }

    // Archives every file under siteFolder as the site licence, and the lines of the summary log
    // at summaryLogPath whose licence matches (in any letter case); a missing summary log adds
    // no line. Sends nothing the archive holds already.
    std::optional<SitePush> pushSite(const QString& siteFolder, const QString& licence,
                                     const QString& summaryLogPath, const ArchivedBy& by);

    // Every site, in licence order.
    std::optional<QList<ArchivedSite>> sites();
    // Every summary line, oldest first.
    std::optional<QList<ArchivedSummaryLine>> summaryLines();

    // Writes the site's newest version of every file (or the version it had at the moment at,
    // as archived then) under outFolder byte for byte with its file time, and its summary lines
    // archived by then as SummaryLog.csv, header first. False when the archive holds no such
    // site or a file cannot be written.
    bool fetch(const QString& licence, const QString& outFolder,
               const std::optional<QDateTime>& at = std::nullopt);

private:
    explicit Archive(ArchiveAddress address, QString connectionName);

    QSqlDatabase db() const;
    bool fail(const QString& reason);
    // False, with the reason, while the database has no archive tables (a server whose
    // administrator has not yet run init).
    bool ready();

    ArchiveAddress m_address;
    QString m_connection;
    QString m_error;
    bool m_ready = false;
};

// The site folders of a data folder: every folder below it, by name; the folder's name is the
// licence.
QStringList siteFolders(const QString& dataFolderRoot);
