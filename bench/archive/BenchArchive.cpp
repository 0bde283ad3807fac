// bench_archive [SITES]: pushes SITES generated sites (2,000 by default) into an SQLite archive
// and into a private PostgreSQL server, and times the site list and the fleet report's reading
// at a tenth of them and at all of them, so growth shows beside the rate.
#include "BenchLine.h"

#include "archive/Archive.h"
#include "tests/support/PostgresServer.h"
#include "tools/q7ctl/CommandLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

// What a site folder holds after a whole upgrade on the simulated boards, less photographs:
// the records and their copies, totals, digests, logs, the card's logs and two reports. Report
// and card bytes are random, as compressed PDF streams and logs of other meters are to the
// archive's digests.
struct FileKind
{
    const char* name;
    int size;
};
constexpr FileKind kSiteFiles[] = {
    {"backup_conf.bin", 1'536},
    {"backup_cal.bin", 512},
    {"backup_BasicCal.bin", 256},
    {"Backup_Totalisers.bin", 40},
    {"backup.sha256", 300},
    {"conf.bin", 1'536},
    {"cal.bin", 512},
    {"BasicCal.bin", 256},
    {"Totalisers Log-Query.txt", 900},
    {"Totalisers Log - 4711.txt", 900},
    {"Session Log.txt", 6'000},
    {"Restore Record.txt", 700},
    {"Pre-upgrade Report.pdf", 48'000},
    {"Post-upgrade Report.pdf", 48'000},
    {"SD Card/LOG0001.CSV", 30'000},
    {"SD Card/LOG0002.CSV", 30'000},
};

bool writeSite(const QString& data, int index, QRandomGenerator& random, QByteArray& summary)
{
    const QString licence = QStringLiteral("SITE%1").arg(index, 5, 10, QLatin1Char('0'));
    const QDir site(data + QLatin1Char('/') + licence);
    if (!site.mkpath(QStringLiteral("SD Card")))
        return false;
    for (const FileKind& kind : kSiteFiles) {
        QByteArray bytes(kind.size, Qt::Uninitialized);
        for (char& c : bytes)
            c = static_cast<char>(random.bounded(256));
        if (QLatin1String(kind.name) == QLatin1String("Restore Record.txt"))
            bytes =
                "Read-back: " + QByteArray(index % 25 == 0 ? "differs: Calibration" : "identical") + "\r\n";
        QFile file(site.filePath(QString::fromLatin1(kind.name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
    }
    const QByteArray day = QByteArray::number(1 + index % 28).rightJustified(2, '0');
    const QByteArray month = QByteArray::number(1 + (index / 28) % 12).rightJustified(2, '0');
    summary += licence.toLatin1() + ',' + QByteArray::number(4000 + index) + ',' + day + '/' + month +
               "/2026 10:00:00,Operator " + QByteArray::number(index % 7) +
               ",1,r1.2,SFO 1,1.02,r2.0,SFO 2,2.01, , , ,3,1,1,1,1,1,1,1,1," + (index % 40 == 0 ? "0" : "1") +
               ",0,1234567.875,1234567.875,0,0,0,0,0,0,180,1,100,0.12345,1.00000,\r\n";
    return true;
}

double millisecondsOf(const std::function<bool()>& work)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

struct EngineFigures
{
    double sitesPerSecond = 0;
    double firstTenthRate = 0; // sites/s over the first tenth, the last tenth's beside it
    double lastTenthRate = 0;
    double listAtTenth = 0, listAtAll = 0;
    double reportAtTenth = 0, reportAtAll = 0;
};

// to: the archive's address as q7ctl takes it.
std::optional<EngineFigures> run(Archive& archive, const QString& to, const QString& data, int sites)
{
    EngineFigures f;
    const QString summary = data + QStringLiteral("/SummaryLog.csv");
    const ArchivedBy by{QStringLiteral("bench-pc"), QStringLiteral("Bench")};
    const QStringList licences = siteFolders(data);
    const int tenth = std::max(1, sites / 10);
    // The commands a support engineer runs, in this process (the program's start is P5's): the
    // list as printed, and the fleet report as a PDF through the report engine.
    const QString pdf = data + QStringLiteral("/../fleet.pdf");
    const auto command = [](const QStringList& words) {
        QString printed;
        QTextStream out(&printed);
        QTextStream err(&printed);
        q7ctl::Io io{out, err};
        if (q7ctl::run(words, io) == 0)
            return true;
        out.flush();
        std::fprintf(stderr, "%s\n", qPrintable(printed));
        return false;
    };
    const auto list = [&] { return command({"archive", "list", "--to", to}); };
    const auto report = [&] { return command({"archive", "report", "--to", to, "--out", pdf}); };
    // Only the pushes are timed for the rate; the list and report readings between them are not.
    qint64 pushing = 0, firstTenth = 0, lastTenth = 0;
    for (int i = 0; i < licences.size(); ++i) {
        QElapsedTimer one;
        one.start();
        if (!archive.pushSite(data + QLatin1Char('/') + licences.at(i), licences.at(i), summary, by)) {
            std::fprintf(stderr, "push failed: %s\n", qPrintable(archive.lastError()));
            return std::nullopt;
        }
        const qint64 ns = one.nsecsElapsed();
        pushing += ns;
        if (i < tenth)
            firstTenth += ns;
        if (i >= licences.size() - tenth)
            lastTenth += ns;
        if (i + 1 == tenth) {
            f.listAtTenth = millisecondsOf(list);
            f.reportAtTenth = millisecondsOf(report);
        }
    }
    f.sitesPerSecond = licences.size() / (pushing / 1e9);
    f.firstTenthRate = tenth / (firstTenth / 1e9);
    f.lastTenthRate = tenth / (lastTenth / 1e9);
    f.listAtAll = millisecondsOf(list);
    f.reportAtAll = millisecondsOf(report);
    if (f.listAtAll < 0 || f.reportAtAll < 0 || f.listAtTenth < 0 || f.reportAtTenth < 0) {
        std::fprintf(stderr, "q7ctl archive list or report failed\n");
        return std::nullopt;
    }
    return f;
}

QString describe(const char* engine, const EngineFigures& f, int sites)
{
    return QStringLiteral(
               "%1 %2 sites/s (first tenth %3, last tenth %4), list %5 ms at %6 sites (%7 ms at %8), "
               "report (PDF) %9 ms (%10 ms)")
        .arg(QLatin1String(engine))
        .arg(f.sitesPerSecond, 0, 'f', 1)
        .arg(f.firstTenthRate, 0, 'f', 1)
        .arg(f.lastTenthRate, 0, 'f', 1)
        .arg(f.listAtAll, 0, 'f', 0)
        .arg(sites)
        .arg(f.listAtTenth, 0, 'f', 0)
        .arg(sites / 10)
        .arg(f.reportAtAll, 0, 'f', 0)
        .arg(f.reportAtTenth, 0, 'f', 0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int sites = argc > 1 ? std::atoi(argv[1]) : 2000;
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("data"));
    QRandomGenerator random(2026);
    QByteArray summary = "Site_License,MeterID,Upgrade_Date/Time,Operator\r\n";
    for (int i = 0; i < sites; ++i)
        if (!writeSite(data, i, random, summary))
            return std::fprintf(stderr, "cannot write the generated sites\n"), 1;
    QFile log(data + QStringLiteral("/SummaryLog.csv"));
    if (!log.open(QIODevice::WriteOnly) || log.write(summary) != summary.size())
        return 1;
    log.close();

    QString error;
    const QString sqliteAddress = folder.filePath(QStringLiteral("Archive.sqlite"));
    std::unique_ptr<Archive> sqlite = Archive::open(*ArchiveAddress::parse(sqliteAddress), &error);
    if (!sqlite)
        return std::fprintf(stderr, "%s\n", qPrintable(error)), 1;
    const std::optional<EngineFigures> lite = run(*sqlite, sqliteAddress, data, sites);
    sqlite.reset();

    PostgresServer server;
    if (!server.start(QStringLiteral("q7"), PostgresServer::Sync::Durable))
        return std::fprintf(stderr, "cannot start PostgreSQL: %s\n", qPrintable(server.error())), 1;
    std::unique_ptr<Archive> postgres = Archive::open(*ArchiveAddress::parse(server.address()), &error);
    if (!postgres || !postgres->init())
        return std::fprintf(stderr, "%s\n", qPrintable(postgres ? postgres->lastError() : error)), 1;
    const std::optional<EngineFigures> pg = run(*postgres, server.address(), data, sites);
    postgres.reset();
    if (!lite || !pg)
        return 1;
    printBenchLine(
        "P8",
        QStringLiteral("archive of %1 generated sites (16 files, 170 kB each): push into ").arg(sites) +
            describe("PostgreSQL", *pg, sites) + QStringLiteral("; into ") + describe("SQLite", *lite, sites),
        QStringLiteral(">= 20 sites/s into PostgreSQL, list < 300 ms at 2,000 sites, growth no worse than "
                       "linear"));
    return 0;
}
