#include "archive/ArchiveAddress.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Stores the reason only when the caller asked for it and returns false, so each check can return
// its result directly.
bool refuse(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return false;
}

// "postgresql://[user@]host[:port]/dbname[?host=/socket/folder]": parsed by hand, since a socket
// folder as the host ("%2Frun%2Fpostgresql") is not a host name a URL parser accepts.
bool parsePostgres(const QString& text, ArchiveAddress& address, QString* error)
{
    static const QRegularExpression form(
        QStringLiteral("^postgres(?:ql)?://(?:([^@/]*)@)?([^/?]*)/([^/?]+)(?:\\?(.*))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return refuse(error, QStringLiteral("\"%1\" is not an archive address: a PostgreSQL address reads "
                                            "postgresql://[user@]host[:port]/dbname")
                                 .arg(text));
    const QString user = m.captured(1);
    if (user.contains(QLatin1Char(':')))
        return refuse(error,
                      QStringLiteral("an archive address may not hold a password: PostgreSQL reads it from "
                                     "PGPASSWORD or ~/.pgpass"));
    address.engine = ArchiveAddress::Engine::Postgres;
    address.user = QUrl::fromPercentEncoding(user.toUtf8());
    QString hostPort = m.captured(2);
    // A port follows the last colon of a host name; a socket folder's own colons are encoded.
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    // A host ending in ']' is a bracketed IPv6 literal whose inner colons are not a port: "[::1]"
    // stays whole, while "db:5433" gives host "db" and port 5433.
    if (colon >= 0 && !hostPort.endsWith(QLatin1Char(']'))) {
        bool ok = false;
        const int port = hostPort.mid(colon + 1).toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            return refuse(error, QStringLiteral("\"%1\" is not a port number").arg(hostPort.mid(colon + 1)));
        address.port = port;
        hostPort.truncate(colon);
    }
    // Decoding after the port split turns "%2Frun%2Fpostgresql" into /run/postgresql.
    address.host = QUrl::fromPercentEncoding(hostPort.toUtf8());
    address.database = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
    const QUrlQuery query(m.captured(4));
    // Runs after the path parts, so ?host= or ?user= overrides what they gave; any key but host,
    // port or user is refused.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("host"))
            address.host = value;
        else if (key == QLatin1String("port"))
            address.port = value.toInt();
        else if (key == QLatin1String("user"))
            address.user = value;
        else if (key == QLatin1String("password"))
            return refuse(error,
                          QStringLiteral("an archive address may not hold a password: PostgreSQL reads it "
                                         "from PGPASSWORD or ~/.pgpass"));
        else
            return refuse(error, QStringLiteral("\"%1\" is not an option of an archive address").arg(key));
    }
    return true;
}

} // namespace

std::optional<ArchiveAddress> ArchiveAddress::parse(const QString& text, QString* error)
{
    const QString trimmed = text.trimmed();
    ArchiveAddress address;
    if (trimmed.isEmpty()) {
        refuse(error, QStringLiteral("no archive address was given"));
        return std::nullopt;
    }
    if (trimmed.startsWith(QLatin1String("postgres://")) ||
        trimmed.startsWith(QLatin1String("postgresql://"))) {
        if (!parsePostgres(trimmed, address, error))
            return std::nullopt;
        return address;
    }
    QString path = trimmed;
    if (path.startsWith(QLatin1String("sqlite:")))
        path = path.mid(7);
    if (path.startsWith(QLatin1String("file://")))
        path = QUrl(path).toLocalFile();
    // Any other scheme still holds "://" here and is refused rather than taken as a folder name.
    if (path.isEmpty() || path.contains(QLatin1String("://"))) {
        refuse(error, QStringLiteral("\"%1\" is not an archive address: give a file path, sqlite:PATH or "
                                     "postgresql://[user@]host[:port]/dbname")
                          .arg(trimmed));
        return std::nullopt;
    }
    address.engine = Engine::Sqlite;
    address.path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    return address;
}

ArchiveAddress ArchiveAddress::besideDataFolder(const QString& dataFolderRoot)
{
    ArchiveAddress address;
    address.path = QDir::cleanPath(QDir(dataFolderRoot).absoluteFilePath(QStringLiteral("Archive.sqlite")));
    return address;
}

QString ArchiveAddress::shown() const
{
    if (engine == Engine::Sqlite)
        return QDir::toNativeSeparators(path);
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += user + QLatin1Char('@');
    // A socket folder is shown as it is: a technician reads it back, no parser does.
    text += host;
    if (port > 0)
        text += QLatin1Char(':') + QString::number(port);
    return text + QLatin1Char('/') + database;
}
