/*
 * Builds the site report's band template in code and fills it from a ReportContent. The
 * constructor lays down a title band and one section per kSections entry, in table order. Each
 * section has a grey heading and a row whose cells hold bracketed variables such as "[siteInfo1]".
 * The BandReport calls back into variable() for each variable; it finds the section's current row
 * and returns the whole row or one side of its first "=". prepare() sets each data source's row
 * count and hides an empty Comments section before layout, and produce() calls it, writes the PDF
 * and optionally shows a preview.
 */
#include "report/ReportDocument.h"

#include "platform/Clock.h"
#include "reportengine/JpegCodec.h"
#include "platform/Operator.h"
#include "reportengine/PdfWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

// The logo lives in a static library, whose resources the linker keeps only when asked to.
static void initReportResources()
{
    // Qt's Q_INIT_RESOURCE cannot be used inside a namespace, so the call sits in this global
    // static function rather than in the anonymous namespace below.
    Q_INIT_RESOURCE(report);
}

namespace {

// Arial 13 px and 15 px at 96 pixels per inch.
constexpr double kRowPt = 9.75;
constexpr double kTitlePt = 11.25;
// The width every full-width cell spans; a split row divides it between a left cell of the
// binding's leftWidth and a right cell of the rest, e.g. 60 and 130.
constexpr double kBandWidth = 190;
const QColor kHeadingGrey(204, 204, 204);

// Which part of a "label = value" row a template variable returns.
enum class Split
{
    Left,
    Right,
    Whole
};

// One report section's settings: heading text, data source, variable stem, the ReportContent list
// it reads and its layout flags.
struct Binding
{
    const char* section;  // the heading's text
    const char* source;   // the data source
    const char* variable; // the variable stem; "1" and "2" name the halves
    // A pointer to a member lets one table select any of the seven row lists, read as
    // m_content.*rows.
    QStringList ReportContent::*rows;
    double leftWidth;  // 0: one cell across the band
    bool headingInset; // heading cell 1 mm below the band's top
    bool keptWithRows;
    bool startsNewPage; // and repeated on the pages the rows run onto
};

// Sections are added in this order. Information's heading sits 1 down from the band's top.
// Diagnostics' heading is not kept with its rows. The last four sections each start a new page,
// and their headings repeat on the pages their rows run onto.
const std::array<Binding, 7> kSections{{
    {"Information", "InfoDS", "siteInfo", &ReportContent::information, 60, true, true, false},
    {"Totals (Mega Litres)", "TotalsDS", "Totals", &ReportContent::totals, 60, false, true, false},
    {"Diagnostics", "DiagnosticDS", "Diagnostic", &ReportContent::diagnostics, 60, false, false, false},
    {"Configuration", "ConfigDS", "Configuration", &ReportContent::configuration, 60, false, true, true},
    {"Calibration", "CalDS", "Calibration", &ReportContent::calibration, 60, false, true, true},
    {"HW Calibration", "BasicCalDS", "BasicCalibration", &ReportContent::basicCalibration, 70, false, true,
     true},
    {"Comments", "MemoDS", "MemoLines", &ReportContent::comments, 0, false, true, true},
}};

Cell textCell(QRectF rect, QString text, bool bold = false, double sizePt = kRowPt)
{
    return framedTextCell(rect, std::move(text), bold, sizePt);
}

// Decoded once, on first call, by the static's initializer. If the resource cannot be opened or
// decoded, the result is a null pointer and the title's picture cell carries no image.
std::shared_ptr<const RasterImage> logo()
{
    static const std::shared_ptr<const RasterImage> image = [] {
        initReportResources();
        QFile file(QStringLiteral(":/report/Q7Logo.jpg"));
        std::optional<RasterImage> decoded;
        if (file.open(QIODevice::ReadOnly))
            decoded = JpegCodec::decode(file.readAll());
        return decoded ? std::make_shared<const RasterImage>(std::move(*decoded)) : nullptr;
    }();
    return image;
}

// The first "=" divides the row. For "Meter ID = 5", Left gives "Meter ID " and Right gives " 5",
// spaces kept. With no "=", Left is empty and Right is the whole row, so an unsplit line prints in
// the right-hand cell.
QString half(const QString& row, Split split)
{
    const qsizetype equals = row.indexOf(u'=');
    switch (split) {
    case Split::Left:
        return equals < 0 ? QString() : row.left(equals);
    case Split::Right:
        return equals < 0 ? row : row.mid(equals + 1);
    case Split::Whole:
        break;
    }
    return row;
}

} // namespace

ReportDocument::ReportDocument(ReportContent content) : m_content(std::move(content))
{
    buildTemplate();
}

void ReportDocument::buildTemplate()
{
    Band title;
    title.height = 14;
    Cell frame;
    frame.rect = QRectF(0, 0, kBandWidth, 10);
    frame.frame = FrameSides(FrameSide::All);
    Cell picture;
    picture.rect = QRectF(0, 0, 31.2, 10);
    picture.image = logo();
    picture.frame = FrameSides(FrameSide::All);
    // The title text runs from 40 to 190, ending flush with the band's right edge.
    Cell heading = textCell(QRectF(40, 3, 150, 5), QStringLiteral("[ReportTitle]"), true, kTitlePt);
    heading.fill = QColor(Qt::white);
    heading.frame = 0;
    // The frame last, so the title's white ground does not cover its right edge.
    title.cells = {heading, picture, frame};
    m_report.setTitleBand(title);

    for (const Binding& b : kSections) {
        Section section;
        section.name = QString::fromLatin1(b.section);
        section.dataSource = QString::fromLatin1(b.source);
        section.heading.height = 8;
        // Headings are 5 tall within an 8-tall band; headingInset moves the grey cell down by 1.
        Cell cell = textCell(QRectF(0, b.headingInset ? 1 : 0, kBandWidth, 5), section.name, true);
        cell.fill = kHeadingGrey;
        section.heading.cells = {cell};
        section.heading.keptWithRows = b.keptWithRows;
        section.heading.startsNewPage = b.startsNewPage;
        section.heading.repeatedOnContinuation = b.startsNewPage;

        section.row.height = 5;
        const QString stem = QString::fromLatin1(b.variable);
        // A split row names "[stem1]" and "[stem2]", e.g. "[Totals1]" and "[Totals2]"; a leftWidth
        // of 0 gives one cell named "[stem]", as "[MemoLines]" for Comments.
        if (b.leftWidth > 0)
            section.row.cells = {
                textCell(QRectF(0, 0, b.leftWidth, 5), '[' + stem + "1]"),
                textCell(QRectF(b.leftWidth, 0, kBandWidth - b.leftWidth, 5), '[' + stem + "2]")};
        else
            section.row.cells = {textCell(QRectF(0, 0, kBandWidth, 5), '[' + stem + ']')};
        section.spacer.height = 6;
        m_report.addSection(section);
    }

    m_report.setPageFooter(timeDatePageFooter(kBandWidth, kRowPt));

    // The resolver keeps this object's address, which is why the class cannot be copied or moved
    // once built.
    m_report.setVariableResolver([this](const QString& name) { return variable(name); });
}

QString ReportDocument::reportTitle() const
{
    QString text;
    if (!m_content.siteLicence.isEmpty())
        text = m_content.siteLicence + ' ';
    return text + m_content.title + QStringLiteral(" MeterSN ") + QString::number(m_content.meterId);
}

// Stems are matched as case-insensitive prefixes. A name whose suffix does not fit the binding's
// split falls through to the next binding, so only a full match answers.
std::optional<QString> ReportDocument::variable(const QString& name) const
{
    if (name.compare(u"ReportTitle", Qt::CaseInsensitive) == 0)
        return reportTitle();
    for (const Binding& b : kSections) {
        const QString stem = QString::fromLatin1(b.variable);
        if (!name.startsWith(stem, Qt::CaseInsensitive))
            continue;
        const QString suffix = name.mid(stem.size());
        Split split;
        // "Totals2" matches the stem "Totals" with suffix "2" and leftWidth 60, so it gives the
        // right half; "MemoLines" with leftWidth 0 and no suffix gives the whole row.
        if (b.leftWidth == 0 && suffix.isEmpty())
            split = Split::Whole;
        else if (b.leftWidth > 0 && suffix == u"1")
            split = Split::Left;
        else if (b.leftWidth > 0 && suffix == u"2")
            split = Split::Right;
        else
            continue;
        const QStringList& rows = m_content.*(b.rows);
        // The row the report is currently laying out for that data source. An index outside the
        // list yields an empty string, not nullopt, because the name itself is known.
        const int row = m_report.currentRow(QString::fromLatin1(b.source));
        if (row < 0 || row >= rows.size())
            return QString();
        return half(rows.at(row), split);
    }
    return std::nullopt;
}

// The row counts are set from the current content on every call, so a later call reflects any
// change to m_content. They must be set before m_report.prepare lays out the pages.
PagedDocument ReportDocument::prepare(const QDateTime& now, const QLocale& locale)
{
    // An empty comments list leaves out the whole Comments section.
    if (Section* comments = m_report.section(QStringLiteral("Comments")))
        comments->heading.hidden = m_content.comments.isEmpty();
    for (const Binding& b : kSections)
        m_report.setRowCount(QString::fromLatin1(b.source), int((m_content.*(b.rows)).size()));
    return m_report.prepare(
        now, locale,
        DocumentInfo{reportTitle(), m_content.operatorName, QStringLiteral("Q7 Upgrade Utility"), now});
}

// Two-digit padding turns day 5 and hour 9 into "05" and "09"; the month's short name comes from
// the locale, so the same instant can name different files under different locales.
QString ReportDocument::fileName(const QString& title, const QString& licence, const QDateTime& at,
                                 const QLocale& locale)
{
    const QDate date = at.date();
    const QTime time = at.time();
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    QString name = title + '_' + licence + '_' + two(date.day()) + '_' +
                   locale.monthName(date.month(), QLocale::ShortFormat) + '_' + QString::number(date.year()) +
                   ' ' + two(time.hour()) + '_' + two(time.minute()) + '_' + two(time.second()) +
                   QStringLiteral(".pdf");
    // A licence or title holding a separator must not place the report outside its folder.
    name.replace(u'/', u'_');
    name.replace(u'\\', u'_');
    return name;
}

std::optional<QString> ReportDocument::produce(const QString& outputFolder, bool show, Clock& clock,
                                               Operator& op, const QLocale& locale)
{
    clock.processEvents();
    const QDateTime now = clock.currentDateTime();
    // One clock reading serves the footer, the document's metadata and the file name, so all three
    // agree.
    const PagedDocument document = prepare(now, locale);
    const QString path =
        QDir(outputFolder).filePath(fileName(m_content.title, m_content.siteLicence, now, locale));

    const PdfWriter::Result written = PdfWriter::writeFile(document, path);
    if (!written.ok) {
        // If the folder exists, the writer's own error is shown; otherwise the missing folder is
        // reported instead.
        const QString reason =
            QFileInfo(outputFolder).isDir()
                ? QStringLiteral("Check that the file is not open in another program and that the folder can "
                                 "be written to.\n(%1)")
                      .arg(written.error)
                : QStringLiteral("The folder does not exist.");
        op.message(QStringLiteral("The report could not be saved as\n%1\n\n%2")
                       .arg(QDir::toNativeSeparators(path), reason),
                   QStringLiteral("Report not saved"));
        return std::nullopt;
    }
    // The preview is offered only after the file has been written.
    if (show)
        op.showPreview(document, reportTitle());
    return path;
}
