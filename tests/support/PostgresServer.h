#pragma once

#include <QString>
#include <QTemporaryDir>

// A private PostgreSQL server of Debian's postgresql package for one test or benchmark: made
// with initdb in a temporary folder, listening only on a Unix socket there (no TCP port, so runs
// beside each other never meet), stopped and removed with the object. As root the server runs
// as the postgres user, since PostgreSQL refuses to run as root.
class PostgresServer
{
public:
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why this machine cannot run one (no postgresql installed, no postgres user as root); empty
    // when it can. Tests skip with this text.
    static QString unavailable();

    enum class Sync
    {
        Off,    // a test's data need not outlive a power cut, and the tests stay quick
        Durable // every commit on disk before it returns, as a real server runs
    };
    // Starts the server and makes the database; false with the reason in error().
    bool start(const QString& database = QStringLiteral("q7"), Sync sync = Sync::Off);
    QString error() const { return m_error; }

    QString socketFolder() const;
    // "postgresql://user@%2F…/database": the archive address of the database for a role.
    QString address(const QString& user = QStringLiteral("postgres")) const;
    // Runs SQL with psql as the superuser in the database; false with psql's words in error().
    bool sql(const QString& statement);

private:
    bool run(const QString& program, const QStringList& arguments, int timeoutMs);

    QTemporaryDir m_folder;
    QString m_database;
    QString m_error;
    bool m_running = false;
};
