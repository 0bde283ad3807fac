/*
 * Computes the fleet report once from the archive's sites and summary lines and renders it as
 * tables and as CSV. The constructor counts each summary line as one upgrade and tallies it by
 * upgrade month and by operator; tables derives the site, month, operator and attention tables,
 * and toCsv writes them through csvLine and csvField.
 */
#include "archive/FleetReport.h"

#include "records/SummaryColumns.h"

#include <QMap>

#include <algorithm>

namespace {

QByteArray csvField(const QString& text)
{
    // Example: "=SUM(A1)" becomes '=SUM(A1), "Lee, J" is wrapped in quotes, and since the
    // apostrophe goes in before quoting, "-a,b" becomes "'-a,b" in quotes.
    QByteArray bytes = text.toUtf8();
    // An operator's name or a licence is typed by someone: a spreadsheet would run one that
    // starts like a formula, so it is kept as text.
    if (!bytes.isEmpty() && QByteArray("=+-@\t\r").contains(bytes.front()))
        bytes.prepend('\'');
    // A spreadsheet splits at commas and line ends and ends a quoted field at a quote.
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

QByteArray csvLine(const QStringList& fields)
{
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += csvField(fields.at(i));
    }
    return line + "\r\n";
}

// QMap iterates in key order, so the list comes out sorted by key; "yyyy-MM" months therefore run
// oldest first.
QList<QPair<QString, int>> counted(const QMap<QString, int>& counts)
{
    QList<QPair<QString, int>> list;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        list.append({it.key(), it.value()});
    return list;
}

} // namespace

// m_upgrades counts summary lines, not sites: each archived line is one upgrade.
FleetReport::FleetReport(QList<ArchivedSite> sites, const QList<ArchivedSummaryLine>& lines)
    : m_sites(std::move(sites)), m_upgrades(int(lines.size()))
{
    QMap<QString, int> perMonth;
    // Operators are counted under one spelling whatever the letter case each PC typed, and
    // shown as first seen.
    QMap<QString, int> perOperator;
    QMap<QString, QString> operatorShown;
    for (const ArchivedSummaryLine& line : lines) {
        const QString month = line.upgradeAt.isValid() ? line.upgradeAt.toString(QStringLiteral("yyyy-MM"))
                                                       : QStringLiteral("unknown");
        ++perMonth[month];
        // fields.value gives an empty text when a line has too few fields, so such a line counts
        // under "(no name)" too.
        QString name = line.fields.value(SummaryColumns::kOperator).trimmed();
        if (name.isEmpty())
            name = QStringLiteral("(no name)");
        // Example: "Ann" then "ann " gives key "ann" with 2 upgrades, shown as "Ann"; the operator
        // table is ordered by this lower-case key.
        const QString key = name.toLower();
        ++perOperator[key];
        if (!operatorShown.contains(key))
            operatorShown.insert(key, name);
    }
    // "unknown" sorts after the digits of every real month.
    m_perMonth = counted(perMonth);
    for (auto it = perOperator.cbegin(); it != perOperator.cend(); ++it)
        m_perOperator.append({operatorShown.value(it.key()), it.value()});
}

QStringList FleetReport::siteColumns()
{
    // Eight names in the same order as siteRow's eight texts; changing one without the other
    // shifts every column.
    return {QStringLiteral("Licence"),  QStringLiteral("Last upgrade"), QStringLiteral("Operator"),
            QStringLiteral("Meter ID"), QStringLiteral("Completed"),    QStringLiteral("Files"),
            QStringLiteral("Versions"), QStringLiteral("Read-back")};
}

QStringList FleetReport::siteRow(const ArchivedSite& site)
{
    return {site.licence,
            site.lastUpgrade,
            site.operatorName,
            site.meterId,
            site.completed ? QStringLiteral("yes") : QStringLiteral("no"),
            QString::number(site.files),
            QString::number(site.versions),
            site.verdict};
}

bool FleetReport::needsAttention(const ArchivedSite& site)
{
    // Any verdict but exactly "Read-back: identical" counts, an empty one included.
    return !site.completed || site.verdict != identicalVerdict();
}

QList<FleetTable> FleetReport::tables() const
{
    // The attention table is filled in the same pass as the site table, in m_sites order, but
    // shows "none recorded" for an empty verdict where the site table leaves it blank.
    FleetTable sites{QStringLiteral("Sites"), siteColumns(), {}};
    FleetTable attention{QStringLiteral("Sites to look at"),
                         {QStringLiteral("Licence"), QStringLiteral("Last upgrade"),
                          QStringLiteral("Operator"), QStringLiteral("Completed"),
                          QStringLiteral("Read-back")},
                         {}};
    for (const ArchivedSite& site : m_sites) {
        sites.rows.append(siteRow(site));
        if (needsAttention(site))
            attention.rows.append({site.licence, site.lastUpgrade, site.operatorName,
                                   site.completed ? QStringLiteral("yes") : QStringLiteral("no"),
                                   site.verdict.isEmpty() ? QStringLiteral("none recorded") : site.verdict});
    }
    FleetTable months{
        QStringLiteral("Upgrades per month"), {QStringLiteral("Month"), QStringLiteral("Upgrades")}, {}};
    for (const auto& [month, count] : m_perMonth)
        months.rows.append({month, QString::number(count)});
    FleetTable operators{QStringLiteral("Upgrades per operator"),
                         {QStringLiteral("Operator"), QStringLiteral("Upgrades")},
                         {}};
    for (const auto& [name, count] : m_perOperator)
        operators.rows.append({name, QString::number(count)});
    // This order, not the order of building, is the order toCsv writes the tables.
    return {sites, months, operators, attention};
}

QByteArray FleetReport::toCsv() const
{
    QByteArray csv;
    const QList<FleetTable> all = tables();
    for (qsizetype i = 0; i < all.size(); ++i) {
        // This CR LF, on top of the previous row's own, leaves one empty line between tables.
        if (i > 0)
            csv += "\r\n";
        csv += csvLine({all.at(i).title});
        csv += csvLine(all.at(i).columns);
        for (const QStringList& row : all.at(i).rows)
            csv += csvLine(row);
    }
    return csv;
}
