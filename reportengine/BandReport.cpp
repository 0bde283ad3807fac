/*
 * Lays out a banded report as pages of positioned items. prepare formats the date and time once,
 * then walks the optional title and each visible section, placing the section's heading, one row
 * band per source row and a spacer through Layout. Layout tracks the vertical offset on the
 * current page and opens a new page when a band does not fit. Footers are added to every page
 * last, once the page count is known. Cell text is expanded for bracketed fields and passed
 * through WinAnsi::representable as it is placed. Sources are named row counts whose current index
 * is set before each row band is placed.
 */
#include "reportengine/BandReport.h"

#include "reportengine/WinAnsi.h"

// Places bands one under another and opens pages as they fill up.
class BandReport::Layout
{
public:
    explicit Layout(BandReport& report) : m_report(report)
    {
        const PageSetup& setup = report.m_setup;
        const double footer = report.m_footer ? report.m_footer->height : 0;
        // Body height is the page height less the top and bottom margins and the footer: a 297 mm
        // page with 10 mm margins and a 6 mm footer gives 271.
        m_bodyHeight = setup.sizeMm.height() - 2 * setup.marginMm - footer;
    }

    // A y offset of 0 means nothing has been placed on the current page yet.
    bool pageEmpty() const { return m_y == 0; }
    double room() const { return m_bodyHeight - m_y; }
    double bodyHeight() const { return m_bodyHeight; }

    void newPage()
    {
        m_pages.append(Page{});
        m_y = 0;
    }

    // A band goes onto the current page; one taller than a whole page still goes somewhere,
    // clipped, rather than opening pages for ever.
    void place(const Band& band)
    {
        // A page opens when none exists yet, or when the band does not fit and the page already
        // holds something; an oversized band on an empty page is placed anyway.
        if (m_pages.isEmpty() || (band.height > room() && !pageEmpty()))
            newPage();
        const double margin = m_report.m_setup.marginMm;
        // The page count doubles as the 1-based number of the current page, which [Page#] shows.
        addCells(band, margin, margin + m_y, int(m_pages.size()));
        m_y += band.height;
    }

    void placeFooters()
    {
        if (!m_report.m_footer)
            return;
        const PageSetup& setup = m_report.m_setup;
        // The footer sits just above the bottom margin: 297 − 10 − 6 puts its top at 281 mm.
        const double top = setup.sizeMm.height() - setup.marginMm - m_report.m_footer->height;
        for (int i = 0; i < m_pages.size(); ++i) {
            // Points addCells at page i instead of the last page.
            m_current = i;
            addCells(*m_report.m_footer, setup.marginMm, top, i + 1);
        }
    }

    QList<Page> takePages() { return std::move(m_pages); }

private:
    void addCells(const Band& band, double left, double top, int pageNumber)
    {
        // -1 means "current page", which during body layout is always the last one.
        Page& page = m_current >= 0 ? m_pages[m_current] : m_pages.last();
        for (const Cell& cell : band.cells) {
            PageItem item;
            item.rect = cell.rect.translated(left, top);
            item.fill = cell.fill;
            item.frame = cell.frame;
            item.style = cell.style;
            item.image = cell.image;
            item.text = WinAnsi::representable(m_report.expand(cell.text, pageNumber));
            page.items.append(std::move(item));
        }
    }

    BandReport& m_report;
    QList<Page> m_pages;
    double m_y = 0;
    double m_bodyHeight = 0;
    int m_current = -1;
};

Section* BandReport::section(const QString& name)
{
    for (Section& s : m_sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

BandReport::Source* BandReport::source(const QString& name)
{
    for (Source& s : m_sources)
        if (s.name == name)
            return &s;
    return nullptr;
}

const BandReport::Source* BandReport::source(const QString& name) const
{
    // The const lookup reuses the non-const search, so both overloads find the same source.
    return const_cast<BandReport*>(this)->source(name);
}

void BandReport::setRowCount(const QString& name, int count)
{
    Source* s = source(name);
    if (!s) {
        // An unknown name creates its source; a negative count is clamped to 0, and the current
        // row restarts at 0.
        m_sources.append(Source{name, 0, 0});
        s = &m_sources.last();
    }
    s->rowCount = std::max(0, count);
    s->current = 0;
}

int BandReport::rowCount(const QString& name) const
{
    const Source* s = source(name);
    return s ? s->rowCount : 0;
}

int BandReport::currentRow(const QString& name) const
{
    const Source* s = source(name);
    return s ? s->current : 0;
}

QString BandReport::expand(const QString& text, int pageNumber) const
{
    QString out;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        // A '[' with no later ']' ends expansion, and the rest is copied as it stands. For
        // example, "Page [Page#]" on page 3 gives "Page 3".
        const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
        if (close < 0) {
            out += text.mid(at);
            break;
        }
        out += text.mid(at, open - at);
        const QString name = text.mid(open + 1, close - open - 1);
        if (name == u"Page#")
            out += QString::number(pageNumber);
        else if (name == u"Date")
            out += m_date;
        else if (name == u"Time")
            out += m_time;
        else if (m_resolve)
            out += m_resolve(name).value_or(QString());
        at = close + 1;
    }
    return out;
}

PagedDocument BandReport::prepare(const QDateTime& now, const QLocale& locale, DocumentInfo info)
{
    // Formatted once per prepare, so every footer shows the same date and time.
    m_date = locale.toString(now.date(), QStringLiteral("MMMM dd, yyyy"));
    m_time = now.time().toString(QStringLiteral("hh:mm:ss"));

    Layout layout(*this);
    layout.newPage();
    if (m_title && !m_title->hidden)
        layout.place(*m_title);

    for (const Section& section : m_sections) {
        if (section.heading.hidden)
            continue;
        Source* rows = source(section.dataSource);
        const int count = rows ? rows->rowCount : 0;
        const Band& heading = section.heading;

        if (heading.startsNewPage && !layout.pageEmpty())
            layout.newPage();
        // A section with no rows needs no room for a first row.
        const double firstRow = count > 0 ? section.row.height : 0;
        if (heading.keptWithRows && !layout.pageEmpty()) {
            const double whole = heading.height + count * section.row.height;
            // With 50 mm left, an 8 mm heading and 5 mm rows: 20 rows (108 mm) fit a 271 mm body,
            // so a new page opens; 60 rows (308 mm) never fit, and heading plus first row (13 mm)
            // fit here, so they start on this page and spill over.
            if (whole > layout.room() &&
                (whole <= layout.bodyHeight() || heading.height + firstRow > layout.room()))
                layout.newPage();
        }
        layout.place(heading);

        for (int row = 0; row < count; ++row) {
            // Set before placing the row, so expansion of that row's text sees it through
            // currentRow.
            rows->current = row;
            if (section.row.height > layout.room()) {
                layout.newPage();
                // On a continuation page the heading is repeated only when the section asks for
                // it.
                if (heading.repeatedOnContinuation)
                    layout.place(heading);
            }
            layout.place(section.row);
        }
        // Space after a section means nothing at the foot of a page.
        if (section.spacer.height <= layout.room())
            layout.place(section.spacer);
    }
    // Runs after all body bands, so each footer knows its page number.
    layout.placeFooters();
    info.creationDate = now;
    return PagedDocument(m_setup.sizeMm, layout.takePages(), std::move(info));
}

Band timeDatePageFooter(double bandWidth, double sizePt)
{
    Band footer;
    footer.height = 6;
    Cell line;
    line.rect = QRectF(0, 0, bandWidth, 0);
    // A zero-height cell whose top frame draws a rule across the whole band width.
    line.frame = FrameSides(FrameSide::Top);
    Cell time = framedTextCell(QRectF(0, 0.5, 15, 5), QStringLiteral("[Time]"), false, sizePt);
    Cell date = framedTextCell(QRectF(16, 0.5, 41, 5), QStringLiteral("[Date]"), false, sizePt);
    Cell page =
        framedTextCell(QRectF(bandWidth - 39, 0.5, 39, 5), QStringLiteral("Page [Page#]"), false, sizePt);
    // Clears the frames that framedTextCell set, so only the rule is drawn.
    time.frame = date.frame = page.frame = 0;
    page.style.alignment = Qt::AlignRight;
    footer.cells = {line, time, date, page};
    return footer;
}
