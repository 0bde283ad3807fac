/*
 * Builds the SQL that creates the archive's tables on SQLite or PostgreSQL and limits the
 * technicians' PostgreSQL role. Each summary field becomes one TEXT column named from
 * SummaryColumns::kNames, appended to summary_lines after its fixed columns. kTables names the
 * five tables the role's grants cover and has to match the tables createStatements makes.
 */
#include "archive/ArchiveSchema.h"

#include "records/SummaryColumns.h"

namespace ArchiveSchema {

namespace {
const QStringList kTables = {QStringLiteral("archive_meta"), QStringLiteral("sites"), QStringLiteral("blobs"),
                             QStringLiteral("file_versions"), QStringLiteral("summary_lines")};
}

QString summaryColumn(int i)
{
    // Lower-cases the name and turns every character that is not a letter or digit into '_'; the
    // double quotes let a name that is an SQL keyword still serve as a column.
    QString name = QString::fromLatin1(SummaryColumns::kNames.at(static_cast<std::size_t>(i))).toLower();
    for (QChar& c : name)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QStringList summaryColumns()
{
    QStringList columns;
    for (int i = 0; i < int(SummaryColumns::kNames.size()); ++i)
        columns << summaryColumn(i);
    return columns;
}

QStringList createStatements(ArchiveAddress::Engine engine)
{
    const bool postgres = engine == ArchiveAddress::Engine::Postgres;
    // Ids come from an identity column on PostgreSQL and AUTOINCREMENT on SQLite, bytes are BYTEA
    // or BLOB; nothing else in the tables differs between engines.
    const QString id = postgres ? QStringLiteral("id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                                : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT");
    const QString bytes = postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    QString fields;
    for (const QString& column : summaryColumns())
        fields += QStringLiteral(", ") + column + QStringLiteral(" TEXT");
    // sites and blobs come before the tables whose REFERENCES name them, and each table before its
    // index, since a statement may only name a table that already exists. The UNIQUE constraints
    // make a second insert of the same version number for a name, or of the same line hash for a
    // site, fail; IF NOT EXISTS lets the whole list run again on an existing archive.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS archive_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
        // The licence as first archived; licence_key is its lower-case form, since the program
        // takes a licence typed in another letter case as the same site.
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS sites (licence_key TEXT PRIMARY KEY, licence TEXT NOT NULL, "
            "first_archived_at TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS blobs (sha256 TEXT PRIMARY KEY, size BIGINT NOT NULL, "
                       "content %1 NOT NULL)")
            .arg(bytes),
        QStringLiteral("CREATE TABLE IF NOT EXISTS file_versions (%1, "
                       "licence_key TEXT NOT NULL REFERENCES sites (licence_key), name TEXT NOT NULL, "
                       "version INTEGER NOT NULL, size BIGINT NOT NULL, "
                       "sha256 TEXT NOT NULL REFERENCES blobs (sha256), file_time TEXT, "
                       "archived_at TEXT NOT NULL, archived_from TEXT NOT NULL, archived_by TEXT NOT NULL, "
                       "verdict TEXT, UNIQUE (licence_key, name, version))")
            .arg(id),
        QStringLiteral("CREATE TABLE IF NOT EXISTS summary_lines (%1, "
                       "licence_key TEXT NOT NULL REFERENCES sites (licence_key), line TEXT NOT NULL, "
                       "line_sha256 TEXT NOT NULL, upgrade_at TEXT, archived_at TEXT NOT NULL, "
                       "archived_from TEXT NOT NULL, archived_by TEXT NOT NULL%2, "
                       "UNIQUE (licence_key, line_sha256))")
            .arg(id, fields),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS file_versions_archived ON file_versions (licence_key, archived_at)"),
    };
}

QStringList technicianStatements(const QString& role)
{
    const QString tables = kTables.join(QStringLiteral(", "));
    // The DO block creates the role only when pg_roles lacks it, so init can be rerun; REVOKE ALL
    // before GRANT resets the role to exactly SELECT and INSERT, whatever it held before.
    return {
        QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                       "CREATE ROLE %1 NOLOGIN; END IF; END $$")
            .arg(role),
        QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(tables, role),
        QStringLiteral("GRANT SELECT, INSERT ON %1 TO %2").arg(tables, role),
        // Ids are drawn from sequences: nextval is USAGE; setval would need UPDATE, not given.
        QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1").arg(role),
        QStringLiteral("GRANT USAGE ON SCHEMA public TO %1").arg(role),
    };
}

} // namespace ArchiveSchema
