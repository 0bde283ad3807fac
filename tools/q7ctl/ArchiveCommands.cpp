// q7ctl archive: the site folders of a data folder kept in the site archive, and the archive
// read back: one site fetched as it was, the sites listed, the fleet report written.

#include "tools/q7ctl/ArchiveCommands.h"

#include "archive/Archive.h"
#include "archive/FleetReport.h"
#include "platform/WholeFile.h"
#include "records/SiteFiles.h"
#include "reportengine/PdfWriter.h"
#include "tools/q7ctl/FleetReportDocument.h"
#include "workbench/SettingsFile.h"
#include "workbench/SiteSelection.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

using q7ctl::Args;
using q7ctl::fail;
using q7ctl::Io;

// These usage lines serve both the error messages here and the rows archiveCommands returns for
// the help table, so editing one changes both.
const QString kInitUsage = QStringLiteral("init --to URL");
const QString kPushUsage = QStringLiteral("push --data DIR [--licence TEXT] [--to URL] [--operator NAME]");
const QString kListUsage = QStringLiteral("list [--to URL] [--data DIR]");
const QString kFetchUsage =
    QStringLiteral("fetch --licence TEXT --out DIR [--at YYYY-MM-DDTHH:MM:SS] [--to URL] [--data DIR]");
const QString kReportUsage = QStringLiteral("report --out FILE.pdf|FILE.csv [--to URL] [--data DIR]");

// Returns fail's status with q7ctl::Usage, so a caller can return it as it is.
int usage(Io& io, const QString& line)
{
    return fail(io, QStringLiteral("usage: q7ctl archive ") + line, q7ctl::Usage);
}

// The archive a command works on, or why there is none (a usage error).
struct Target
{
    // Set when an archive was found, with error left empty; when unset, error says why and callers
    // report it with q7ctl::Usage.
    std::optional<ArchiveAddress> address;
    QString error;
};

// --to, else the archive the program's settings name (read by the same code the program reads
// them with, so the bench and the window push to one place), else the one beside the data folder.
Target target(const std::optional<QString>& to, const std::optional<QString>& data)
{
    // A --to that does not parse is reported as it is: the settings and the data folder are not
    // tried in its place.
    QString error;
    if (to) {
        if (auto address = ArchiveAddress::parse(*to, &error))
            return {address, {}};
        return {std::nullopt, error};
    }
    // A settings address that is blank after trimming counts as none, but one that fails to parse
    // ends the search with an error naming the settings file instead of falling back to the data
    // folder.
    const SettingsFile settings(SettingsFile::defaultPath());
    if (const QString configured = settings.archiveAddress(); !configured.trimmed().isEmpty()) {
        if (auto address = ArchiveAddress::parse(configured, &error))
            return {address, {}};
        return {std::nullopt, QStringLiteral("the settings file %1 names no usable archive: %2")
                                  .arg(QDir::toNativeSeparators(settings.path()), error)};
    }
    // An empty --data value counts as no --data.
    if (data && !data->isEmpty())
        return {ArchiveAddress::besideDataFolder(*data), {}};
    return {std::nullopt,
            QStringLiteral("no archive: give --to URL or --data DIR, or set one in the settings "
                           "file %1 (section Archive, key Address)")
                .arg(QDir::toNativeSeparators(settings.path()))};
}

// The technician named in the program's settings, else whoever is logged in.
QString defaultOperator()
{
    // A name that is only whitespace counts as unset.
    const QString configured = SettingsFile(SettingsFile::defaultPath()).load().operatorName.trimmed();
    if (!configured.isEmpty())
        return configured;
    // The variables are tried in this order, and the first non-empty one wins.
    for (const char* variable : {"USER", "USERNAME", "LOGNAME"})
        if (const QString name = qEnvironmentVariable(variable); !name.isEmpty())
            return name;
    // A service or a container may set none of them; every version must still say who sent it.
    const QString home = QDir::home().dirName();
    return home.isEmpty() ? QStringLiteral("unknown") : home;
}

QString plural(int count, const char* one, const char* many)
{
    // For example, plural(1, "new file", "new files") gives "1 new file", while 0 and 3 give "0
    // new files" and "3 new files".
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

int init(Args& args, Io& io)
{
    const auto to = args.option(QStringLiteral("--to"));
    if (const auto unknown = args.unknownOption())
        return fail(io, "unknown option " + *unknown, q7ctl::Usage);
    // init needs --to: unlike the other actions it never takes the archive from the settings or
    // the data folder.
    if (!to || !args.positional().isEmpty())
        return usage(io, kInitUsage);
    QString error;
    const auto address = ArchiveAddress::parse(*to, &error);
    if (!address)
        return fail(io, error, q7ctl::Usage);
    // A parse failure is a usage error, but an archive that cannot be opened or set up is reported
    // without q7ctl::Usage.
    const auto archive = Archive::open(*address, &error);
    if (!archive)
        return fail(io, error);
    if (!archive->init())
        return fail(io, archive->lastError());
    io.out << "archive " << address->shown() << " is ready" << Qt::endl;
    // Only a Postgres archive gets the role hint; any other engine prints just the ready line.
    if (address->engine == ArchiveAddress::Engine::Postgres)
        io.out << "technicians push as members of the role \"" << Archive::technicianRole()
               << "\", which may read and add but never change or delete; give a technician's login "
                  "the role with:\n  CREATE ROLE name LOGIN IN ROLE "
               << Archive::technicianRole() << ";" << Qt::endl;
    return q7ctl::Ok;
}

int push(Args& args, Io& io)
{
    const auto data = args.option(QStringLiteral("--data"));
    const auto licence = args.option(QStringLiteral("--licence"));
    const auto to = args.option(QStringLiteral("--to"));
    const auto operatorName = args.option(QStringLiteral("--operator"));
    if (const auto unknown = args.unknownOption())
        return fail(io, "unknown option " + *unknown, q7ctl::Usage);
    // --data is required and must not be empty. --licence may be left out, which pushes every
    // site, but it may not be given empty.
    if (!data || data->isEmpty() || !args.positional().isEmpty() || (licence && licence->isEmpty()))
        return usage(io, kPushUsage);
    // target gets --data as well, so with no --to and no configured address the archive is the one
    // beside this data folder.
    const Target where = target(to, data);
    if (!where.address)
        return fail(io, where.error, q7ctl::Usage);

    // The path is made absolute, so pushSite and the summary log get the same full path whatever
    // form DIR was typed in.
    const QString root = QFileInfo(*data).absoluteFilePath();
    if (!QFileInfo(root).isDir())
        return fail(io,
                    QStringLiteral("the data folder %1 does not exist").arg(QDir::toNativeSeparators(root)));
    QStringList sites;
    if (licence) {
        // A licence names a folder of the data folder, never one beside or above it.
        if (licence->contains(QLatin1Char('/')) || licence->contains(QLatin1Char('\\')) ||
            *licence == QLatin1String(".") || *licence == QLatin1String(".."))
            return fail(io, QStringLiteral("\"%1\" is not a site licence").arg(*licence), q7ctl::Usage);
        // As the program finds a site's folder: a licence typed in another letter case is the
        // same site.
        const QString name = siteFolderName(root, *licence);
        // siteFolderName gives a name even when no such folder exists, so the folder's existence
        // is checked here.
        if (!QFileInfo(QDir(root).filePath(name)).isDir())
            return fail(io, QStringLiteral("the data folder %1 holds no site \"%2\"")
                                .arg(QDir::toNativeSeparators(root), *licence));
        sites << name;
    } else {
        // With no --licence, every folder siteFolders finds is pushed. An empty data folder pushes
        // nothing and returns q7ctl::Ok.
        sites = siteFolders(root);
    }

    QString error;
    const auto archive = Archive::open(*where.address, &error);
    // If the archive cannot be opened, the command stops before any site is sent.
    if (!archive)
        return fail(io,
                    error + QStringLiteral("; nothing was sent, nothing is lost: the next push sends it"));
    // A --operator that is blank after trimming falls back to defaultOperator.
    const ArchivedBy by = ArchivedBy::thisPc(
        operatorName && !operatorName->trimmed().isEmpty() ? *operatorName : defaultOperator());
    // Every site's push is given the same summary log, the one at the data folder's root.
    const QString summaryLog = QDir(root).filePath(QString::fromLatin1(SiteFiles::kSummaryLog));
    // Set to fail's status on each failed site, so a single failure makes the whole run fail even
    // though later sites are still sent.
    int status = q7ctl::Ok;
    for (const QString& site : sites) {
        const auto pushed = archive->pushSite(QDir(root).filePath(site), site, summaryLog, by);
        if (!pushed) {
            // One site's failure leaves the others to go: each is its own transaction.
            status = fail(io, archive->lastError() +
                                  QStringLiteral("; site %1 is sent by the next push").arg(site));
            continue;
        }
        // Prints one line per site, for example "AB12: 2 new files, 5 unchanged, 1 new summary
        // line".
        io.out << pushed->licence << ": " << plural(pushed->newFiles, "new file", "new files") << ", "
               << pushed->unchangedFiles << " unchanged, "
               << plural(pushed->newSummaryLines, "new summary line", "new summary lines") << Qt::endl;
    }
    return status;
}

// The archive a reading command names, opened; nullptr after saying why.
std::unique_ptr<Archive> openForReading(Args& args, Io& io, const QString& usageLine, int& status)
{
    const auto to = args.option(QStringLiteral("--to"));
    const auto data = args.option(QStringLiteral("--data"));
    // status stays q7ctl::Usage until an archive is named, then q7ctl::Failed, and becomes
    // q7ctl::Ok only on the path that returns an archive; callers return it whenever they get
    // nullptr.
    status = q7ctl::Usage;
    if (const auto unknown = args.unknownOption()) {
        fail(io, "unknown option " + *unknown, q7ctl::Usage);
        return nullptr;
    }
    if (!args.positional().isEmpty()) {
        usage(io, usageLine);
        return nullptr;
    }
    const Target where = target(to, data);
    if (!where.address) {
        fail(io, where.error, q7ctl::Usage);
        return nullptr;
    }
    status = q7ctl::Failed;
    // Reading never makes an archive: a mistyped path is an error, not an empty fleet.
    if (where.address->engine == ArchiveAddress::Engine::Sqlite && !QFileInfo::exists(where.address->path)) {
        fail(io, QStringLiteral("there is no archive %1").arg(where.address->shown()));
        return nullptr;
    }
    QString error;
    auto archive = Archive::open(*where.address, &error);
    if (!archive) {
        fail(io, error);
        return nullptr;
    }
    status = q7ctl::Ok;
    return archive;
}

int list(Args& args, Io& io)
{
    // openForReading overwrites this before it is read.
    int status = q7ctl::Ok;
    const auto archive = openForReading(args, io, kListUsage, status);
    if (!archive)
        return status;
    const auto sites = archive->sites();
    if (!sites)
        return fail(io, archive->lastError());

    // The header row comes from siteColumns. Empty cells become "-", so no column of a line is
    // blank and splitting a line on spaces keeps every column in place.
    QList<QStringList> rows{FleetReport::siteColumns()};
    for (const ArchivedSite& site : *sites) {
        QStringList row = FleetReport::siteRow(site);
        for (QString& cell : row)
            if (cell.isEmpty())
                cell = QStringLiteral("-");
        rows.append(row);
    }
    // Each column's width is its longest cell. Every cell but the last is padded to that width
    // plus 2: a header "Licence" (7) over a cell "AB12" pads both to 9 characters.
    QList<qsizetype> widths(rows.first().size(), 0);
    for (const QStringList& row : rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], row.at(c).size());
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row.at(c).leftJustified(widths.at(c) + 2) : row.at(c);
        io.out << line << '\n';
    }
    // The lines end in '\n' and not Qt::endl, so the stream is flushed once here.
    io.out.flush();
    return q7ctl::Ok;
}

int fetch(Args& args, Io& io)
{
    const auto licence = args.option(QStringLiteral("--licence"));
    const auto out = args.option(QStringLiteral("--out"));
    const auto atText = args.option(QStringLiteral("--at"));
    // unknownOption is asked here only when a required option is missing; otherwise openForReading
    // asks it after taking --to and --data.
    if (!licence || licence->isEmpty() || !out || out->isEmpty()) {
        if (const auto unknown = args.unknownOption())
            return fail(io, "unknown option " + *unknown, q7ctl::Usage);
        return usage(io, kFetchUsage);
    }
    std::optional<QDateTime> at;
    if (atText) {
        // The PC's own clock: what a technician reads off a push's time on this PC.
        at = QDateTime::fromString(*atText, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!at->isValid())
            return fail(io, QStringLiteral("--at \"%1\" is not a time YYYY-MM-DDTHH:MM:SS").arg(*atText),
                        q7ctl::Usage);
    }
    int status = q7ctl::Ok;
    const auto archive = openForReading(args, io, kFetchUsage, status);
    if (!archive)
        return status;
    // The printed folder is this absolute path, whatever form --out was given in.
    const QString folder = QFileInfo(*out).absoluteFilePath();
    if (!archive->fetch(*licence, folder, at))
        return fail(io, archive->lastError());
    io.out << QDir::toNativeSeparators(folder) << Qt::endl;
    return q7ctl::Ok;
}

int report(Args& args, Io& io)
{
    const auto out = args.option(QStringLiteral("--out"));
    if (!out || out->isEmpty()) {
        if (const auto unknown = args.unknownOption())
            return fail(io, "unknown option " + *unknown, q7ctl::Usage);
        return usage(io, kReportUsage);
    }
    // The suffix is lower-cased, so FILE.PDF is accepted. It is checked before the archive is
    // opened, so a bad name never touches the archive.
    const QString suffix = QFileInfo(*out).suffix().toLower();
    if (suffix != u"pdf" && suffix != u"csv")
        return fail(io, QStringLiteral("the report is written as FILE.pdf or FILE.csv, not \"%1\"").arg(*out),
                    q7ctl::Usage);
    int status = q7ctl::Ok;
    const auto archive = openForReading(args, io, kReportUsage, status);
    if (!archive)
        return status;
    // Not const, because the list is moved into the FleetReport below.
    auto sites = archive->sites();
    if (!sites)
        return fail(io, archive->lastError());
    const auto lines = archive->summaryLines();
    if (!lines)
        return fail(io, archive->lastError());

    const FleetReport fleet(std::move(*sites), *lines);
    const QString path = QFileInfo(*out).absoluteFilePath();
    if (suffix == u"csv") {
        const WholeFileResult written = writeWholeFile(path, fleet.toCsv());
        if (!written.ok)
            return fail(
                io, QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), written.error));
    } else {
        const PdfWriter::Result written = PdfWriter::writeFile(
            fleetReportDocument(fleet, archive->address().shown(), QDateTime::currentDateTime()), path);
        if (!written.ok)
            return fail(
                io, QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), written.error));
    }
    io.out << QDir::toNativeSeparators(path) << Qt::endl;
    return q7ctl::Ok;
}

// "archive" is one command whose first word picks what it does.
int archive(Args& args, Io& io)
{
    static const struct
    {
        const char* name;
        int (*run)(Args&, Io&);
    } kSub[] = {{"init", &init}, {"push", &push}, {"list", &list}, {"fetch", &fetch}, {"report", &report}};
    // The action is the first word that is not an option's value, as q7ctl finds its command.
    QStringList words = args.positional();
    // Every leading "--" word is taken to carry a value, so two words are skipped each time. "--to
    // URL push --data D" finds "push" at 2, while "--to" alone skips past the end and gets the
    // usage line.
    qsizetype at = 0;
    while (at < words.size() && words.at(at).startsWith(QLatin1String("--")))
        at += 2;
    if (at < words.size()) {
        for (const auto& sub : kSub) {
            if (words.at(at) != QLatin1String(sub.name))
                continue;
            // Only the action word is removed: any options that stood before it stay in the words
            // the action parses.
            words.removeAt(at);
            Args subArgs(words);
            return sub.run(subArgs, io);
        }
    }
    // Reached when no action word is found or when the word names none of the five actions.
    return fail(io, QStringLiteral("usage: q7ctl archive init|push|list|fetch|report ..."), q7ctl::Usage);
}

} // namespace

// CommandLine's dispatch runs the first row whose name matches, and all five rows point to
// archive, so the action word alone decides what runs.
std::vector<q7ctl::Command> q7ctl::archiveCommands()
{
    // One row per action under the one name, so the help's table and the shell's completion
    // show each action's own arguments.
    return {
        {QStringLiteral("archive"), kInitUsage, &archive},
        {QStringLiteral("archive"), kPushUsage, &archive},
        {QStringLiteral("archive"), kListUsage, &archive},
        {QStringLiteral("archive"), kFetchUsage, &archive},
        {QStringLiteral("archive"), kReportUsage, &archive},
    };
}
