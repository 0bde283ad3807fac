/*
 * Tests the summary log writer against a FilesBench whose clock is fixed at kNow and whose
 * operator is "Ann", rebuilt for each test by init and dropped by cleanup. Some tests call
 * writeSummaryLog and read the CSV file back. Others split one SummaryLog::recordLine result with
 * csvFields and check its columns. The cases cover creating and appending, ending a hand-written
 * unfinished line, the form of each field, quoting, the board clock against the PC's, and failed
 * writes that leave the file as it was and keep the line in the site's session log.
 */
#include "tests/support/CsvFields.h"
#include "tests/files/FilesBench.h"
#include "records/Formats.h"
#include "files/SummaryLog.h"

#include <QtTest>

namespace {

// Both the bench clock and recordLine get this moment, so the date column and the clock comparison
// come out the same on every run.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 30, 15));

QList<QByteArray> lines(const QByteArray& content)
{
    // Splitting text that ends in a newline gives a last empty element, which is dropped so the
    // count equals the records. For example, "h\r\nr\r\n" gives ["h\r", "r\r", ""] and then 2.
    // Each piece keeps its '\r'.
    QList<QByteArray> out = content.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

} // namespace

class TestSummaryLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<FilesBench> b;

    QString logPath() const { return b->workbench().dataFolderRoot + "SummaryLog.csv"; }
    // Builds a line at kNow without touching the file, so column checks need no disk.
    QStringList fields() { return csvFields(SummaryLog::recordLine(b->workbench(), kNow)); }

private slots:
    void init()
    {
        // A fresh bench for each test keeps the files and the site state of one test out of the
        // next.
        b = std::make_unique<FilesBench>();
        b->clock().setDateTime(kNow);
        b->workbench().operatorName = "Ann";
    }
    void cleanup() { b.reset(); }

    void aFirstLineCreatesTheFileAndASecondOneAppends()
    {
        QVERIFY(writeSummaryLog(b->workbench()).written);
        QVERIFY(b->workbench().siteState.summaryLogged);
        const QByteArray first = FilesBench::read(logPath());
        const QList<QByteArray> firstLines = lines(first);
        // The header and one record, each still ending in the '\r' of "\r\n", and the record ends
        // with a trailing comma.
        QCOMPARE(firstLines.size(), 2);
        QCOMPARE(firstLines.at(0), SummaryLog::header().toLatin1() + "\r");
        QVERIFY(firstLines.at(1).endsWith(",\r"));
        QVERIFY(first.startsWith("Site_License,MeterID,Upgrade_Date/Time,"));

        // A later run on the same PC.
        b->workbench().siteLicense = "SITE2";
        // One day, 86,400,000 ms, later.
        b->clock().advance(86400000);
        QVERIFY(writeSummaryLog(b->workbench()).written);
        const QByteArray both = FilesBench::read(logPath());
        // The second write only appends, and no second header is written.
        QVERIFY(both.startsWith(first));
        QCOMPARE(lines(both).size(), 3);
        QVERIFY(lines(both).at(2).startsWith("SITE2,"));
    }

    void aLineWithoutItsEndIsEndedBeforeTheNextOne()
    {
        // A file with no header whose last line has no line end: the writer ends it with "\r\n"
        // and appends without adding a header.
        FilesBench::write(logPath(), "written by hand,");
        QVERIFY(writeSummaryLog(b->workbench()).written);
        QVERIFY(FilesBench::read(logPath()).startsWith("written by hand,\r\nSITE1,"));
    }

    void fieldsAndTheirForms()
    {
        SiteState& s = b->workbench().siteState;
        // Above the signed 32-bit maximum, so the value must be printed as unsigned.
        s.meterId = 4000000001u;
        s.upgradeType = SiteState::kFullyAutomated;
        s.forwardTotal = {1234.5678f, -2.0f};
        s.tubeZero = 0.1f;
        s.tubeFactor3 = 1.23456789f;
        s.resetCount = 65535;
        // Each firmware version is zero-terminated, and its text stops at the first 0.
        s.firmwareVersion[0] = {'3', '.', '1', '0', 0};
        s.firmwareVersion[1] = {'4', '.', '0', 0, 0};
        s.setStep(SiteState::BACKUP_CC);
        s.setStep(SiteState::IMAGES_ADDED);
        b->workbench().hardwareRevision = {"B", "C"};
        b->workbench().sfoNumber = {"SFO1", "SFO2"};

        const QStringList f = fields();
        QCOMPARE(f.size(), 38);
        QCOMPARE(f.mid(0, 2), QStringList({"SITE1", "4000000001"}));
        QCOMPARE(f.at(2), Formats::dateTime(Q7Data::TDateTime::fromDateTime(kNow)));
        QCOMPARE(f.mid(3, 8), QStringList({"Ann", "1", "B", "SFO1", "3.10", "C", "SFO2", "4.0"}));
        // With no board time set, the board time, hours and clock error columns each hold a single
        // space.
        QCOMPARE(f.mid(11, 3), QStringList({" ", " ", " "}));
        QCOMPARE(f.at(14), QString("65535"));
        // Ten step columns, and the two steps set above give the two "1"s.
        QCOMPARE(f.mid(15, 10), QStringList({"1", "0", "0", "0", "0", "0", "0", "0", "0", "1"}));
        // Totals have three decimals: 1234.5678 becomes "1234.568".
        QCOMPARE(f.mid(25, 2), QStringList({"1234.568", "-2.000"}));
        // Tube values have five decimals: 1.23456789 becomes "1.23457".
        QCOMPARE(f.mid(36, 2), QStringList({"0.10000", "1.23457"}));
    }

    // Whatever the PC's regional settings (this test also runs in de_DE, fr_FR and en_US) and
    // whatever was typed, the line has the header's 38 columns.
    void textsWithCommasOrQuotesStayInTheirColumn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addRow("comma") << "Smith, Ann"
                               << "\"Smith, Ann\"";
        QTest::addRow("quote") << "Ann \"AJ\" Smith"
                               << "\"Ann \"\"AJ\"\" Smith\"";
        QTest::addRow("plain") << "Ann Smith"
                               << "Ann Smith";
    }
    void textsWithCommasOrQuotesStayInTheirColumn()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        b->workbench().operatorName = name;
        b->workbench().hardwareRevision = {"R1,2", "R2"};
        // 1234567.875 is exact in a float, so the column must show every digit, with no grouping
        // or decimal comma from the locale.
        b->workbench().siteState.forwardTotal = {1234567.875f, 0.5f};
        const QStringList f = fields();
        QCOMPARE(f.size(), 38);
        QCOMPARE(f.at(3), name);
        QCOMPARE(f.at(5), QString("R1,2"));
        QCOMPARE(f.mid(25, 2), QStringList({"1234567.875", "0.500"}));
        QCOMPARE(f.mid(36, 2), QStringList({"0.00000", "0.00000"}));
        // A text with a comma or a quote is put in quotes, and each quote inside it is doubled.
        QVERIFY(SummaryLog::recordLine(b->workbench(), kNow).contains("," + written + ","));
    }

    void theBoardClockAgainstThePcs_data()
    {
        QTest::addColumn<qint64>("boardMinusNowMs");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<QString>("rtcError");
        // Hours is the size of the difference either way. The clock error is 1 only beyond 12
        // hours, so exactly 12 gives 0.
        QTest::addRow("13 hours behind") << qint64(-13 * 3600000) << "13"
                                         << "1";
        QTest::addRow("exactly 12 hours behind") << qint64(-12 * 3600000) << "12"
                                                 << "0";
        QTest::addRow("13 hours ahead") << qint64(13 * 3600000) << "13"
                                        << "1";
        // Read correctly 90 minutes before the line is written.
        QTest::addRow("90 minutes ago") << qint64(-90 * 60000) << "1"
                                        << "0";
        // The board time counts as its text shows it, in whole seconds: half a second short of
        // 2 hours behind reads as 2 hours.
        QTest::addRow("fraction of a second") << qint64(-2 * 3600000 + 500) << "2"
                                              << "0";
    }
    void theBoardClockAgainstThePcs()
    {
        QFETCH(qint64, boardMinusNowMs);
        QFETCH(QString, hours);
        QFETCH(QString, rtcError);
        const QDateTime board = kNow.addMSecs(boardMinusNowMs);
        b->workbench().siteState.boardTime[0] = Q7Data::TDateTime::fromDateTime(board);
        const QStringList f = fields();
        QCOMPARE(f.size(), 38);
        QCOMPARE(f.at(11), Formats::dateTime(b->workbench().siteState.boardTime[0]));
        QCOMPARE(f.mid(12, 2), QStringList({hours, rtcError}));
    }

    void aLogThatCannotBeWrittenKeepsItsLines()
    {
        const QByteArray earlier = SummaryLog::header().toLatin1() + "\r\nOLD,1,\r\n";
        FilesBench::write(logPath(), earlier);
        // The folder stays read-only while this object lives. The test is skipped where that can't
        // be done.
        ReadOnlyFolder locked(b->workbench().dataFolderRoot);
        if (!locked.ok())
            QSKIP("the data folder could not be made read-only here");

        const SummaryLogWriterResult result = writeSummaryLog(b->workbench());

        // On failure the line is still returned, the site is not marked as logged, one message is
        // shown and the file's bytes stay the same.
        QVERIFY(!result.written);
        QVERIFY(!b->workbench().siteState.summaryLogged);
        QVERIFY(result.line.startsWith("SITE1,"));
        QCOMPARE(
            b->op().texts(ScriptedOperator::Kind::Message),
            QStringList(
                {"Failed to save data to Summary log, If file is in use please close file and press OK"}));
        QCOMPARE(FilesBench::read(logPath()), earlier);
    }

    // A log that can never be written (here a folder stands where the file should be) ends in a
    // kill sooner or later: the line is in the site's own log before the first try.
    void theLineIsKeptInTheSiteLogBeforeTheFirstTry()
    {
        // A folder at the file's path makes every open of the log fail.
        QVERIFY(QDir().mkdir(logPath()));
        const SummaryLogWriterResult result = writeSummaryLog(b->workbench());
        QVERIFY(!result.written);
        const QByteArray siteLog = FilesBench::read(b->site() + "Session Log.txt");
        // The site log must hold the whole line after "Summary line: " and end it with "\r\n".
        QVERIFY2(siteLog.contains("Summary line: " + result.line.toLocal8Bit() + "\r\n"),
                 siteLog.constData());
    }
};

QTEST_GUILESS_MAIN(TestSummaryLog)
#include "TestSummaryLog.moc"
