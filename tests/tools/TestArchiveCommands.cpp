// q7ctl archive as a technician, an administrator and the office use it, in this process, on
// both engines: what a push sends comes back byte for byte, history is only ever added to, and
// every failure says what happened.

#include "tests/support/FolderSnapshot.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/ArchiveBench.h"
#include "tests/tools/CtlRun.h"
#include "workbench/SettingsFile.h"
#include "workflows/RestoreRecord.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

ToolRun archive(const QStringList& words)
{
    return runCtl(QStringList{QStringLiteral("archive")} + words);
}

QStringList lines(const QString& text)
{
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The word of a list row under the header's column name.
QString column(const QString& header, const QString& row, const QString& name)
{
    return row.mid(header.indexOf(name)).section(QLatin1String("  "), 0, 0).trimmed();
}

// The site as fetch should give it back: its files and its own summary lines, header first.
FolderSnapshot fetched(const QString& site, const QStringList& summaryLines)
{
    FolderSnapshot expected = snapshotFolder(site);
    expected.insert(QStringLiteral("SummaryLog.csv"), SiteData::summaryLog(summaryLines));
    return expected;
}

} // namespace

class TestArchiveCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_data;    // one site, A1, pushed into m_archive
    QString m_archive; // an SQLite archive holding it

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The settings file q7ctl reads is this program's own: none unless a test writes one.
        QFile::remove(SettingsFile::defaultPath());
        m_data = m_dir.filePath(QStringLiteral("Data"));
        m_archive = m_dir.filePath(QStringLiteral("shared/Archive.sqlite"));
        QVERIFY(SiteData::writeSite(m_data + "/A1", RestoreRecord{}.verdict(), 0, 0, 1));
        const ToolRun pushed = archive({"push", "--data", m_data, "--to", m_archive});
        QVERIFY2(pushed.exitCode == 0, qPrintable(pushed.err));
    }

    void cleanup() { QFile::remove(SettingsFile::defaultPath()); }

    void roundTrip_data() { ArchiveBench::engineRows(); }

    // Two sites pushed, pushed again, listed and fetched; then one file changed: two versions,
    // and the earlier one still to be had as it was at a time between the pushes.
    void roundTrip()
    {
        QFETCH(QString, engine);
        QTemporaryDir dir;
        ArchiveBench bench;
        if (!bench.start(engine, dir.path()))
            QSKIP(qPrintable(bench.why()));
        const QString data = dir.filePath("Data");
        QVERIFY(SiteData::writeSite(data + "/A123", RestoreRecord{}.verdict(), 1, 3 << 20, 7));
        QVERIFY(SiteData::writeSite(data + "/B7", "Read-back: differs: Coil Current", 0, 0, 8));
        const QDateTime march(QDate(2025, 3, 4), QTime(10, 0, 0));
        const QStringList a123 = {SiteData::summaryLine("A123", "Ann", march, true),
                                  SiteData::summaryLine("A123", "Ann", march.addDays(1), true)};
        const QStringList b7 = {SiteData::summaryLine("B7", "Bob", march.addMonths(1), false)};
        QVERIFY(SiteData::writeSummaryLog(data, {a123.at(0), b7.at(0), a123.at(1)}));

        ToolRun run = archive({"push", "--data", data, "--to", bench.address(), "--operator", "Ann"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(lines(run.out), QStringList({"A123: 10 new files, 0 unchanged, 2 new summary lines",
                                              "B7: 9 new files, 0 unchanged, 1 new summary line"}));
        run = archive({"push", "--data", data, "--to", bench.address()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(lines(run.out), QStringList({"A123: 0 new files, 10 unchanged, 0 new summary lines",
                                              "B7: 0 new files, 9 unchanged, 0 new summary lines"}));

        run = archive({"list", "--to", bench.address()});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList rows = lines(run.out);
        QCOMPARE(rows.size(), 3);
        const QString header = rows.at(0);
        QVERIFY(header.startsWith("Licence"));
        const struct
        {
            const char* column;
            const char* a123;
            const char* b7;
        } expected[] = {{"Licence", "A123", "B7"},
                        {"Operator", "Ann", "Bob"},
                        {"Meter ID", "4711", "4711"},
                        {"Completed", "yes", "no"},
                        {"Files", "10", "9"},
                        {"Versions", "10", "9"},
                        {"Read-back", "Read-back: identical", "Read-back: differs: Coil Current"}};
        for (const auto& e : expected) {
            QCOMPARE(column(header, rows.at(1), e.column), e.a123);
            QCOMPARE(column(header, rows.at(2), e.column), e.b7);
        }

        run =
            archive({"fetch", "--to", bench.address(), "--licence", "a123", "--out", dir.filePath("first")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const FolderSnapshot before = fetched(data + "/A123", a123);
        QCOMPARE(snapshotFolder(dir.filePath("first")), before);

        // A whole second lies between the pushes, so --at can name a time between them.
        QDateTime between = QDateTime::currentDateTime().addSecs(1);
        between.setTime(QTime(between.time().hour(), between.time().minute(), between.time().second()));
        while (QDateTime::currentDateTime() < between.addMSecs(20))
            QThread::msleep(20);
        QFile log(data + "/A123/Session Log.txt");
        QVERIFY(log.open(QIODevice::Append));
        log.write("10:05:00 Restore started\r\n");
        log.close();
        // The site named in another letter case, as the program finds its folder; only it goes.
        run = archive({"push", "--data", data, "--to", bench.address(), "--licence", "a123"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(lines(run.out), QStringList({"A123: 1 new file, 9 unchanged, 0 new summary lines"}));

        run = archive({"fetch", "--to", bench.address(), "--licence", "A123", "--out",
                       dir.filePath("earlier"), "--at", between.toString("yyyy-MM-ddTHH:mm:ss")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(snapshotFolder(dir.filePath("earlier")), before);
        run =
            archive({"fetch", "--to", bench.address(), "--licence", "A123", "--out", dir.filePath("latest")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(snapshotFolder(dir.filePath("latest")), fetched(data + "/A123", a123));
        run = archive({"list", "--to", bench.address()});
        rows = lines(run.out);
        QCOMPARE(column(rows.at(0), rows.at(1), "Files"), "10");
        QCOMPARE(column(rows.at(0), rows.at(1), "Versions"), "11");
    }

    // The administrator sets the archive up; a technician's login may add to it but never
    // change or delete what is there, whichever client it uses.
    void technicianMayNotChangeHistory()
    {
        QTemporaryDir dir;
        ArchiveBench bench;
        if (!bench.start("postgresql", dir.path()))
            QSKIP(qPrintable(bench.why()));
        const ToolRun init = archive({"init", "--to", bench.address()});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        QVERIFY(init.out.contains("\"q7_technician\""));
        QVERIFY(init.out.contains("CREATE ROLE name LOGIN IN ROLE q7_technician"));
        QVERIFY2(bench.postgres()->sql("CREATE ROLE tech LOGIN IN ROLE q7_technician"),
                 qPrintable(bench.postgres()->error()));

        const QString asTech = bench.postgres()->address("tech");
        const ToolRun pushed = archive({"push", "--data", m_data, "--to", asTech});
        QVERIFY2(pushed.exitCode == 0, qPrintable(pushed.err));

        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "tech");
            db.setHostName(bench.postgres()->socketFolder());
            db.setUserName("tech");
            db.setDatabaseName("q7");
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            for (const char* statement :
                 {"DELETE FROM file_versions", "DELETE FROM blobs", "UPDATE blobs SET size = 0",
                  "UPDATE summary_lines SET line = ''", "TRUNCATE sites CASCADE"}) {
                QSqlQuery query(db);
                QVERIFY2(!query.exec(statement), statement);
                QVERIFY2(query.lastError().text().contains("permission denied"),
                         qPrintable(query.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase("tech");
        const ToolRun psql =
            runTool("psql", {"-h", bench.postgres()->socketFolder(), "-U", "tech", "-d", "q7", "-v",
                             "ON_ERROR_STOP=1", "-c", "DELETE FROM file_versions"});
        QVERIFY(psql.exitCode != 0);
        QVERIFY2(psql.err.contains("permission denied"), qPrintable(psql.err));

        const ToolRun listed = archive({"list", "--to", asTech});
        QVERIFY2(listed.exitCode == 0, qPrintable(listed.err));
        const QStringList rows = lines(listed.out);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(column(rows.at(0), rows.at(1), "Versions"), "9");
    }

    // The office's view: a row per site, upgrades per month and per operator, and the sites
    // whose upgrade did not complete or read back other than sent.
    void fleetReport()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("Data");
        QVERIFY(SiteData::writeSite(data + "/A1", RestoreRecord{}.verdict(), 0, 0, 1));
        QVERIFY(SiteData::writeSite(data + "/B2", "Read-back: differs: Coil Current", 0, 0, 2));
        QVERIFY(SiteData::writeSite(data + "/C3", RestoreRecord{}.verdict(), 0, 0, 3));
        const QDateTime jan(QDate(2025, 1, 10), QTime(9, 30, 0));
        const QDateTime mar(QDate(2025, 3, 2), QTime(14, 0, 0));
        // Names typed as "Ann" and "ann" are one technician; one that reads like a formula
        // stays text in a spreadsheet.
        QVERIFY(SiteData::writeSummaryLog(data, {SiteData::summaryLine("A1", "Ann", jan, true),
                                                 SiteData::summaryLine("B2", "ann", jan.addDays(10), true),
                                                 SiteData::summaryLine("C3", "=HYPERLINK(x)", mar, false),
                                                 SiteData::summaryLine("A1", "Bob", mar.addDays(13), true)}));
        const QString address = dir.filePath("Archive.sqlite");
        ToolRun run = archive({"push", "--data", data, "--to", address});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));

        run = archive({"report", "--to", address, "--out", dir.filePath("fleet.csv")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QFile csv(dir.filePath("fleet.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const auto date = [](const QDateTime& at) {
            return SiteData::summaryLine("", "", at, true).section(',', 2, 2);
        };
        const QString expected =
            "Sites\r\n"
            "Licence,Last upgrade,Operator,Meter ID,Completed,Files,Versions,Read-back\r\n"
            "A1," +
            date(mar.addDays(13)) +
            ",Bob,4711,yes,9,9,Read-back: identical\r\n"
            "B2," +
            date(jan.addDays(10)) +
            ",ann,4711,yes,9,9,Read-back: differs: Coil Current\r\n"
            "C3," +
            date(mar) +
            ",'=HYPERLINK(x),4711,no,9,9,Read-back: identical\r\n"
            "\r\n"
            "Upgrades per month\r\n"
            "Month,Upgrades\r\n"
            "2025-01,2\r\n"
            "2025-03,2\r\n"
            "\r\n"
            "Upgrades per operator\r\n"
            "Operator,Upgrades\r\n"
            "'=HYPERLINK(x),1\r\n"
            "Ann,2\r\n"
            "Bob,1\r\n"
            "\r\n"
            "Sites to look at\r\n"
            "Licence,Last upgrade,Operator,Completed,Read-back\r\n"
            "B2," +
            date(jan.addDays(10)) +
            ",ann,yes,Read-back: differs: Coil Current\r\n"
            "C3," +
            date(mar) + ",'=HYPERLINK(x),no,Read-back: identical\r\n";
        QCOMPARE(QString::fromUtf8(csv.readAll()), expected);

        const QString pdf = dir.filePath("fleet.pdf");
        run = archive({"report", "--to", address, "--out", pdf});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const ToolRun check = runTool("qpdf", {"--check", pdf});
        if (check.exitCode == -1)
            QSKIP("qpdf is not installed");
        QVERIFY2(check.exitCode == 0, qPrintable(check.out + check.err));
        // The pages show the tables: their streams uncompressed hold each text as drawn.
        const ToolRun plain =
            runTool("qpdf", {"--qdf", "--object-streams=disable", pdf, dir.filePath("plain.pdf")});
        QCOMPARE(plain.exitCode, 0);
        QFile uncompressed(dir.filePath("plain.pdf"));
        QVERIFY(uncompressed.open(QIODevice::ReadOnly));
        const QByteArray drawn = uncompressed.readAll();
        for (const char* text : {"(Q7 Fleet Report)", "(Sites to look at)", "(Upgrades per operator)",
                                 "(2025-03)", "(Read-back: differs: Coil Current)"})
            QVERIFY2(drawn.contains(text), text);
    }

    // Without --to: the archive the program's settings name, else the one beside the data
    // folder; the settings' operator is who pushed.
    void addressFromSettings()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath("Data");
        QVERIFY(SiteData::writeSite(data + "/A1", RestoreRecord{}.verdict(), 0, 0, 1));
        const QString configured = dir.filePath("configured/Archive.sqlite");
        SettingsFile settings(SettingsFile::defaultPath());
        QVERIFY(settings.saveArchiveAddress(configured));
        Settings named;
        named.operatorName = "Sam Settings";
        QVERIFY(settings.save(QString(), named));

        ToolRun run = archive({"push", "--data", data});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(QFile::exists(configured));
        QVERIFY(!QFile::exists(data + "/Archive.sqlite"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "configured");
            db.setDatabaseName(configured);
            QVERIFY(db.open());
            QSqlQuery query("SELECT DISTINCT archived_by FROM file_versions", db);
            QVERIFY(query.next());
            QCOMPARE(query.value(0).toString(), "Sam Settings");
            QVERIFY(!query.next());
        }
        QSqlDatabase::removeDatabase("configured");

        QVERIFY(QFile::remove(SettingsFile::defaultPath()));
        run = archive({"push", "--data", data});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(QFile::exists(data + "/Archive.sqlite"));
        run = archive({"list", "--data", data});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(lines(run.out).size(), 2);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // DATA, ARCHIVE and DIR stand for the test's data folder, archive and own folder.
        QTest::newRow("no action") << QStringList{} << 2 << "usage: q7ctl archive init|push";
        QTest::newRow("unknown action") << QStringList{"pull"} << 2 << "usage: q7ctl archive init|push";
        QTest::newRow("push without data")
            << QStringList{"push", "--to", "ARCHIVE"} << 2 << "usage: q7ctl archive push";
        QTest::newRow("unknown option") << QStringList{"push", "--data", "DATA", "--to", "ARCHIVE", "--force"}
                                        << 2 << "unknown option --force";
        QTest::newRow("init without address") << QStringList{"init"} << 2 << "usage: q7ctl archive init";
        QTest::newRow("password in address") << QStringList{"list", "--to", "postgresql://ann:secret@host/q7"}
                                             << 2 << "may not hold a password";
        QTest::newRow("time not a time")
            << QStringList{"fetch", "--to",    "ARCHIVE", "--licence",          "A1",
                           "--out", "DIR/out", "--at",    "2025-13-01T10:00:00"}
            << 2 << "is not a time YYYY-MM-DDTHH:MM:SS";
        QTest::newRow("report neither pdf nor csv")
            << QStringList{"report", "--to", "ARCHIVE", "--out", "DIR/fleet.txt"} << 2
            << "FILE.pdf or FILE.csv";
        QTest::newRow("no archive named anywhere")
            << QStringList{"list"} << 2 << "no archive: give --to URL or --data DIR";
        QTest::newRow("licence outside the data folder")
            << QStringList{"push", "--data", "DATA/A1", "--licence", "../A1", "--to", "ARCHIVE"} << 2
            << "\"../A1\" is not a site licence";
        QTest::newRow("no data folder")
            << QStringList{"push", "--data", "DIR/none", "--to", "ARCHIVE"} << 1 << "does not exist";
        QTest::newRow("no such site")
            << QStringList{"push", "--data", "DATA", "--licence", "Z9", "--to", "ARCHIVE"} << 1
            << "holds no site \"Z9\"";
        QTest::newRow("server not there")
            << QStringList{"push", "--data", "DATA", "--to", "postgresql://ann@%2Fnonexistent%2Fsocket/q7"}
            << 1 << "nothing was sent, nothing is lost: the next push sends it";
        QTest::newRow("archive not there")
            << QStringList{"list", "--to", "DIR/missing.sqlite"} << 1 << "there is no archive";
        QTest::newRow("site not archived")
            << QStringList{"fetch", "--to", "ARCHIVE", "--licence", "Z9", "--out", "DIR/z"} << 1
            << "holds no site \"Z9\"";
    }

    void failures()
    {
        QFETCH(QStringList, words);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        for (QString& word : words)
            word.replace("ARCHIVE", m_archive).replace("DATA", m_data).replace("DIR", m_dir.path());
        const ToolRun run = archive(words);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith("q7ctl: ") && run.err.contains(says), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(m_dir.filePath("missing.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestArchiveCommands)
#include "TestArchiveCommands.moc"
