#pragma once

#include <QString>

#include <optional>

// Where a site archive lives: an SQLite file (a path, or "sqlite:PATH") or a PostgreSQL database
// ("postgresql://[user@]host[:port]/dbname", the host a name or a socket folder written as
// %2Fpath or as ?host=/path). A password never stands in an address: it would end up in shell
// histories, settings files and logs; libpq reads it from PGPASSWORD or ~/.pgpass instead, and
// TLS from PGSSLMODE and its neighbours.
struct ArchiveAddress
{
    enum class Engine
    {
        Sqlite,
        Postgres
    };

    Engine engine = Engine::Sqlite;
    QString path; // the SQLite file
    QString user; // PostgreSQL: empty for libpq's default (the login name, PGUSER)
    QString host; // empty for libpq's default (PGHOST, else its socket folder)
    int port = -1;
    QString database;

    // nullopt with the reason in error when text is not an address, or holds a password.
    static std::optional<ArchiveAddress> parse(const QString& text, QString* error = nullptr);
    // The default archive: "Archive.sqlite" in the data folder, beside the summary log.
    static ArchiveAddress besideDataFolder(const QString& dataFolderRoot);

    // The address as a technician reads it back in messages.
    QString shown() const;
};
