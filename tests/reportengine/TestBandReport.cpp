/*
 * Tests BandReport's pagination and variable expansion by preparing a PagedDocument and reading
 * back the texts on each page. makeReport gives a small page with a footer, section builds
 * sections with 10 mm headings and rows, and pages installs a resolver that turns each data source
 * into "name:row" before prepare, then drops the footer texts. The data-driven pagination cases
 * vary the section flags and row counts and expect the joined texts of each page. The other tests
 * cover a hidden heading, the title band and footer, single-pass variable expansion and the
 * locale's month names.
 */
#include "reportengine/BandReport.h"

#include <QTest>

// Pagination checked on the laid-out pages: which texts land on which page, in what order.
class TestBandReport : public QObject
{
    Q_OBJECT

private:
    // A5-sized body so a few rows fill a page: 100 mm high, 10 mm margins, 10 mm footer,
    // so 70 mm for bands.
    static BandReport makeReport()
    {
        BandReport report;
        report.setPageSetup(PageSetup{QSizeF(100, 100), 10});
        Band footer;
        footer.height = 10;
        footer.cells = {cell("Page [Page#] [Date] [Time]")};
        report.setPageFooter(footer);
        return report;
    }

    static Cell cell(const QString& text)
    {
        Cell c;
        // Every cell is 80 by 5 mm at its band's origin; only the texts are compared, not their
        // positions.
        c.rect = QRectF(0, 0, 80, 5);
        c.text = text;
        return c;
    }

    // A section "name" whose heading is 10 mm, rows 10 mm, spacer 5 mm; rows print "name:n".
    static Section section(const QString& name, bool kept, bool newPage, bool repeated)
    {
        Section s;
        s.name = name;
        s.dataSource = name;
        s.heading.height = 10;
        s.heading.cells = {cell(name)};
        s.heading.keptWithRows = kept;
        s.heading.startsNewPage = newPage;
        s.heading.repeatedOnContinuation = repeated;
        s.row.height = 10;
        // The row text "[A]" is a variable that the resolver in pages expands once per row.
        s.row.cells = {cell('[' + name + ']')};
        s.spacer.height = 5;
        return s;
    }

    // The texts of every page, the footer left out, joined with "|".
    static QStringList pages(BandReport& report)
    {
        // The resolver captures the report by reference, so it reads rowCount and currentRow at
        // prepare time; on the third row of A, "[A]" becomes "A:2".
        report.setVariableResolver([&report](const QString& name) -> std::optional<QString> {
            if (report.rowCount(name) == 0)
                return std::nullopt;
            return name + ':' + QString::number(report.currentRow(name));
        });
        const PagedDocument doc =
            report.prepare(QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9)), QLocale::c(), DocumentInfo{});
        QStringList result;
        for (int p = 0; p < doc.pageCount(); ++p) {
            QStringList texts = doc.pageTexts(p);
            // The footer is dropped by its "Page " prefix, since the date and time follow the page
            // number in its single cell.
            texts.removeIf([](const QString& t) { return t.startsWith("Page "); });
            result << texts.join('|');
        }
        return result;
    }

private slots:
    void pagination_data()
    {
        QTest::addColumn<QList<Section>>("sections");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QStringList>("expected");

        // 70 mm holds the heading (10) and six rows (60), A:0 to A:5; the last two rows go to page
        // 2 without a heading.
        QTest::addRow("rows run on without the heading")
            << QList{section("A", false, false, false)} << QList{8}
            << QStringList{"A|A:0|A:1|A:2|A:3|A:4|A:5", "A:6|A:7"};
        // With the heading repeated, each page holds it plus six rows, so 13 rows split 6, 6 and
        // 1.
        QTest::addRow("heading repeated above continued rows")
            << QList{section("A", false, false, true)} << QList{13}
            << QStringList{"A|A:0|A:1|A:2|A:3|A:4|A:5", "A|A:6|A:7|A:8|A:9|A:10|A:11", "A|A:12"};
        // A takes 10 + 30 + 5 spacer = 45 mm; kept B needs 10 + 40 = 50 mm more, so it moves
        // whole.
        QTest::addRow("kept section moves whole to a fresh page")
            << QList{section("A", false, false, false), section("B", true, false, false)} << QList{3, 4}
            << QStringList{"A|A:0|A:1|A:2", "B|B:0|B:1|B:2|B:3"};
        // Not kept, B starts at 45 mm: its heading reaches 55 and B:0 reaches 65, and B:1 would
        // pass 70, so it moves on.
        QTest::addRow("section not kept starts below the previous one")
            << QList{section("A", false, false, false), section("B", false, false, false)} << QList{3, 4}
            << QStringList{"A|A:0|A:1|A:2|B|B:0", "B:1|B:2|B:3"};
        // Kept B needs 90 mm, more than a page, so it starts at 25 mm below A; B:3 would pass 70,
        // so it and the rest move to page 2 under the repeated heading.
        QTest::addRow("kept section longer than a page stays where it starts")
            << QList{section("A", false, false, false), section("B", true, false, true)} << QList{1, 8}
            << QStringList{"A|A:0|B|B:0|B:1|B:2", "B|B:3|B:4|B:5|B:6|B:7"};
        // A with its spacer fills 65 mm, so B starts page 2: heading, six rows, then two rows.
        QTest::addRow("kept heading never left alone at the foot of a page")
            << QList{section("A", false, false, false), section("B", true, false, false)} << QList{5, 8}
            << QStringList{"A|A:0|A:1|A:2|A:3|A:4", "B|B:0|B:1|B:2|B:3|B:4|B:5", "B:6|B:7"};
        // A new page is started for B, but not for A on a page that is still empty.
        QTest::addRow("new page for a section, not for an empty page")
            << QList{section("A", false, true, false), section("B", false, true, false)} << QList{1, 1}
            << QStringList{"A|A:0", "B|B:0"};
        // A has no rows but still shows its heading.
        QTest::addRow("empty section keeps its heading")
            << QList{section("A", false, false, false), section("B", false, false, false)} << QList{0, 1}
            << QStringList{"A|B|B:0"};
    }

    void pagination()
    {
        QFETCH(QList<Section>, sections);
        QFETCH(QList<int>, rows);
        QFETCH(QStringList, expected);
        BandReport report = makeReport();
        for (int i = 0; i < sections.size(); ++i) {
            report.addSection(sections.at(i));
            report.setRowCount(sections.at(i).dataSource, rows.at(i));
        }
        QCOMPARE(pages(report), expected);
    }

    // Hiding B's heading hides its rows as well; an unknown section name gives nullptr.
    void hiddenHeadingHidesItsSection()
    {
        BandReport report = makeReport();
        report.addSection(section("A", false, false, false));
        report.addSection(section("B", true, true, true));
        report.setRowCount("A", 1);
        report.setRowCount("B", 2);
        report.section("B")->heading.hidden = true;
        QCOMPARE(pages(report), QStringList{"A|A:0"});
        QCOMPARE(report.section("missing"), nullptr);
    }

    // The title (10 mm) is only on page 1, which holds it, the heading and five rows; page 2 holds
    // seven rows and page 3 the last one.
    void titleOnFirstPageAndFooterOnEvery()
    {
        BandReport report = makeReport();
        Band title;
        title.height = 10;
        title.cells = {cell("Title")};
        report.setTitleBand(title);
        report.addSection(section("A", false, false, false));
        report.setRowCount("A", 13);
        const PagedDocument doc =
            report.prepare(QDateTime(QDate(2026, 12, 8), QTime(14, 5, 9)), QLocale::c(), DocumentInfo{});
        QCOMPARE(doc.pageCount(), 3);
        for (int p = 0; p < doc.pageCount(); ++p) {
            const QStringList texts = doc.pageTexts(p);
            QCOMPARE(texts.count("Title"), p == 0 ? 1 : 0);
            QCOMPARE(texts.last(), QString("Page %1 December 08, 2026 14:05:09").arg(p + 1));
        }
        // The footer sits on the bottom margin.
        const PageItem& footer = doc.pages().at(1).items.last();
        // 80 = 100 mm page height minus the 10 mm bottom margin minus the 10 mm footer.
        QCOMPARE(footer.rect.top(), 80.0);
    }

    // Expansion is single-pass: X's value contains "[Y]", which stays as it is although Y
    // resolves; an unknown name gives nothing and an unclosed bracket is kept.
    void variablesExpandOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addRow("plain") << "no variables"
                               << "no variables";
        QTest::addRow("known") << "<[X]>"
                               << "<value [Y] of X>";
        QTest::addRow("unknown gives nothing") << "a[Nope]b"
                                               << "ab";
        QTest::addRow("unclosed bracket kept") << "a[X"
                                               << "a[X";
        QTest::addRow("two in a row") << "[X][X]"
                                      << "value [Y] of Xvalue [Y] of X";
        QTest::addRow("page number") << "Page [Page#]"
                                     << "Page 1";
        // Omega lies outside what WinAnsi can show, so it becomes "?".
        QTest::addRow("outside the standard fonts") << "\u03a9 [X]"
                                                    << "? value [Y] of X";
    }

    void variablesExpandOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        BandReport report;
        Band title;
        title.height = 5;
        title.cells = {cell(text)};
        report.setTitleBand(title);
        report.setVariableResolver([](const QString& name) -> std::optional<QString> {
            if (name == "X")
                return QStringLiteral("value [Y] of X");
            if (name == "Y")
                return QStringLiteral("WRONG");
            return std::nullopt;
        });
        const PagedDocument doc = report.prepare(QDateTime::currentDateTime(), QLocale::c(), DocumentInfo{});
        QCOMPARE(doc.pageTexts(0), QStringList{expected});
    }

    // The month name comes from the locale passed to prepare, not from the C locale.
    void dateUsesTheLocalesMonthName()
    {
        BandReport report;
        Band title;
        title.height = 5;
        title.cells = {cell("[Date] [Time]")};
        report.setTitleBand(title);
        const QDateTime at(QDate(2026, 3, 1), QTime(9, 7, 3));
        QCOMPARE(report.prepare(at, QLocale(QLocale::German), DocumentInfo{}).pageTexts(0),
                 QStringList{"M\u00e4rz 01, 2026 09:07:03"});
    }
};

QTEST_GUILESS_MAIN(TestBandReport)
#include "TestBandReport.moc"
