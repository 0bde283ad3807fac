/*
 * Turns a fleet report into a paged landscape A4 document. It has a two-line title band, then one
 * section per table. Each section's heading band holds the table title and column names, and its
 * row band holds "[T<t>.<c>]" placeholder cells. The band engine prints the row band once per
 * table row, using the row count set for that table's data source. It asks the variable resolver
 * to fill each placeholder from the row it is currently printing, which ties the resolver to both
 * the tables list and the BandReport.
 */
#include "tools/q7ctl/FleetReportDocument.h"

#include "archive/FleetReport.h"
#include "reportengine/BandReport.h"
#include "reportengine/WinAnsi.h"

#include <algorithm>

namespace {

constexpr double kRowPt = 9.75;
constexpr double kRowMm = 5;
constexpr double kMinColumnMm = 20;
const QColor kHeadingGrey(204, 204, 204);

Cell textCell(QRectF rect, QString text, bool bold = false, double sizePt = kRowPt)
{
    return framedTextCell(rect, std::move(text), bold, sizePt);
}

double textMm(const QString& text, bool bold)
{
    // Points become millimetres at 72 pt and 25.4 mm per inch, so a text 36 pt wide takes 12.7 mm.
    return WinAnsi::textWidthPt(WinAnsi::encode(text), bold, kRowPt) * 25.4 / 72;
}

// Each column as wide as its widest text; a table wider than the page gives up the excess from
// its widest column, whose texts are then cut at the cell's edge.
QList<double> columnWidths(const FleetTable& table, double bandWidth)
{
    QList<double> widths;
    for (qsizetype c = 0; c < table.columns.size(); ++c) {
        double widest = textMm(table.columns.at(c), true);
        for (const QStringList& row : table.rows)
            widest = std::max(widest, textMm(row.value(c), false));
        // Text padding on both sides plus 1 mm, so the widest text fits inside the cell's frame.
        widths.append(widest + 2 * PageItem::kTextPaddingMm + 1);
    }
    double total = 0;
    for (double w : widths)
        total += w;
    // Only the widest column shrinks, and never below kMinColumnMm. With widths 30, 80 and 200 on
    // a 267 mm band, the 43 mm excess makes the last column 157 mm. With widths 250 and 50 on a
    // 267 mm band, the widest only reaches 217 mm. A 20 mm floor can leave the table still wider
    // than the band.
    if (total > bandWidth && !widths.isEmpty()) {
        const auto widest = std::max_element(widths.begin(), widths.end());
        *widest = std::max(kMinColumnMm, *widest - (total - bandWidth));
    }
    return widths;
}

QString sourceName(qsizetype table)
{
    // Table index 2 gives "T2": the data-source name and the placeholder prefix.
    return QStringLiteral("T%1").arg(table);
}

} // namespace

PagedDocument fleetReportDocument(const FleetReport& report, const QString& archiveShown,
                                  const QDateTime& now, const QLocale& locale)
{
    const QList<FleetTable> tables = report.tables();
    BandReport bands;
    PageSetup setup;
    setup.sizeMm = QSizeF(297, 210);
    bands.setPageSetup(setup);
    // Page width less a margin on each side; every band, title and column lays out within this.
    const double bandWidth = setup.sizeMm.width() - 2 * setup.marginMm;

    Band title;
    title.height = 18;
    title.cells = {textCell(QRectF(0, 0, bandWidth, 7), QStringLiteral("Q7 Fleet Report"), true, 14),
                   textCell(QRectF(0, 8, bandWidth, 5), QStringLiteral("Archive %1: %2 sites, %3 upgrades")
                                                            .arg(archiveShown)
                                                            .arg(report.sites().size())
                                                            .arg(report.upgrades()))};
    // Both title cells are set to frame 0, unlike the table cells that framedTextCell gives a
    // frame.
    title.cells[0].frame = title.cells[1].frame = 0;
    bands.setTitleBand(title);

    for (qsizetype t = 0; t < tables.size(); ++t) {
        const FleetTable& table = tables.at(t);
        const QList<double> widths = columnWidths(table, bandWidth);
        Section section;
        section.name = table.title;
        section.dataSource = sourceName(t);
        Cell heading = textCell(QRectF(0, 0, bandWidth, kRowMm), table.title, true);
        heading.fill = kHeadingGrey;
        section.heading.cells = {heading};
        double x = 0;
        for (qsizetype c = 0; c < table.columns.size(); ++c) {
            section.heading.cells.append(
                textCell(QRectF(x, kRowMm + 1, widths.at(c), kRowMm), table.columns.at(c), true));
            section.row.cells.append(textCell(QRectF(x, 0, widths.at(c), kRowMm),
                                              QStringLiteral("[%1.%2]").arg(sourceName(t)).arg(c)));
            x += widths.at(c);
        }
        section.heading.height = 2 * kRowMm + 1;
        // Column names belong above the rows they name, on every page.
        section.heading.keptWithRows = true;
        section.heading.repeatedOnContinuation = true;
        section.row.height = kRowMm;
        section.spacer.height = 6;
        bands.addSection(section);
        // The engine prints this section's row band this many times, counting rows by the "T<t>"
        // source.
        bands.setRowCount(sourceName(t), int(table.rows.size()));
    }

    bands.setPageFooter(timeDatePageFooter(bandWidth, kRowPt));

    // "[T<table>.<column>]" is the column's text in the row being printed.
    bands.setVariableResolver([&bands, &tables](const QString& name) -> std::optional<QString> {
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        bool tableOk = false;
        bool columnOk = false;
        // For "T1.3", dot is 2, mid(1, 1) gives "1" and mid(3) gives "3".
        const int t = name.mid(1, dot - 1).toInt(&tableOk);
        const int c = name.mid(dot + 1).toInt(&columnOk);
        // Names not of the form T<table>.<column> with a known table are not answered by this
        // resolver.
        if (!name.startsWith(QLatin1Char('T')) || dot < 0 || !tableOk || !columnOk || t < 0 ||
            t >= tables.size())
            return std::nullopt;
        const FleetTable& table = tables.at(t);
        const int row = bands.currentRow(sourceName(t));
        // A row outside the table prints as empty text rather than leaving the name unresolved.
        if (row < 0 || row >= table.rows.size())
            return QString();
        // value(c) yields an empty string for a column past the row's end.
        return table.rows.at(row).value(c);
    });
    return bands.prepare(now, locale,
                         DocumentInfo{QStringLiteral("Q7 Fleet Report"), QString(),
                                      QStringLiteral("Q7 Upgrade Utility"), now});
}
