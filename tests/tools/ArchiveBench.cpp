/*
 * Prepares the archive a benchmark pushes to and the site data it pushes. For sqlite, start() only
 * picks a file path under the folder. For PostgreSQL, it starts a server and initialises it
 * through q7ctl's archive init command, storing the reason in m_why when either step fails.
 * SiteData writes a seeded site folder and builds summary log lines and files, while engineRows
 * gives one data row per engine.
 */
#include "tests/tools/ArchiveBench.h"

#include "platform/WholeFile.h"
#include "records/Formats.h"
#include "records/SummaryColumns.h"
#include "tools/q7ctl/CommandLine.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QTextStream>

bool ArchiveBench::start(const QString& engine, const QString& folder)
{
    // Any engine name other than sqlite takes the PostgreSQL path.
    if (engine == u"sqlite") {
        m_address = QDir(folder).filePath(QStringLiteral("fleet/Archive.sqlite"));
        return true;
    }
    // A non-empty reason means PostgreSQL cannot be used here, and it becomes the bench's
    // explanation.
    if (const QString why = PostgresServer::unavailable(); !why.isEmpty()) {
        m_why = why;
        return false;
    }
    m_server = std::make_unique<PostgresServer>();
    if (!m_server->start()) {
        m_why = QStringLiteral("the PostgreSQL server did not start: ") + m_server->error();
        return false;
    }
    m_address = m_server->address();
    // The administrator's step, before any technician pushes.
    QString out;
    QString err;
    QTextStream o(&out);
    QTextStream e(&err);
    q7ctl::Io io{o, e};
    // q7ctl writes into the two strings through the streams, and a non-zero result keeps the error
    // text as the reason.
    if (q7ctl::run({QStringLiteral("archive"), QStringLiteral("init"), QStringLiteral("--to"), m_address},
                   io) != 0) {
        m_why = QStringLiteral("archive init failed: ") + err;
        // The server is dropped, so a failed start leaves the bench holding none.
        m_server.reset();
        return false;
    }
    return true;
}

namespace SiteData {

namespace {

QByteArray randomBytes(qsizetype size, QRandomGenerator& random)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // Whole 32-bit words are filled in one call, and the remaining 0 to 3 bytes one at a time. For
    // 97 bytes, 24 words cover 96 bytes and byte 96 comes from generate().
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    for (qsizetype i = size / 4 * 4; i < size; ++i)
        bytes[i] = char(random.generate());
    return bytes;
}

} // namespace

bool writeSite(const QString& folder, const QString& verdict, int photos, qsizetype photoBytes, quint32 seed)
{
    // Each file draws from one seeded generator in listing order, so the same seed gives the same
    // bytes. Reordering the files changes their contents.
    QRandomGenerator random(seed);
    const QDir site(folder);
    // K1 holds the two CSV logs listed below.
    if (!site.mkpath(QStringLiteral("K1")))
        return false;
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("backup_conf.bin"), randomBytes(112, random)},
        {QStringLiteral("backup_cal.bin"), randomBytes(96, random)},
        {QStringLiteral("backup_BasicCal.bin"), randomBytes(64, random)},
        {QStringLiteral("Totalisers.txt"), "Forward Total = 12.5\r\nReverse Total = 0.0\r\n"},
        {QStringLiteral("K1/DIAGLOG.CSV"), "2025-03-01,ok\r\n" + randomBytes(300, random).toHex()},
        {QStringLiteral("K1/FLOWLOG.CSV"), "2025-03-01,1.25\r\n"},
        {QStringLiteral("Pre Upgrade Report _x_01_Mar_2025 10_00_00.pdf"),
         "%PDF-1.4\n" + randomBytes(2000, random)},
        {QStringLiteral("Session Log.txt"), "10:00:00 Backup started\r\n"},
        {QStringLiteral("Restore Record.txt"),
         "Configuration\r\n  Coil Current 1 | 1\r\n" + verdict.toLocal8Bit() + "\r\n"},
    };
    // Writing stops at the first failure, and files already written are left in place.
    for (const auto& [name, bytes] : files)
        if (!writeWholeFile(site.filePath(name), bytes).ok)
            return false;
    for (int i = 0; i < photos; ++i)
        if (!writeWholeFile(site.filePath(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'))),
                            randomBytes(photoBytes, random))
                 .ok)
            return false;
    return true;
}

QString summaryLine(const QString& licence, const QString& operatorName, const QDateTime& at, bool completed)
{
    QStringList fields;
    // Every column starts as "0", and only the named columns are overwritten after that.
    for (int i = 0; i < int(SummaryColumns::kNames.size()); ++i)
        fields << QStringLiteral("0");
    fields[SummaryColumns::kLicence] = licence;
    fields[SummaryColumns::kMeterId] = QStringLiteral("4711");
    fields[SummaryColumns::kUpgradeDateTime] = Formats::dateTime(Q7Data::TDateTime::fromDateTime(at));
    fields[SummaryColumns::kOperator] = operatorName;
    fields[SummaryColumns::kUpgradeCompleted] = completed ? QStringLiteral("1") : QStringLiteral("0");
    // The line ends with a trailing comma, so three fields a, b and c give "a,b,c,".
    return fields.join(QLatin1Char(',')) + QLatin1Char(',');
}

QByteArray summaryLog(const QStringList& lines)
{
    // The header comes first, then each line in local 8-bit encoding, each ended with CRLF.
    QByteArray log = SummaryColumns::header().toLocal8Bit() + "\r\n";
    for (const QString& line : lines)
        log += line.toLocal8Bit() + "\r\n";
    return log;
}

bool writeSummaryLog(const QString& dataFolder, const QStringList& lines)
{
    return writeWholeFile(QDir(dataFolder).filePath(QStringLiteral("SummaryLog.csv")), summaryLog(lines)).ok;
}

} // namespace SiteData

// A test that takes this as its data function runs once against each engine.
void ArchiveBench::engineRows()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}
