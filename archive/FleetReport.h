#pragma once

#include "archive/Archive.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// One table of the fleet report: what a printed page and a spreadsheet both show under the
// same title and column names.
struct FleetTable
{
    QString title;
    QStringList columns;
    QList<QStringList> rows; // each as many texts as columns
};

// The fleet at a glance, computed once from what the archive holds so that the printed report,
// the spreadsheet and `archive list` cannot tell different stories: every site, the upgrades
// per month and per operator, and the sites someone should look at again.
class FleetReport
{
public:
    // The verdict a restore record gives when every field read back as it was sent.
    static QString identicalVerdict() { return QStringLiteral("Read-back: identical"); }

    FleetReport(QList<ArchivedSite> sites, const QList<ArchivedSummaryLine>& lines);

    // The columns of a site's row and the row itself, as `archive list` prints them too.
    static QStringList siteColumns();
    static QStringList siteRow(const ArchivedSite& site);
    // A site whose upgrade did not complete, or whose read-back was not identical (or never
    // happened): its board may not hold what the old one did.
    static bool needsAttention(const ArchivedSite& site);

    const QList<ArchivedSite>& sites() const { return m_sites; }
    int upgrades() const { return m_upgrades; }

    // "Sites", "Upgrades per month" (oldest first, "yyyy-MM" of the upgrade in the PC's time),
    // "Upgrades per operator" (by name), "Sites to look at".
    QList<FleetTable> tables() const;

    // The tables one under another, each its title, its column names and its rows, with an
    // empty line between tables; UTF-8, CR LF, fields quoted where a spreadsheet needs it.
    QByteArray toCsv() const;

private:
    QList<ArchivedSite> m_sites;
    QList<QPair<QString, int>> m_perMonth;
    QList<QPair<QString, int>> m_perOperator;
    int m_upgrades = 0;
};
