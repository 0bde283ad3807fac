/*
 * Starts a throwaway PostgreSQL server for a test and drives it only through the command-line
 * tools of the newest installed major version. start() checks unavailable(), gives the temporary
 * folder to the postgres user when running as root, then runs initdb, pg_ctl start and createdb in
 * that order, stopping at the first failure. Every tool call goes through run(), which wraps the
 * call in runuser as root and stores the tool's merged output in m_error on failure. m_running
 * records that pg_ctl start succeeded, so the destructor stops the server before the member
 * QTemporaryDir deletes the folder.
 */
#include "tests/support/PostgresServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The newest server of the installed major versions.
QString serverBin()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compares the folder names as numbers: with "9", "15" and "16" the order becomes 9, 15, 16,
    // where a text sort would put "9" last. A name that is not a number counts as 0.
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    // Walks from the highest version down and takes the first whose bin folder holds an executable
    // initdb.
    for (auto it = names.crbegin(); it != names.crend(); ++it) {
        const QString bin = versions.filePath(*it + QStringLiteral("/bin"));
        if (QFileInfo(bin + QStringLiteral("/initdb")).isExecutable())
            return bin;
    }
    // An empty result is what unavailable() reports as no server installed.
    return {};
}

bool asRoot()
{
    return ::geteuid() == 0;
}

} // namespace

PostgresServer::PostgresServer() = default;

PostgresServer::~PostgresServer()
{
    // Immediate mode with -w waits for the stop but skips a clean shutdown. The QTemporaryDir
    // member is destroyed only after this body runs, so the folder is still there while pg_ctl
    // uses it.
    if (m_running)
        run(serverBin() + QStringLiteral("/pg_ctl"),
            {QStringLiteral("-D"), m_folder.filePath(QStringLiteral("data")), QStringLiteral("-m"),
             QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")},
            30'000);
}

QString PostgresServer::unavailable()
{
    if (serverBin().isEmpty())
        return QStringLiteral("no PostgreSQL server is installed (Debian's postgresql package)");
    // PostgreSQL will not run as root, so run() needs this user to switch to.
    if (asRoot() && !::getpwnam("postgres"))
        return QStringLiteral("running as root, and there is no postgres user to run the server as");
    return {};
}

QString PostgresServer::socketFolder() const
{
    return m_folder.path();
}

QString PostgresServer::address(const QString& user) const
{
    // Percent-encoding turns the folder's slashes into %2F, so "/tmp/x" becomes "%2Ftmp%2Fx". The
    // whole socket path then sits in the host part.
    return QStringLiteral("postgresql://%1@%2/%3")
        .arg(user, QString::fromLatin1(QUrl::toPercentEncoding(socketFolder())), m_database);
}

bool PostgresServer::run(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    QString command = program;
    QStringList args = arguments;
    // As root, "initdb -D d" becomes "runuser -u postgres -- <bin>/initdb -D d".
    if (asRoot()) {
        args.prepend(program);
        args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + args;
        command = QStringLiteral("runuser");
    }
    // Merging the channels makes readAll() hold both stdout and stderr for the error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command, args);
    // A time-out, a crash or a non-zero exit code all count as failure.
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Names the tool itself even when runuser was the command that ran.
        m_error = QFileInfo(program).fileName() + QStringLiteral(" failed: ") +
                  QString::fromLocal8Bit(process.readAll()).trimmed() + process.errorString();
        // After a time-out the process may still be running, so it is killed and given up to five
        // seconds to end.
        process.kill();
        process.waitForFinished(5'000);
        return false;
    }
    return true;
}

bool PostgresServer::start(const QString& database, Sync sync)
{
    // Stored first, so sql() and address() use this name.
    m_database = database;
    if (const QString why = unavailable(); !why.isEmpty()) {
        m_error = why;
        return false;
    }
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    if (asRoot()) {
        const passwd* postgres = ::getpwnam("postgres");
        // postgres cannot be null here: unavailable() returned empty, and as root that needs
        // getpwnam to succeed. The folder must belong to postgres so initdb can write the data
        // folder and the server can create its socket there.
        if (::chown(QFile::encodeName(m_folder.path()).constData(), postgres->pw_uid, postgres->pw_gid) !=
            0) {
            m_error = QStringLiteral("cannot hand the server's folder to the postgres user");
            return false;
        }
    }
    const QString bin = serverBin();
    const QString data = m_folder.filePath(QStringLiteral("data"));
    // Trust on the socket only: the folder is the test's own, and nothing listens on TCP.
    if (!run(bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("postgres"),
              QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("--no-sync"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C")},
             120'000))
        return false;
    // An empty listen_addresses turns TCP off, and -k puts the socket in the test's folder. With
    // -w, pg_ctl returns only once the server accepts connections.
    if (!run(bin + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), data, QStringLiteral("-l"),
              m_folder.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
              QStringLiteral("-k %1 -c listen_addresses= -c fsync=%2 -c max_connections=40")
                  .arg(socketFolder(), sync == Sync::Off ? QStringLiteral("off") : QStringLiteral("on")),
              QStringLiteral("-w"), QStringLiteral("start")},
             60'000))
        return false;
    // Set before createdb, so the destructor stops the server even if createdb then fails.
    m_running = true;
    return run(
        bin + QStringLiteral("/createdb"),
        {QStringLiteral("-h"), socketFolder(), QStringLiteral("-U"), QStringLiteral("postgres"), database},
        30'000);
}

bool PostgresServer::sql(const QString& statement)
{
    // psql is looked up on PATH rather than in the server's bin folder. ON_ERROR_STOP=1 makes an
    // SQL error a non-zero exit, which run() turns into false with psql's message.
    return run(QStringLiteral("psql"),
               {QStringLiteral("-h"), socketFolder(), QStringLiteral("-U"), QStringLiteral("postgres"),
                QStringLiteral("-d"), m_database, QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-q"), QStringLiteral("-c"), statement},
               30'000);
}
