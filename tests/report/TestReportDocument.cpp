/*
 * Checks ReportDocument, which turns ReportContent into a PDF report in a chosen folder, through
 * its variable lookup, its file naming and the files it writes. produce() drives one run with a
 * FastClock fixed at kAt and a ScriptedOperator that records what would be shown to the
 * technician, then reads the pages back as text with PdfTools. The file tests inspect the PDF with
 * qpdf, pdffonts, pdfimages and pdfinfo, and check page layout, repeatability and replacement of a
 * file with the same name. Write failures are forced through a missing folder, a file-size limit,
 * and a read-only folder written by the q7ctl binary.
 */
#include "platform/Clock.h"
#include "tests/reportengine/PdfTools.h"
#include "report/ReportDocument.h"
#include "tests/support/ScriptedOperator.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using Kind = ScriptedOperator::Kind;

namespace {

// kFileName is the name expected from the typical title, licence A123 and kAt. The title's
// trailing space is why the name begins "Report _A123".
const QDateTime kAt(QDate(2026, 12, 8), QTime(14, 5, 9));
const QString kFileName = "Pre Upgrade Report _A123_08_Dec_2026 14_05_09.pdf";

// numbered("Total", 2) gives "Total 1 = value 1" and "Total 2 = value 2", so every row is distinct
// and splits at '='.
QStringList numbered(const QString& label, int count)
{
    QStringList rows;
    for (int i = 1; i <= count; ++i)
        rows << QString("%1 %2 = value %2").arg(label).arg(i);
    return rows;
}

ReportContent typicalContent()
{
    ReportContent c;
    c.title = "Pre Upgrade Report ";
    c.siteLicence = "A123";
    c.operatorName = "J. Smith";
    c.meterId = 4711;
    c.information = QStringList{"Operator = J. Smith", "Site Licence = A123", "SFO Number = 45127"};
    c.totals = numbered("Total", 10);
    c.diagnostics = QStringList{"System Fault(eror) = ***** Low flow", "Empty Pipe = No"};
    c.configuration =
        QStringList{"Fail Safe Mode Low = Enabled", "Units = m3/h = per hour"} + numbered("Setting", 20);
    c.calibration = numbered("Cal", 12);
    c.basicCalibration = numbered("HW Gain", 8);
    return c;
}

// path is empty when produce fails, and pages are filled only when a file was written.
struct Produced
{
    std::optional<QString> path;
    QStringList pages;
};

// Writes the report into the folder at kAt, as the workflows do, and reads it back as text.
Produced produce(const ReportContent& content, const QString& folder, ScriptedOperator& op, bool show = false)
{
    // A fixed clock makes the time in the file name and in the footers the same on every run.
    FastClock clock;
    clock.setDateTime(kAt);
    ReportDocument document(content);
    Produced result;
    // The C locale fixes the month names used in the file name.
    result.path = document.produce(folder, show, clock, op, QLocale::c());
    if (result.path)
        result.pages = PdfTools::pageTexts(*result.path);
    return result;
}

// The non-empty lines of a page, blanks squeezed.
QStringList lines(const QString& page)
{
    // simplified collapses the spacing between a row's two halves to one space, so a laid-out row
    // compares as "left right".
    QStringList out;
    for (const QString& line : page.split('\n'))
        if (!line.trimmed().isEmpty())
            out << line.simplified();
    return out;
}

} // namespace

class TestReportDocument : public QObject
{
    Q_OBJECT

private slots:
    void variables_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // A row splits at its first '='. The left half keeps its trailing space and the right half
        // its leading space; with no '=' the whole row is the right half.
        QTest::addRow("configuration row") << "Fail Safe Mode Low = Enabled"
                                           << "Fail Safe Mode Low "
                                           << " Enabled";
        QTest::addRow("fault row") << "System Fault(eror) = ***** Low flow"
                                   << "System Fault(eror) "
                                   << " ***** Low flow";
        QTest::addRow("split at the first =") << "a = b = c"
                                              << "a "
                                              << " b = c";
        QTest::addRow("no =") << "no equals"
                              << ""
                              << "no equals";
        QTest::addRow("= first") << "= x"
                                 << ""
                                 << " x";
        QTest::addRow("empty") << ""
                               << ""
                               << "";
    }

    void variables()
    {
        QFETCH(QString, row);
        QFETCH(QString, left);
        QFETCH(QString, right);
        ReportContent content;
        // Every list holds the single row, so each stem has something to resolve.
        content.information = content.totals = content.diagnostics = content.configuration =
            content.calibration = content.basicCalibration = content.comments = {row};
        ReportDocument document(content);
        for (const char* stem :
             {"siteInfo", "Totals", "Diagnostic", "Configuration", "Calibration", "BasicCalibration"}) {
            // Suffix 1 gives the first row's left half and suffix 2 its right half, and an
            // upper-cased stem still matches.
            QCOMPARE(document.variable(QString(stem) + '1'), left);
            QCOMPARE(document.variable(QString(stem).toUpper() + '2'), right);
        }
        // memolines gives the comment row whole. A stem with no number, MemoLines with a number,
        // and an unknown name all give nullopt.
        QCOMPARE(document.variable("memolines"), row);
        QCOMPARE(document.variable("siteInfo"), std::nullopt);
        QCOMPARE(document.variable("MemoLines1"), std::nullopt);
        QCOMPARE(document.variable("Unknown"), std::nullopt);
    }

    void reportTitle_data()
    {
        QTest::addColumn<QString>("licence");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fileName");
        // The title is licence, space, content title, "MeterSN" and meter id. Because the content
        // title ends in a space, two spaces come before MeterSN.
        QTest::addRow("with licence") << "A123"
                                      << "A123 Pre Upgrade Report  MeterSN 4711" << kFileName;
        // With no licence the title has no leading space, and the file name keeps an empty slot
        // between two underscores.
        QTest::addRow("empty licence") << ""
                                       << "Pre Upgrade Report  MeterSN 4711"
                                       << "Pre Upgrade Report __08_Dec_2026 14_05_09.pdf";
        // Slashes and backslashes in the licence become underscores in the file name, so the file
        // cannot land outside the folder, while the title keeps them.
        QTest::addRow("separators stay in the folder")
            << "A/../B\\C"
            << "A/../B\\C Pre Upgrade Report  MeterSN 4711"
            << "Pre Upgrade Report _A_.._B_C_08_Dec_2026 14_05_09.pdf";
    }

    void reportTitle()
    {
        QFETCH(QString, licence);
        QFETCH(QString, title);
        QFETCH(QString, fileName);
        ReportContent content = typicalContent();
        content.siteLicence = licence;
        ReportDocument document(content);
        QCOMPARE(document.variable("REPORTTITLE"), title);
        QCOMPARE(ReportDocument::fileName(content.title, licence, kAt, QLocale::c()), fileName);
    }

    void fileNameUsesTheShortMonthName()
    {
        const QDateTime at(QDate(2027, 1, 2), QTime(3, 4, 5));
        QCOMPARE(ReportDocument::fileName("Q7 Report ", "L", at, QLocale::c()),
                 "Q7 Report _L_02_Jan_2027 03_04_05.pdf");
        // The German short month name carries a trailing dot ("Jan."), and it goes into the file
        // name as it is.
        QCOMPARE(ReportDocument::fileName("Q7 Report ", "L", at, QLocale(QLocale::German)),
                 "Q7 Report _L_02_Jan._2027 03_04_05.pdf");
    }

    // The produced file, read back with independent tools.
    void producedFile()
    {
        QTemporaryDir dir;
        ScriptedOperator op;
        const ReportContent content = typicalContent();
        const Produced produced = produce(content, dir.path(), op);
        QVERIFY(produced.path);
        QCOMPARE(*produced.path, QDir(dir.path()).filePath(kFileName));
        // Nothing is shown to the technician unless a preview is asked for.
        QVERIFY(op.shown().isEmpty());

        // qpdf --check exits with 0 only for a structurally valid PDF.
        const auto check = runTool("qpdf", {"--check", *produced.path});
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        const QString fonts = runTool("pdffonts", {*produced.path}).out;
        // Both fonts are the standard Type 1 Helvetica faces with WinAnsi encoding.
        QVERIFY2(fonts.contains(QRegularExpression("\\nHelvetica +Type 1 +WinAnsi")), qPrintable(fonts));
        QVERIFY2(fonts.contains(QRegularExpression("\\nHelvetica-Bold +Type 1 +WinAnsi")), qPrintable(fonts));
        // pdfimages -list prints two header lines before one line per image, so three lines mean a
        // single image; field 8 of that line is its encoding.
        const QStringList images =
            runTool("pdfimages", {"-list", *produced.path}).out.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(images.size(), 3); // the logo, once, on the first page
        QCOMPARE(images.at(2).simplified().split(' ').at(8), "jpeg");
        const QString info = runTool("pdfinfo", {*produced.path}).out;
        // The document metadata carries the report title and the operator as author.
        QVERIFY(info.contains(QRegularExpression("Title: +A123 Pre Upgrade Report  MeterSN 4711\\n")));
        QVERIFY(info.contains(QRegularExpression("Author: +J. Smith\\n")));

        // Page 1: information, totals, diagnostics; then one page each for configuration,
        // calibration and HW calibration; no comments page.
        QCOMPARE(produced.pages.size(), 4);
        // The page's first line is the title with its double spaces collapsed by lines().
        QCOMPARE(lines(produced.pages.at(0)).first(), "A123 Pre Upgrade Report MeterSN 4711");
        const QStringList headings{"Information",   "Totals (Mega Litres)", "Diagnostics",
                                   "Configuration", "Calibration",          "HW Calibration"};
        const QList<QStringList> lists{content.information,   content.totals,      content.diagnostics,
                                       content.configuration, content.calibration, content.basicCalibration};
        // Every row's two halves on one line, in the rows' order, after their heading.
        QStringList all;
        for (const QString& page : produced.pages)
            all += lines(page);
        // at only moves forward, so headings and rows must appear in the order of the lists,
        // whatever pages they fall on.
        qsizetype at = 0;
        for (int s = 0; s < lists.size(); ++s) {
            at = all.indexOf(headings.at(s), at);
            QVERIFY2(at >= 0, qPrintable(headings.at(s)));
            for (const QString& row : lists.at(s)) {
                const qsizetype equals = row.indexOf('=');
                const QString expected =
                    row.left(equals).simplified() + ' ' + row.mid(equals + 1).simplified();
                // value() returns an empty string past the end, so a missing row fails the
                // comparison instead of going out of range.
                QCOMPARE(all.value(++at), expected);
            }
        }
        // Pages 2 to 4 open with the configuration, calibration and HW calibration headings, in
        // that order.
        for (int p = 1; p < 4; ++p)
            QCOMPARE(lines(produced.pages.at(p)).first(), headings.at(p + 2));
        // Each footer holds the time, the long date with the full month name, and the page number.
        for (int p = 0; p < 4; ++p)
            QCOMPARE(lines(produced.pages.at(p)).last(),
                     QString("14:05:09 December 08, 2026 Page %1").arg(p + 1));
    }

    void comments_data()
    {
        QTest::addColumn<QStringList>("comments");
        QTest::addColumn<int>("pages");
        QTest::addRow("none: no comments page") << QStringList{} << 4;
        QTest::addRow("two lines on a page of their own") << QStringList{"First line", "Second line"} << 5;
        // Backslashes, quotes, unbalanced parentheses and an accented letter must all come out as
        // written.
        QTest::addRow("escaped and 8-bit characters")
            << QStringList{"Tape (red) on cable \\ \"caf\u00e9\" ) ("} << 5;
        // Only the Omega is expected to turn into '?'; the euro sign and digits come through.
        QTest::addRow("characters the fonts lack") << QStringList{"\u03a9 \u20ac 10"} << 5;
    }

    void comments()
    {
        QFETCH(QStringList, comments);
        QFETCH(int, pages);
        QTemporaryDir dir;
        ScriptedOperator op;
        ReportContent content = typicalContent();
        content.comments = comments;
        const Produced produced = produce(content, dir.path(), op);
        QVERIFY(produced.path);
        QCOMPARE(produced.pages.size(), pages);
        // The pages are joined with form feeds, so one search covers every page.
        QString text = produced.pages.join('\f');
        QCOMPARE(text.contains("Comments"), !comments.isEmpty());
        if (comments.isEmpty())
            return;
        // The last page holds exactly the heading, the comment lines in order, and the footer with
        // the total page count.
        QStringList expected{"Comments"};
        for (const QString& line : comments)
            expected << QString(line).replace(QChar(0x03a9), '?').simplified();
        expected << "14:05:09 December 08, 2026 Page " + QString::number(pages);
        QCOMPARE(lines(produced.pages.last()), expected);
    }

    void longSectionRepeatsItsHeading()
    {
        QTemporaryDir dir;
        ScriptedOperator op;
        ReportContent content = typicalContent();
        // With 120 configuration rows the report grows from 4 to 6 pages: page 1, three
        // configuration pages, then calibration and HW calibration.
        content.configuration = numbered("Setting", 120);
        const Produced produced = produce(content, dir.path(), op);
        QVERIFY(produced.path);
        // 52 rows fit under a heading on a page: three configuration pages.
        QCOMPARE(produced.pages.size(), 6);
        int row = 0;
        for (int p = 1; p <= 3; ++p) {
            const QStringList page = lines(produced.pages.at(p));
            QCOMPARE(page.first(), "Configuration");
            // Each page continues from the row after the last one on the previous page.
            // Subtracting the heading and footer counts its rows, and the total of 120 shows that
            // no row was lost or repeated.
            QCOMPARE(page.at(1), QString("Setting %1 value %1").arg(row + 1));
            row += int(page.size()) - 2;
        }
        QCOMPARE(row, 120);
    }

    void sameSecondReplacesTheFile()
    {
        QTemporaryDir dir;
        ScriptedOperator op;
        ReportContent content = typicalContent();
        content.comments = {"first run"};
        // Both runs use kAt, so they share a file name. The second run must replace the first,
        // leaving one file with the new comment.
        const Produced first = produce(content, dir.path(), op);
        content.comments = {"second run"};
        const Produced second = produce(content, dir.path(), op);
        QVERIFY(first.path && second.path);
        QCOMPARE(*second.path, *first.path);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{kFileName});
        QVERIFY(second.pages.last().contains("second run"));
        QVERIFY(!second.pages.last().contains("first run"));
    }

    void sameInputSameBytes()
    {
        QTemporaryDir a;
        QTemporaryDir b;
        ScriptedOperator op;
        const auto first = produce(typicalContent(), a.path(), op);
        // The same content and clock in two folders must give byte-identical files, so the file
        // holds nothing that varies between runs.
        const auto second = produce(typicalContent(), b.path(), op);
        QFile one(*first.path);
        QFile two(*second.path);
        QVERIFY(one.open(QIODevice::ReadOnly) && two.open(QIODevice::ReadOnly));
        QCOMPARE(one.readAll(), two.readAll());
    }

    void previewWhenAsked()
    {
        QTemporaryDir dir;
        ScriptedOperator op;
        // With show set, one Preview is recorded, and its caption is the report title.
        QVERIFY(produce(typicalContent(), dir.path(), op, true).path);
        QCOMPARE(op.shown().size(), 1);
        QCOMPARE(op.shown().first().kind, Kind::Preview);
        QCOMPARE(op.shown().first().caption, "A123 Pre Upgrade Report  MeterSN 4711");
    }

    void unwritableFile_data()
    {
        QTest::addColumn<QString>("subfolder");
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("reason");
        // The full disk is simulated by capping the size of any file the process writes.
        QTest::addRow("missing folder") << "missing" << false << "The folder does not exist.";
        QTest::addRow("write fails part-way")
            << "" << true << "Check that the file is not open in another program";
    }

    // The technician is told, the report fails, and an earlier report of the same name stays.
    void unwritableFile()
    {
        QFETCH(QString, subfolder);
        QFETCH(bool, diskFull);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath(subfolder);
        const QByteArray earlier = "earlier report";
        // An earlier file with the same name is planted only when the folder exists, which is the
        // part-way failure case.
        if (QFileInfo(folder).isDir()) {
            QFile file(QDir(folder).filePath(kFileName));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(earlier);
        }
        ScriptedOperator op;
        Produced produced;
        {
            // The size limit and the SIGXFSZ handler are saved and restored around the run.
            // Ignoring SIGXFSZ turns an over-limit write into a failed write instead of killing
            // the process.
            rlimit saved{};
            getrlimit(RLIMIT_FSIZE, &saved);
            const auto handler = std::signal(SIGXFSZ, SIG_IGN);
            if (diskFull) {
                rlimit limited = saved;
                // A 4096-byte cap relies on the report being larger than that, so the write fails
                // part-way.
                limited.rlim_cur = 4096;
                setrlimit(RLIMIT_FSIZE, &limited);
            }
            produced = produce(typicalContent(), folder, op, true);
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, handler);
        }
        // A failure gives no path, a single message naming the file and the reason, and no preview
        // even though one was asked for.
        QVERIFY(!produced.path);
        QCOMPARE(op.texts(Kind::Message).size(), 1);
        const QString message = op.texts(Kind::Message).first();
        QVERIFY2(message.contains(kFileName) && message.contains(reason), qPrintable(message));
        QVERIFY(op.texts(Kind::Preview).isEmpty());
        // The missing folder is not created by the attempt.
        QCOMPARE(QFileInfo(folder).isDir(), subfolder.isEmpty());
        if (subfolder.isEmpty()) {
            QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{kFileName});
            QFile file(QDir(folder).filePath(kFileName));
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The earlier report keeps its exact contents after the failed write.
            QCOMPARE(file.readAll(), earlier);
        }
    }

    // A folder the program may not write to, tried from the shell tool as an ordinary user
    // (root may write anywhere): the earlier contents stay and the technician is told.
    void readOnlyFolder()
    {
        QTemporaryDir dir;
        // Read and search rights for others let the unprivileged user reach the subfolder.
        QFile::setPermissions(dir.path(),
                              QFile::permissions(dir.path()) | QFile::ReadOther | QFile::ExeOther);
        const QString folder = dir.filePath("site");
        QVERIFY(QDir(dir.path()).mkdir("site"));
        QFile earlier(QDir(folder).filePath("earlier.pdf"));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier report");
        earlier.close();
        // The folder has no write bit for anyone, so creating a file in it fails for any user but
        // root.
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                              QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder, readOnly));

        QStringList command{QString(Q7_BINARY_DIR) + "/q7ctl", "render-rows",
                            QString(Q7_TEST_DATA_DIR) + "/reportengine/site.rows", "--out", folder};
        QString program = command.takeFirst();
        // Root ignores permissions, so as root the tool runs through setpriv as user and group
        // 65534 with no supplementary groups.
        if (geteuid() == 0) {
            command.prepend(program);
            command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command;
            program = "setpriv";
        }
        const auto run = runTool(program, command);
        // The owner write bit is restored so the temporary directory can be removed.
        QFile::setPermissions(folder, readOnly | QFile::WriteOwner);

        // Exit code 1 marks a report that could not be saved, and the reason goes to standard
        // error.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("The report could not be saved as") &&
                     run.err.contains("Check that the file is not open in another program"),
                 qPrintable(run.err));
        // The folder still holds only the earlier file, with its contents unchanged.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"earlier.pdf"});
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier report"));
    }

    void renderRowsFromAShell()
    {
        QTemporaryDir dir;
        const QString q7ctl = QString(Q7_BINARY_DIR) + "/q7ctl";
        const QString rows = QString(Q7_TEST_DATA_DIR) + "/reportengine/site.rows";
        auto run = runTool(
            q7ctl, {"render-rows", rows, "--out", dir.path(), "--licence", "A123", "--meter", "4711"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QString path = run.out.trimmed();
        QVERIFY2(QFileInfo(path).fileName().startsWith("Q7 Report _A123_"), qPrintable(path));
        const QStringList pages = PdfTools::pageTexts(path);
        // site.rows produces six pages, and page 2 shows a configuration row with its halves
        // joined.
        QCOMPARE(pages.size(), 6);
        QVERIFY(lines(pages.at(1)).contains("Fail Safe Mode Low Enabled"));

        run = runTool(q7ctl, {"render-rows", rows, "--out", dir.filePath("missing")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("The folder does not exist."));
        // Without --out the tool exits with 2, a different code from a failed save's 1.
        run = runTool(q7ctl, {"render-rows", rows});
        QCOMPARE(run.exitCode, 2);
    }
};

QTEST_MAIN(TestReportDocument)
#include "TestReportDocument.moc"
