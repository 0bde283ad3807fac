/*
 * Keeps sites' files and summary-log lines in a SQLite or PostgreSQL archive and writes them back
 * out. open() picks the Qt driver, adds a connection under a name unique in the process and, for
 * SQLite, sets up the schema on first use; pushSite, sites, summaryLines and fetch each check
 * ready() first and report failures through fail() into the last error. pushSite reads a site
 * folder and its summary lines, then in one transaction adds each changed file as a new version
 * whose bytes sit in a blob keyed by SHA-256. fetch rewrites a folder from one snapshot.
 */
#include "archive/Archive.h"

#include "archive/ArchiveSchema.h"
#include "platform/WholeFile.h"
#include "records/Formats.h"
#include "records/SiteFiles.h"
#include "records/SummaryColumns.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QVariant>

#include <atomic>

namespace {

QString isoUtc(const QDateTime& at)
{
    // Times are stored as UTC ISO text with milliseconds, all in one format, so the archived_at <=
    // ? filter in fetch can compare them as strings.
    return at.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime fromIsoUtc(const QString& text)
{
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Converts back to local time; empty or unparsable text gives an invalid QDateTime, which
    // fetch takes as no file time to set.
    return at.isValid() ? at.toLocalTime() : QDateTime();
}

QString sha256Hex(const QByteArray& bytes)
{
    // Lowercase hex, 64 characters; it is the key of the blobs table and is compared as text with
    // stored hashes.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A text bound as it is: Qt binds a null QString as SQL NULL, and an operator nobody named is
// an empty name, not a missing one.
QString text(const QString& value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString licenceKey(const QString& licence)
{
    // Sites are keyed case-insensitively: "AB12" and "ab12" both map to the key "ab12", while the
    // licence as first given is kept for display.
    return licence.toLower();
}

// A site's advisory lock: pushes of the same site from several PCs take turns, so two of them
// never both add "version 3" of a file; pushes of other sites run beside them.
qint64 siteLockId(const QString& key)
{
    // The key is hashed with a fixed prefix, and the first 8 digest bytes are packed big-endian
    // into the id, so its top bit can make it negative.
    const QByteArray digest = QCryptographicHash::hash("q7-site:" + key.toUtf8(), QCryptographicHash::Sha256);
    qint64 id = 0;
    for (int i = 0; i < 8; ++i)
        id = (id << 8) | static_cast<unsigned char>(digest.at(i));
    return id;
}

// A summary line's fields as a CSV reader takes them: a field in quotes may hold commas and
// doubled quotes. The line's closing comma ends the last field and opens none.
QStringList splitCsvLine(const QString& line)
{
    // Example: a,"b,""c""",d, gives the fields a, b,"c" and d.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // An empty field at the end is not added, so "a,b," and "a,b" both give two fields and an
    // empty line gives none.
    if (!field.isEmpty())
        fields << field;
    return fields;
}

// A name read from the archive is joined to a folder on this PC: one that would climb out of
// it (a damaged or hostile row) is refused rather than written.
bool safeRelativeName(const QString& name)
{
    // Backslashes and colons are refused outright, so no Windows path or drive letter passes on
    // any platform; every '/'-separated part must then be a plain name, which also refuses a
    // leading, trailing or doubled slash.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char(':')))
        return false;
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// One file of the site folder as read for a push, before any database work begins.
struct SiteFile
{
    QString name; // relative to the site folder, '/' between folders
    QByteArray bytes;
    QString sha256;
    QDateTime fileTime;
};

// The verdict is the first line starting with "Read-back:", trimmed; it is stored with the restore
// record's version and read by sites() as the site's latest verdict. Empty when no such line
// exists.
QString restoreVerdict(const QByteArray& record)
{
    for (const QByteArray& line : record.split('\n'))
        if (line.startsWith("Read-back:"))
            return QString::fromUtf8(line).trimmed();
    return {};
}

// Numbers the connections q7-archive-0, q7-archive-1 and so on; Qt keeps connections by name per
// process, so each Archive gets its own.
std::atomic<int> connections{0};

} // namespace

ArchivedBy ArchivedBy::thisPc(const QString& operatorName)
{
    // The PC's host name and the operator, bound as archived_from and archived_by on every version
    // and summary line a push adds.
    return {QSysInfo::machineHostName(), operatorName};
}

Archive::Archive(ArchiveAddress address, QString connectionName)
    : m_address(std::move(address)), m_connection(std::move(connectionName))
{
}

Archive::~Archive()
{
    {
        // The handle lives in its own scope so no copy of it is alive when the named connection is
        // removed below; false keeps it from being reopened just to close it.
        QSqlDatabase database = QSqlDatabase::database(m_connection, false);
        database.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase Archive::db() const
{
    // Looked up by name without opening; the connection is opened once, in open().
    return QSqlDatabase::database(m_connection, false);
}

bool Archive::fail(const QString& reason)
{
    // Records the reason for lastError() and returns false, so callers can write return fail(...).
    m_error = reason;
    return false;
}

std::unique_ptr<Archive> Archive::open(const ArchiveAddress& address, QString* error)
{
    const bool postgres = address.engine == ArchiveAddress::Engine::Postgres;
    const QString driver = postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE");
    const auto refuse = [&](const QString& reason) {
        if (error)
            *error = reason;
        return std::unique_ptr<Archive>();
    };
    // The driver is checked before any connection is added; the message names the package that
    // provides it.
    if (!QSqlDatabase::isDriverAvailable(driver))
        return refuse(
            QStringLiteral("this PC cannot reach a %1 archive: Qt's %2 driver is not installed (%3)")
                .arg(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"), driver,
                     postgres ? QStringLiteral("libqt6sql6-psql") : QStringLiteral("libqt6sql6-sqlite")));
    // SQLite makes the database file but not its folder, so the folder is made first; a PostgreSQL
    // archive has no local path.
    if (!postgres && !QDir().mkpath(QFileInfo(address.path).absolutePath()))
        return refuse(QStringLiteral("cannot make the folder of the archive %1").arg(address.shown()));

    const QString name = QStringLiteral("q7-archive-%1").arg(connections.fetch_add(1));
    // Made before the connection is added, so every refusal below drops it, and its destructor
    // closes and removes the named connection.
    std::unique_ptr<Archive> archive(new Archive(address, name));
    QSqlDatabase database = QSqlDatabase::addDatabase(driver, name);
    if (postgres) {
        database.setDatabaseName(address.database);
        if (!address.host.isEmpty())
            database.setHostName(address.host);
        if (address.port > 0)
            database.setPort(address.port);
        if (!address.user.isEmpty())
            database.setUserName(address.user);
        // A server that does not answer must not hold the technician up for minutes.
        database.setConnectOptions(QStringLiteral("connect_timeout=10"));
    } else {
        database.setDatabaseName(address.path);
        // Pushes from other processes (another q7ctl, the program) wait their turn for the file.
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=60000"));
    }
    if (!database.open())
        return refuse(QStringLiteral("cannot open the archive %1: %2")
                          .arg(address.shown(), database.lastError().text().trimmed()));
    QSqlQuery session(database);
    if (postgres) {
        // "already exists, skipping" and the like are for a server's log, not a technician's
        // screen.
        session.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    } else {
        // SQLite enforces foreign keys only on connections that ask for it, so every connection
        // sets this.
        session.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // Made on first use; one that has its tables is left alone, so many pushes can open it
        // at once without each asking for the write lock.
        if (!archive->ready() && !archive->init())
            return refuse(archive->lastError());
    }
    // A PostgreSQL archive is never set up here; until its administrator has run init, each call's
    // ready() check refuses it with that instruction.
    return archive;
}

bool Archive::ready()
{
    // Once the schema row has been seen it is not asked for again on this connection; any failure
    // of the query, such as a missing archive_meta table, counts as not set up.
    if (m_ready)
        return true;
    QSqlQuery query(db());
    if (query.exec(QStringLiteral("SELECT value FROM archive_meta WHERE key = 'schema'")) && query.next()) {
        m_ready = true;
        return true;
    }
    return fail(
        QStringLiteral("the archive %1 is not set up: its administrator runs \"q7ctl archive init --to %1\" "
                       "first")
            .arg(m_address.shown()));
}

bool Archive::init()
{
    QSqlDatabase database = db();
    QSqlQuery query(database);
    // Each failing statement records a message naming the archive, followed by the statement's own
    // error.
    const auto run = [&](const QString& statement) {
        if (query.exec(statement))
            return true;
        return fail(QStringLiteral("cannot set up the archive %1: %2")
                        .arg(m_address.shown(), query.lastError().text().trimmed()));
    };
    // SQLite: the write lock from the start, so a second process setting up the same new file
    // waits for the first instead of failing when it finds the file locked.
    if (!run(m_address.engine == ArchiveAddress::Engine::Postgres ? QStringLiteral("BEGIN")
                                                                  : QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    // Only for PostgreSQL are the technician role's statements added to the schema.
    QStringList statements = ArchiveSchema::createStatements(m_address.engine);
    if (m_address.engine == ArchiveAddress::Engine::Postgres)
        statements << ArchiveSchema::technicianStatements(technicianRole());
    for (const QString& statement : statements) {
        if (!run(statement)) {
            // Rolled back on a fresh query, since the failed one still holds its statement; a
            // half-made schema is never committed.
            QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
            return false;
        }
    }
    // When another process committed the schema row first, this insert adds nothing and still
    // succeeds.
    query.prepare(
        QStringLiteral("INSERT INTO archive_meta (key, value) VALUES ('schema', ?) ON CONFLICT DO NOTHING"));
    query.addBindValue(QString::number(ArchiveSchema::kVersion));
    if (!query.exec()) {
        fail(query.lastError().text());
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    if (!run(QStringLiteral("COMMIT")))
        return false;
    m_ready = true;
    return true;
}

std::optional<SitePush> Archive::pushSite(const QString& siteFolder, const QString& licence,
                                          const QString& summaryLogPath, const ArchivedBy& by)
{
    // Everything is read before the transaction begins, so a slow disk or a large photograph
    // never holds the site's lock (and other PCs) longer than the database's own work.
    QList<SiteFile> files;
    const QDir root(siteFolder);
    if (!root.exists()) {
        fail(QStringLiteral("the site folder %1 does not exist").arg(QDir::toNativeSeparators(siteFolder)));
        return std::nullopt;
    }
    // Hidden files are included and symbolic links skipped; files in subfolders get names such as
    // photos/a.jpg through relativeFilePath.
    QDirIterator it(siteFolder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // A file still being written whole, or the leftover of a writer that was killed, is no
        // data of the site's.
        if (isLeftTemporaryName(it.fileName()))
            continue;
        QFile file(path);
        SiteFile f;
        f.name = root.relativeFilePath(path);
        if (!file.open(QIODevice::ReadOnly)) {
            fail(
                QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
            return std::nullopt;
        }
        f.bytes = file.readAll();
        // readAll has no failure result of its own, so the device error is checked after it.
        if (file.error() != QFileDevice::NoError) {
            fail(
                QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
            return std::nullopt;
        }
        f.sha256 = sha256Hex(f.bytes);
        f.fileTime = QFileInfo(path).lastModified();
        files.append(std::move(f));
    }
    // Sorted by name so a push adds its versions in the same order each time.
    std::sort(files.begin(), files.end(),
              [](const SiteFile& a, const SiteFile& b) { return a.name < b.name; });

    QStringList lines;
    // A missing summary log is no error; the push then adds no lines.
    if (QFileInfo::exists(summaryLogPath)) {
        QFile log(summaryLogPath);
        if (!log.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("cannot read %1: %2")
                     .arg(QDir::toNativeSeparators(summaryLogPath), log.errorString()));
            return std::nullopt;
        }
        const QString key = licenceKey(licence);
        for (const QByteArray& raw : log.readAll().split('\n')) {
            // A log shared by all sites holds a line per upgrade of each: the other sites' lines
            // are passed over unread, or every push would cost the length of the whole log.
            if (!raw.startsWith('"') && !QString::fromLocal8Bit(raw.left(licence.toLocal8Bit().size() + 1))
                                             .startsWith(licence + QLatin1Char(','), Qt::CaseInsensitive))
                continue;
            // A line that passes the quick test is decoded whole; a trailing carriage return from
            // CRLF endings is dropped so it does not join the last field.
            QString line = QString::fromLocal8Bit(raw);
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            const QStringList fields = splitCsvLine(line);
            // Kept only when the first field's key is the site's and the field is not the header's
            // licence column name, so the header line is never archived.
            if (!fields.isEmpty() && licenceKey(fields.first()) == key &&
                fields.first() != QLatin1String(SummaryColumns::kNames[SummaryColumns::kLicence]))
                lines << line;
        }
    }

    if (!ready())
        return std::nullopt;
    SitePush push;
    push.licence = licence;
    QSqlDatabase database = db();
    const QString key = licenceKey(licence);
    // One timestamp for everything this push adds, so all its rows share one archived_at and a
    // fetch up to a time sees all of the push or none of it.
    const QString now = isoUtc(QDateTime::currentDateTimeUtc());
    const bool postgres = m_address.engine == ArchiveAddress::Engine::Postgres;
    QSqlQuery query(database);
    // Any failed step rolls the whole push back, so it adds all its versions and lines or nothing.
    const auto failed = [&](const QSqlQuery& q) {
        fail(QStringLiteral("cannot archive site %1 in %2: %3")
                 .arg(licence, m_address.shown(), q.lastError().text().trimmed()));
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return std::nullopt;
    };
    // SQLite: the write lock is taken at the start, so two writers never both read first and
    // then fail to upgrade their locks; PostgreSQL: the site's own lock.
    if (!query.exec(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return failed(query);
    if (postgres) {
        query.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        query.addBindValue(siteLockId(key));
        if (!query.exec())
            return failed(query);
    }
    // The first push of a site adds its row with the licence as given; later pushes, in any letter
    // case, leave that row as it is.
    query.prepare(
        QStringLiteral("INSERT INTO sites (licence_key, licence, first_archived_at) VALUES (?, ?, ?) "
                       "ON CONFLICT DO NOTHING"));
    query.addBindValue(key);
    query.addBindValue(licence);
    query.addBindValue(now);
    if (!query.exec())
        return failed(query);

    struct Latest
    {
        int version = 0;
        QString sha256;
    };
    // The newest version and hash held for each file name; a name absent from the map reads as
    // version 0 with an empty hash.
    QHash<QString, Latest> latest;
    query.prepare(QStringLiteral("SELECT name, version, sha256 FROM file_versions WHERE licence_key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        return failed(query);
    while (query.next()) {
        Latest& l = latest[query.value(0).toString()];
        const int version = query.value(1).toInt();
        if (version > l.version)
            l = {version, query.value(2).toString()};
    }

    QSqlQuery hasBlob(database);
    hasBlob.prepare(QStringLiteral("SELECT 1 FROM blobs WHERE sha256 = ?"));
    QSqlQuery addBlob(database);
    addBlob.prepare(
        QStringLiteral("INSERT INTO blobs (sha256, size, content) VALUES (?, ?, ?) ON CONFLICT DO NOTHING"));
    QSqlQuery addVersion(database);
    addVersion.prepare(QStringLiteral(
        "INSERT INTO file_versions (licence_key, name, version, size, sha256, file_time, archived_at, "
        "archived_from, archived_by, verdict) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const SiteFile& f : files) {
        // Example: a file held at version 2 whose hash now differs is added as version 3, a new
        // name gets version 1, and an equal hash counts as unchanged and adds nothing.
        const Latest held = latest.value(f.name);
        if (held.sha256 == f.sha256) {
            ++push.unchangedFiles;
            continue;
        }
        // Content is stored once per hash and shared by every version, of any site, with the same
        // bytes.
        hasBlob.addBindValue(f.sha256);
        if (!hasBlob.exec())
            return failed(hasBlob);
        const bool stored = hasBlob.next();
        // finish() releases the result so the prepared query can run again for the next file.
        hasBlob.finish();
        if (!stored) {
            addBlob.addBindValue(f.sha256);
            addBlob.addBindValue(qint64(f.bytes.size()));
            addBlob.addBindValue(f.bytes);
            if (!addBlob.exec())
                return failed(addBlob);
        }
        const bool isRestoreRecord = f.name == QLatin1String(SiteFiles::kRestoreRecord);
        addVersion.addBindValue(key);
        addVersion.addBindValue(f.name);
        addVersion.addBindValue(held.version + 1);
        addVersion.addBindValue(qint64(f.bytes.size()));
        addVersion.addBindValue(f.sha256);
        addVersion.addBindValue(isoUtc(f.fileTime));
        addVersion.addBindValue(now);
        addVersion.addBindValue(text(by.pc));
        addVersion.addBindValue(text(by.operatorName));
        // Only the restore record carries a verdict; every other file gets a typed SQL NULL, which
        // the verdict query in sites() passes over.
        addVersion.addBindValue(isRestoreRecord ? QVariant(restoreVerdict(f.bytes))
                                                : QVariant(QMetaType(QMetaType::QString)));
        if (!addVersion.exec())
            return failed(addVersion);
        ++push.newFiles;
    }

    const QStringList columns = ArchiveSchema::summaryColumns();
    QStringList marks;
    // Example: with 10 summary columns, 18 marks are made and mid(1) leaves 17 placeholders, for
    // the 7 fixed columns and the 10 others.
    for (int i = 0; i < columns.size() + 8; ++i)
        marks << QStringLiteral("?");
    QSqlQuery addLine(database);
    // A line the table already holds, as its constraints decide, is passed over without error and
    // numRowsAffected then reads 0, so repeated pushes of the same log count only new lines.
    addLine.prepare(
        QStringLiteral("INSERT INTO summary_lines (licence_key, line, line_sha256, upgrade_at, "
                       "archived_at, archived_from, archived_by, %1) VALUES (%2) ON CONFLICT DO NOTHING")
            .arg(columns.join(QStringLiteral(", ")), marks.mid(1).join(QStringLiteral(", "))));
    for (const QString& line : lines) {
        const QStringList fields = splitCsvLine(line);
        // The pushing PC is almost always the one that wrote the line, in its own date format.
        const std::optional<QDateTime> upgradeAt =
            Formats::parseDateTime(fields.value(SummaryColumns::kUpgradeDateTime), QDate::currentDate());
        addLine.addBindValue(key);
        addLine.addBindValue(line);
        addLine.addBindValue(sha256Hex(line.toUtf8()));
        addLine.addBindValue(upgradeAt ? QVariant(isoUtc(*upgradeAt))
                                       : QVariant(QMetaType(QMetaType::QString)));
        addLine.addBindValue(now);
        addLine.addBindValue(text(by.pc));
        addLine.addBindValue(text(by.operatorName));
        // Fields are bound by position; a line with fewer fields than columns binds null QStrings
        // for the rest, so those columns get SQL NULL.
        for (int i = 0; i < columns.size(); ++i)
            addLine.addBindValue(fields.value(i));
        if (!addLine.exec())
            return failed(addLine);
        push.newSummaryLines += addLine.numRowsAffected() > 0 ? 1 : 0;
    }
    if (!query.exec(QStringLiteral("COMMIT")))
        return failed(query);
    return push;
}

std::optional<QList<ArchivedSite>> Archive::sites()
{
    QSqlDatabase database = db();
    QSqlQuery query(database);
    const auto failed = [&]() {
        fail(QStringLiteral("cannot read the archive %1: %2")
                 .arg(m_address.shown(), query.lastError().text().trimmed()));
        return std::nullopt;
    };
    if (!ready())
        return std::nullopt;
    QList<ArchivedSite> sites;
    // Maps each licence key to its index in the list, so the later queries can fill in counts,
    // verdict and latest line; their rows for keys without a site row are ignored.
    QHash<QString, qsizetype> at;
    if (!query.exec(QStringLiteral("SELECT licence_key, licence FROM sites ORDER BY licence_key")))
        return failed();
    while (query.next()) {
        at.insert(query.value(0).toString(), sites.size());
        ArchivedSite site;
        site.licence = query.value(1).toString();
        sites.append(site);
    }
    // files counts distinct names and versions counts all rows: two files that each changed over
    // three pushes give 2 and 6.
    if (!query.exec(QStringLiteral(
            "SELECT licence_key, COUNT(DISTINCT name), COUNT(*) FROM file_versions GROUP BY licence_key")))
        return failed();
    while (query.next()) {
        if (const auto i = at.find(query.value(0).toString()); i != at.end()) {
            sites[*i].files = query.value(1).toInt();
            sites[*i].versions = query.value(2).toInt();
        }
    }
    // The verdict taken is the one on the highest id among the site's versions that carry one.
    if (!query.exec(
            QStringLiteral("SELECT v.licence_key, v.verdict FROM file_versions v JOIN "
                           "(SELECT licence_key, MAX(id) AS id FROM file_versions WHERE verdict IS NOT "
                           "NULL GROUP BY licence_key) newest ON v.id = newest.id")))
        return failed();
    while (query.next())
        if (const auto i = at.find(query.value(0).toString()); i != at.end())
            sites[*i].verdict = query.value(1).toString();
    // The site's summary line with the highest id gives the last upgrade time, operator, meter id
    // and completion; completed is true only for the text "1", surrounding spaces aside.
    if (!query.exec(
            QStringLiteral("SELECT s.licence_key, s.%1, s.%2, s.%3, s.%4 FROM summary_lines s JOIN "
                           "(SELECT licence_key, MAX(id) AS id FROM summary_lines GROUP BY licence_key) "
                           "newest ON s.id = newest.id")
                .arg(ArchiveSchema::summaryColumn(SummaryColumns::kUpgradeDateTime),
                     ArchiveSchema::summaryColumn(SummaryColumns::kOperator),
                     ArchiveSchema::summaryColumn(SummaryColumns::kMeterId),
                     ArchiveSchema::summaryColumn(SummaryColumns::kUpgradeCompleted))))
        return failed();
    while (query.next()) {
        if (const auto i = at.find(query.value(0).toString()); i != at.end()) {
            ArchivedSite& site = sites[*i];
            site.lastUpgrade = query.value(1).toString();
            site.operatorName = query.value(2).toString();
            site.meterId = query.value(3).toString();
            site.completed = query.value(4).toString().trimmed() == QLatin1String("1");
        }
    }
    return sites;
}

std::optional<QList<ArchivedSummaryLine>> Archive::summaryLines()
{
    if (!ready())
        return std::nullopt;
    QSqlQuery query(db());
    // Forward-only, since each row is read once, in order.
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT s.licence, l.upgrade_at, l.archived_at, %1 FROM summary_lines l "
                                   "JOIN sites s ON s.licence_key = l.licence_key ORDER BY l.id")
                        .arg(ArchiveSchema::summaryColumns().join(QStringLiteral(", "))))) {
        fail(QStringLiteral("cannot read the archive %1: %2")
                 .arg(m_address.shown(), query.lastError().text().trimmed()));
        return std::nullopt;
    }
    QList<ArchivedSummaryLine> lines;
    // Reads kNames.size() values per row, starting after the three leading columns.
    const int columns = int(SummaryColumns::kNames.size());
    while (query.next()) {
        ArchivedSummaryLine line;
        line.licence = query.value(0).toString();
        line.archivedAt = fromIsoUtc(query.value(2).toString());
        // upgrade_at is NULL when the line's date did not parse at push time; the archived time is
        // used instead.
        line.upgradeAt = query.value(1).isNull() ? line.archivedAt : fromIsoUtc(query.value(1).toString());
        for (int i = 0; i < columns; ++i)
            line.fields << query.value(3 + i).toString();
        lines.append(line);
    }
    return lines;
}

bool Archive::fetch(const QString& licence, const QString& outFolder, const std::optional<QDateTime>& at)
{
    if (!ready())
        return false;
    QSqlDatabase database = db();
    QSqlQuery query(database);
    const QString key = licenceKey(licence);
    const auto failed = [&](const QSqlQuery& q) {
        return fail(QStringLiteral("cannot read the archive %1: %2")
                        .arg(m_address.shown(), q.lastError().text().trimmed()));
    };
    // One snapshot of the database for the whole fetch, so a push landing meanwhile is either
    // all in what is written or not at all.
    if (!query.exec(QStringLiteral("BEGIN")))
        return failed(query);
    // Every exit goes through done, which ends the read transaction with ROLLBACK; nothing is
    // written to the database here, so there is nothing to commit.
    const auto done = [&](bool ok) {
        QSqlQuery(database).exec(QStringLiteral("ROLLBACK"));
        return ok;
    };
    // PostgreSQL's default isolation takes a new snapshot per statement, so repeatable read is set
    // to keep one snapshot for all the queries below.
    if (m_address.engine == ArchiveAddress::Engine::Postgres &&
        !query.exec(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ")))
        return done(failed(query));
    query.prepare(QStringLiteral("SELECT licence FROM sites WHERE licence_key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        return done(failed(query));
    // An unknown site is an error; the licence is matched case-insensitively through its key.
    if (!query.next())
        return done(
            fail(QStringLiteral("the archive %1 holds no site \"%2\"").arg(m_address.shown(), licence)));

    // With a time, only versions and lines archived at or before it are taken, compared as UTC ISO
    // text.
    const QString until = at ? isoUtc(*at) : QString();
    const QString when = at ? QStringLiteral(" AND archived_at <= ?") : QString();
    query.prepare(QStringLiteral("SELECT name, version, sha256, size, file_time FROM file_versions WHERE "
                                 "licence_key = ?%1 ORDER BY name, version")
                      .arg(when));
    query.addBindValue(key);
    if (at)
        query.addBindValue(until);
    if (!query.exec())
        return done(failed(query));
    struct Version
    {
        QString sha256;
        qint64 size = 0;
        QString fileTime;
    };
    // Rows come ordered by version within each name, so each later row overwrites the earlier and
    // the map ends with each name's newest version up to the time; QMap also hands the names out
    // in sorted order.
    QMap<QString, Version> newest;
    while (query.next())
        newest[query.value(0).toString()] = {query.value(2).toString(), query.value(3).toLongLong(),
                                             query.value(4).toString()};

    // Without a time, a site with no file versions is no error: only its summary log, if it has
    // lines, is written.
    if (newest.isEmpty() && at)
        return done(fail(QStringLiteral("the archive %1 held nothing of site \"%2\" at %3")
                             .arg(m_address.shown(), licence, at->toString(Qt::ISODate))));
    const QDir out(outFolder);
    if (!QDir().mkpath(outFolder))
        return done(
            fail(QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(outFolder))));
    QSqlQuery content(database);
    content.prepare(QStringLiteral("SELECT content FROM blobs WHERE sha256 = ?"));
    for (auto v = newest.cbegin(); v != newest.cend(); ++v) {
        // A refused name stops the fetch, but files already written stay on disk.
        if (!safeRelativeName(v.key()))
            return done(
                fail(QStringLiteral("the archive %1 names a file \"%2\" outside its site folder; nothing "
                                    "more was written")
                         .arg(m_address.shown(), v.key())));
        content.addBindValue(v->sha256);
        if (!content.exec())
            return done(failed(content));
        if (!content.next())
            return done(
                fail(QStringLiteral("the archive %1 lacks the bytes of %2").arg(m_address.shown(), v.key())));
        const QByteArray bytes = content.value(0).toByteArray();
        content.finish();
        // What comes back is checked against what went in: a damaged archive says so instead
        // of handing over a different file under the site's name.
        if (bytes.size() != v->size || sha256Hex(bytes) != v->sha256)
            return done(fail(QStringLiteral("the archive %1 holds %2 damaged: its bytes do not match their "
                                            "SHA-256")
                                 .arg(m_address.shown(), v.key())));
        const QString path = out.filePath(v.key());
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return done(
                fail(QStringLiteral("cannot make the folder of %1").arg(QDir::toNativeSeparators(path))));
        const WholeFileResult written = writeWholeFile(path, bytes);
        if (!written.ok)
            return done(fail(
                QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), written.error)));
        // The stored modification time is put back on the written file; failing to open the file
        // or set the time is passed over.
        const QDateTime fileTime = fromIsoUtc(v->fileTime);
        if (fileTime.isValid()) {
            QFile file(path);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(fileTime, QFileDevice::FileModificationTime);
        }
    }

    query.prepare(
        QStringLiteral("SELECT line FROM summary_lines WHERE licence_key = ?%1 ORDER BY id").arg(when));
    query.addBindValue(key);
    if (at)
        query.addBindValue(until);
    if (!query.exec())
        return done(failed(query));
    QByteArray log;
    // Lines are written in the order they were archived, in local 8-bit encoding with CRLF
    // endings, and after the header line below.
    while (query.next())
        log += query.value(0).toString().toLocal8Bit() + "\r\n";
    // With no matching line no summary log is written, and one already in the folder is left as it
    // is.
    if (!log.isEmpty()) {
        const QString path = out.filePath(QString::fromLatin1(SiteFiles::kSummaryLog));
        const WholeFileResult written =
            writeWholeFile(path, SummaryColumns::header().toLocal8Bit() + "\r\n" + log);
        if (!written.ok)
            return done(fail(
                QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), written.error)));
    }
    return done(true);
}

QStringList siteFolders(const QString& dataFolderRoot)
{
    // Names of the folders directly under the data root, sorted by name; a missing root gives an
    // empty list.
    return QDir(dataFolderRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}
