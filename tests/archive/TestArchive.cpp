/*
 * Tests the site archive against SQLite and, where a server can be started, PostgreSQL. Helpers
 * build a data folder in the program's layout: per-site folders of deterministic files and a
 * SummaryLog.csv of 38-field lines. Each test opens a fresh archive with openArchive, pushes site
 * folders with pushSite, fetches them into new folders and compares the files byte for byte. Other
 * cases parse addresses, make second versions of files, damage stored bytes, open a server that
 * does not answer and try destructive SQL as a technician. cleanup stops any server and empties
 * the shared folder, so every row starts clean.
 */
#include "archive/Archive.h"
#include "archive/ArchiveAddress.h"
#include "tests/support/PostgresServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Deterministic: the same size and seed always give the same bytes, so files differ between sites
// only through their seeds.
QByteArray noise(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    for (char& c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

void put(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders first, so nested names such as "SD Card/LOG0001.CSV" can be
    // written. A failed check returns only from this helper.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be read comes back as "<missing>", not as empty, so it never compares
    // equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file under folder by its relative name, with its bytes.
QMap<QString, QByteArray> contents(const QString& folder)
{
    // A QMap keeps the names sorted, so two folders compare equal whatever order the iterator
    // visits them in.
    QMap<QString, QByteArray> all;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        all.insert(QDir(folder).relativeFilePath(path), bytesOf(path));
    }
    return all;
}

// Thirty-eight column names, each followed by a comma, ending the line with a trailing comma just
// as each summary line does.
const QByteArray kHeader =
    "Site_License,MeterID,Upgrade_Date/"
    "Time,Operator,Upgrade_Type,HW_Revision_B,SFO_Num_B,FW_ver_B,HW_Revision_A,"
    "SFO_Num_A,FW_ver_A,DateTime_B,Hours_Diff,RTC_Error,Num_Resets,BACKUP_CC,BACKUP_TOTALS,BACKUP_DATAFILES,"
    "BACKUP_REPORT,RESTORE_CC,RESTORE_TOTALS,RESTORE_DATAFILES,FINAL_REPORT,UPG_COMPLETED,IMAGES_ADDED,FW_"
    "Totals_B,"
    "FW_Totals_A,SystemFault_B,SystemFault_A,selfTest_B,selfTest_A,pnf_B,pnf_A,Coil_Current,PNF_Detection,"
    "Pipe_Diameter,TubeZero,Tube_Factor3,";

// A summary line as the program writes it: 38 fields, each followed by a comma.
QByteArray summaryLine(const QByteArray& licence, const QByteArray& meterId, const QByteArray& when,
                       const QByteArray& who, bool completed)
{
    // Fields 1 to 4 come from the arguments; the rest up to field 15 are fixed.
    QByteArray line =
        licence + ',' + meterId + ',' + when + ',' + who + ",1,r1.2,SFO 1,1.02,r2.0,SFO 2,2.01, , , ,3,";
    // Nine step flags fill fields 16 to 24. The last of them, UPG_COMPLETED, is 0 only when
    // completed is false.
    for (int step = 0; step < 9; ++step)
        line += (step == 8 ? (completed ? "1," : "0,") : "1,");
    // Fields 25 to 38. The last one, Tube_Factor3, is "1.00000", which roundTrip reads back at
    // field index 37.
    line += "0,1234567.875,1234567.875,0,0,0,0,0,0,180,1,100,0.12345,1.00000,";
    return line;
}

// A site folder of every kind of file the program keeps for a site.
void makeSite(const QString& data, const QString& licence, quint32 seed, qsizetype photoSize = 300'000)
{
    // Eleven files per site, the count that every push and fetch below expects; photoSize sets the
    // size of the photograph.
    const QString site = data + QLatin1Char('/') + licence + QLatin1Char('/');
    put(site + "backup_conf.bin", noise(1024, seed));
    put(site + "backup_cal.bin", noise(512, seed + 1));
    put(site + "backup_BasicCal.bin", noise(256, seed + 2));
    put(site + "Backup_Totalisers.bin", noise(40, seed + 3));
    put(site + "backup.sha256", "0123  backup_conf.bin\n");
    put(site + "Totalisers Log - 4711.txt", "Forward total 1234567.875\r\n");
    put(site + "Pre-upgrade Report.pdf", "%PDF-1.4\n" + noise(40'000, seed + 4));
    put(site + "Session Log.txt", "07:00:01 Backup started\r\n");
    put(site + "Restore Record.txt", "Restore of " + licence.toUtf8() + "\r\nRead-back: identical\r\n");
    put(site + "SD Card/LOG0001.CSV", noise(20'000, seed + 5));
    put(site + "Photos/meter.jpg", "\xff\xd8\xff" + noise(photoSize, seed + 6));
}

} // namespace

class TestArchive : public QObject
{
    Q_OBJECT

private:
    // The archive of the row's engine, made fresh for the test; nullptr after a skip or failure.
    std::unique_ptr<Archive> openArchive(const QString& engine);
    // Set only for PostgreSQL rows; the server runs until cleanup resets it.
    std::unique_ptr<PostgresServer> m_server;
    // One temporary folder serves the whole run and is emptied after each test and row.
    QTemporaryDir m_folder;

private slots:
    void init();
    void cleanup();

    void addresses_data();
    void addresses();

    void roundTrip_data();
    void roundTrip();
    void changedFileIsANewVersion_data();
    void changedFileIsANewVersion();
    void damagedBytesAreRefused();
    void unreachableArchiveSaysWhy();
    void technicianMayNotRemove();
};

void TestArchive::init()
{
    QVERIFY(m_folder.isValid());
}

void TestArchive::cleanup()
{
    // The server is stopped before the folder is emptied.
    m_server.reset();
    // Every test and every row starts from an empty folder.
    QDir(m_folder.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder.path()));
}

std::unique_ptr<Archive> TestArchive::openArchive(const QString& engine)
{
    // SQLite rows use a file inside the test folder; PostgreSQL rows replace it with the started
    // server's address.
    QString address = m_folder.filePath(QStringLiteral("archive/Archive.sqlite"));
    if (engine == QLatin1String("postgresql")) {
        // A non-empty reason means no server can run here; OPEN_ARCHIVE skips such rows before
        // reaching this point.
        if (const QString why = PostgresServer::unavailable(); !why.isEmpty())
            return nullptr;
        m_server = std::make_unique<PostgresServer>();
        if (!m_server->start()) {
            qWarning("%s", qPrintable(m_server->error()));
            return nullptr;
        }
        address = m_server->address();
    }
    QString error;
    // The address goes through the same parser as a typed one, so a bad test address fails here
    // and gives its reason.
    const std::optional<ArchiveAddress> parsed = ArchiveAddress::parse(address, &error);
    if (!parsed) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    // init runs on each fresh archive so that its tables exist before the test pushes. A failure
    // of either step is printed as a warning with its reason.
    std::unique_ptr<Archive> archive = Archive::open(*parsed, &error);
    if (!archive)
        qWarning("%s", qPrintable(error));
    else if (!archive->init())
        qWarning("%s", qPrintable(archive->lastError()));
    return archive;
}

// A macro rather than a function, because QSKIP and QVERIFY must return from the test function
// that expands it.
#define OPEN_ARCHIVE(engine, archive)                                                                        \
    if (engine == QLatin1String("postgresql") && !PostgresServer::unavailable().isEmpty())                   \
        QSKIP(qPrintable(PostgresServer::unavailable()));                                                    \
    std::unique_ptr<Archive> archive = openArchive(engine);                                                  \
    QVERIFY(archive)

void TestArchive::addresses_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown"); // or the start of the refusal

    QTest::newRow("plain path") << "/media/stick/Archive.sqlite" << true << "/media/stick/Archive.sqlite";
    QTest::newRow("sqlite: prefix") << "sqlite:/srv/share/Q7.sqlite" << true << "/srv/share/Q7.sqlite";
    QTest::newRow("server") << "postgresql://tech@db.example:5433/q7" << true
                            << "postgresql://tech@db.example:5433/q7";
    QTest::newRow("socket folder") << "postgresql://%2Frun%2Fpostgresql/q7" << true
                                   << "postgresql:///run/postgresql/q7";
    QTest::newRow("socket as option")
        << "postgres:///q7?host=/tmp/sock&user=tech" << true << "postgresql://tech@/tmp/sock/q7";
    // Refused rows: a password in either place, no database, a port of 99999, another scheme, or
    // nothing but spaces.
    QTest::newRow("password in user part")
        << "postgresql://tech:secret@db/q7" << false << "an archive address may not hold a password";
    QTest::newRow("password as option")
        << "postgresql://tech@db/q7?password=secret" << false << "an archive address may not hold a password";
    QTest::newRow("no database") << "postgresql://db" << false
                                 << "\"postgresql://db\" is not an archive address";
    QTest::newRow("bad port") << "postgresql://db:99999/q7" << false << "\"99999\" is not a port number";
    QTest::newRow("other scheme") << "mysql://db/q7" << false
                                  << "\"mysql://db/q7\" is not an archive address";
    QTest::newRow("empty") << "  " << false << "no archive address was given";
}

void TestArchive::addresses()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);
    QString error;
    const std::optional<ArchiveAddress> address = ArchiveAddress::parse(text, &error);
    QCOMPARE(address.has_value(), accepted);
    if (accepted)
        QCOMPARE(address->shown(), shown);
    else
        QVERIFY2(error.startsWith(shown), qPrintable(error));
    // Whatever was typed, a password never comes back in a message.
    QVERIFY(!error.contains(QLatin1String("secret")));
}

void TestArchive::roundTrip_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("sqlite") << "sqlite";
    QTest::newRow("postgresql") << "postgresql";
}

void TestArchive::roundTrip()
{
    QFETCH(QString, engine);
    OPEN_ARCHIVE(engine, archive);
    const QString data = m_folder.filePath(QStringLiteral("data"));
    makeSite(data, QStringLiteral("Site7"), 7, 2'000'000);
    makeSite(data, QStringLiteral("Site8"), 8);
    // The operator's name holds a comma, so that field is quoted in the CSV line.
    const QByteArray line7 = summaryLine("Site7", "4711", "13/12/2026 07:30:00", "\"Müller, J\"", true);
    // The same site's licence typed in another letter case on a later upgrade is the same site.
    const QByteArray line7again = summaryLine("SITE7", "4711", "14/12/2026 08:00:00", "Smith", false);
    put(data + "/SummaryLog.csv", kHeader + "\r\n" +
                                      summaryLine("Site8", "4712", "13/12/2026", "Smith", true) + "\r\n" +
                                      line7 + "\r\n" + line7again + "\r\n");
    const ArchivedBy by{QStringLiteral("laptop-1"), QStringLiteral("Müller, J")};

    // Each site is pushed with the same summary log, yet only its own lines count: two for Site7
    // and one for Site8.
    for (const QString& licence : siteFolders(data)) {
        const std::optional<SitePush> first =
            archive->pushSite(data + QLatin1Char('/') + licence, licence, data + "/SummaryLog.csv", by);
        QVERIFY2(first, qPrintable(archive->lastError()));
        QCOMPARE(first->newFiles, 11);
        QCOMPARE(first->unchangedFiles, 0);
        QCOMPARE(first->newSummaryLines, licence == QLatin1String("Site7") ? 2 : 1);
    }
    // Pushed again, nothing is sent.
    const std::optional<SitePush> again =
        archive->pushSite(data + "/Site7", "Site7", data + "/SummaryLog.csv", by);
    QVERIFY2(again, qPrintable(archive->lastError()));
    QCOMPARE(again->newFiles, 0);
    QCOMPARE(again->unchangedFiles, 11);
    QCOMPARE(again->newSummaryLines, 0);

    const QString out = m_folder.filePath(QStringLiteral("fetched"));
    // Fetched with a lower-case licence, which still finds Site7.
    QVERIFY2(archive->fetch(QStringLiteral("site7"), out), qPrintable(archive->lastError()));
    QMap<QString, QByteArray> fetched = contents(out);
    // The fetched summary log holds the header and only Site7's two lines, in their original
    // order. What remains must equal the site folder.
    QCOMPARE(fetched.take(QStringLiteral("SummaryLog.csv")),
             kHeader + "\r\n" + line7 + "\r\n" + line7again + "\r\n");
    QCOMPARE(fetched, contents(data + "/Site7"));
    // The fetched photograph keeps its modification time.
    QCOMPARE(QFileInfo(out + "/Photos/meter.jpg").lastModified(),
             QFileInfo(data + "/Site7/Photos/meter.jpg").lastModified());

    const std::optional<QList<ArchivedSite>> sites = archive->sites();
    QVERIFY2(sites, qPrintable(archive->lastError()));
    QCOMPARE(sites->size(), 2);
    // Site7 comes first. Its upgrade details come from its later line, the one typed as "SITE7",
    // which is not completed.
    const ArchivedSite& site7 = sites->at(0);
    QCOMPARE(site7.licence, QStringLiteral("Site7"));
    QCOMPARE(site7.lastUpgrade, QStringLiteral("14/12/2026 08:00:00"));
    QCOMPARE(site7.operatorName, QStringLiteral("Smith"));
    QCOMPARE(site7.meterId, QStringLiteral("4711"));
    QCOMPARE(site7.completed, false);
    QCOMPARE(site7.verdict, QStringLiteral("Read-back: identical"));
    QCOMPARE(site7.files, 11);
    // Eleven files, each still in its first version.
    QCOMPARE(site7.versions, 11);

    const std::optional<QList<ArchivedSummaryLine>> lines = archive->summaryLines();
    QVERIFY2(lines, qPrintable(archive->lastError()));
    // All three lines from both sites. Commas inside quotes do not split fields, so field 3 is the
    // name without its quotes.
    QCOMPARE(lines->size(), 3);
    QCOMPARE(lines->at(0).fields.size(), 38);
    QCOMPARE(lines->at(0).fields.at(3), QStringLiteral("Müller, J"));
    QCOMPARE(lines->at(0).fields.at(37), QStringLiteral("1.00000"));

    // A licence with no site makes fetch fail, and the error says which licence.
    QVERIFY(!archive->fetch(QStringLiteral("Site9"), out));
    QVERIFY2(archive->lastError().contains(QLatin1String("holds no site \"Site9\"")),
             qPrintable(archive->lastError()));
}

void TestArchive::changedFileIsANewVersion_data()
{
    roundTrip_data();
}

void TestArchive::changedFileIsANewVersion()
{
    QFETCH(QString, engine);
    OPEN_ARCHIVE(engine, archive);
    const QString data = m_folder.filePath(QStringLiteral("data"));
    makeSite(data, QStringLiteral("Site7"), 7);
    const ArchivedBy by{QStringLiteral("laptop-1"), QStringLiteral("Smith")};
    // No SummaryLog.csv exists in this test, so the push carries files only.
    QVERIFY2(archive->pushSite(data + "/Site7", "Site7", data + "/SummaryLog.csv", by),
             qPrintable(archive->lastError()));
    const QByteArray before = bytesOf(data + "/Site7/Session Log.txt");

    QThread::msleep(1100); // the earlier state is asked for to the second
    // Sleeping on both sides puts "between" more than a second after the first push and before the
    // second, so a fetch as at "between" selects the first versions.
    const QDateTime between = QDateTime::currentDateTime();
    QThread::msleep(1100);
    put(data + "/Site7/Session Log.txt", before + "07:10:00 Restore started\r\n");
    put(data + "/Site7/Restore Record.txt", "Read-back: differs: Calibration\r\n");
    const std::optional<SitePush> second =
        archive->pushSite(data + "/Site7", "Site7", data + "/SummaryLog.csv", by);
    QVERIFY2(second, qPrintable(archive->lastError()));
    // Two of the eleven files changed: two new versions and nine unchanged files.
    QCOMPARE(second->newFiles, 2);
    QCOMPARE(second->unchangedFiles, 9);

    const QString now = m_folder.filePath(QStringLiteral("now"));
    QVERIFY2(archive->fetch("Site7", now), qPrintable(archive->lastError()));
    // No summary lines were stored, so the fetch writes no summary log and the folders match file
    // for file.
    QCOMPARE(contents(now), contents(data + "/Site7"));
    const QString earlier = m_folder.filePath(QStringLiteral("earlier"));
    // Fetching as at "between" gives back the first state: the old Session Log and still eleven
    // files.
    QVERIFY2(archive->fetch("Site7", earlier, between), qPrintable(archive->lastError()));
    QCOMPARE(bytesOf(earlier + "/Session Log.txt"), before);
    QCOMPARE(contents(earlier).size(), 11);

    const std::optional<QList<ArchivedSite>> sites = archive->sites();
    QVERIFY(sites);
    QCOMPARE(sites->at(0).files, 11);
    // Eleven first versions plus two new ones make 13. The verdict follows the newer Restore
    // Record.
    QCOMPARE(sites->at(0).versions, 13);
    QCOMPARE(sites->at(0).verdict, QStringLiteral("Read-back: differs: Calibration"));
}

void TestArchive::damagedBytesAreRefused()
{
    const QString data = m_folder.filePath(QStringLiteral("data"));
    std::unique_ptr<Archive> archive = openArchive(QStringLiteral("sqlite"));
    QVERIFY(archive);
    put(data + "/Site7/backup_conf.bin", noise(1024, 1));
    QVERIFY(archive->pushSite(data + "/Site7", "Site7", data + "/SummaryLog.csv", {"pc", "op"}));
    // The archive is closed before its database file is edited through a second connection.
    archive.reset();
    {
        // A disk's bit flip, or a hand's edit: the bytes no longer match their digest.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("edit"));
        db.setDatabaseName(m_folder.filePath(QStringLiteral("archive/Archive.sqlite")));
        QVERIFY(db.open());
        QSqlQuery edit(db);
        // Zero bytes of the same length as the file, so only a digest check can tell them apart
        // from the original.
        QVERIFY2(edit.exec(QStringLiteral("UPDATE blobs SET content = zeroblob(1024)")),
                 qPrintable(edit.lastError().text()));
        db.close();
    }
    // Called after db has left the scope above, so no handle to the "edit" connection remains.
    QSqlDatabase::removeDatabase(QStringLiteral("edit"));
    archive = openArchive(QStringLiteral("sqlite"));
    QVERIFY(archive);
    // The damaged file is named in the error and is not written to the output folder.
    QVERIFY(!archive->fetch("Site7", m_folder.filePath(QStringLiteral("out"))));
    QVERIFY2(archive->lastError().contains(QLatin1String("backup_conf.bin damaged")),
             qPrintable(archive->lastError()));
    QVERIFY(!QFile::exists(m_folder.filePath(QStringLiteral("out/backup_conf.bin"))));
}

void TestArchive::unreachableArchiveSaysWhy()
{
    // An empty folder is given as the socket folder, so no server listens there.
    const QString nowhere = m_folder.filePath(QStringLiteral("no-server"));
    QVERIFY(QDir().mkpath(nowhere));
    const std::optional<ArchiveAddress> address = ArchiveAddress::parse(
        QStringLiteral("postgresql://tech@%1/q7").arg(QString::fromLatin1(QUrl::toPercentEncoding(nowhere))));
    QVERIFY(address);
    QString error;
    QElapsedTimer waited;
    waited.start();
    QVERIFY(!Archive::open(*address, &error));
    QVERIFY2(
        error.startsWith(QStringLiteral("cannot open the archive postgresql://tech@%1/q7: ").arg(nowhere)),
        qPrintable(error));
    // Opening has to give up within 15 seconds rather than keep waiting for a server.
    QVERIFY(waited.elapsed() < 15'000);
}

void TestArchive::technicianMayNotRemove()
{
    // The admin archive is opened, and so initialised, with the server's default address. tech is
    // given only the technician role.
    OPEN_ARCHIVE(QStringLiteral("postgresql"), admin);
    QVERIFY2(
        m_server->sql(QStringLiteral("CREATE ROLE tech LOGIN IN ROLE %1").arg(Archive::technicianRole())),
        qPrintable(m_server->error()));
    const QString data = m_folder.filePath(QStringLiteral("data"));
    makeSite(data, QStringLiteral("Site7"), 7);
    QString error;
    // A technician may not set the archive up.
    QVERIFY2(m_server->sql(QStringLiteral("CREATE DATABASE bare")), qPrintable(m_server->error()));
    // The bare database was never initialised and is reached as tech.
    QString bare = m_server->address("tech");
    bare.replace(QLatin1String("/q7"), QLatin1String("/bare"));
    std::unique_ptr<Archive> unset = Archive::open(*ArchiveAddress::parse(bare), &error);
    QVERIFY2(unset, qPrintable(error));
    QVERIFY(!unset->pushSite(data + "/Site7", "Site7", data + "/SummaryLog.csv", {"pc", "tech"}));
    // The refusal ends with the command its administrator has to run, quoting the shown address.
    QVERIFY2(unset->lastError().endsWith(
                 QLatin1String("is not set up: its administrator runs \"q7ctl archive init "
                               "--to ") +
                 unset->address().shown() + "\" first"),
             qPrintable(unset->lastError()));
    QVERIFY(!unset->init());
    unset.reset();

    std::unique_ptr<Archive> tech = Archive::open(*ArchiveAddress::parse(m_server->address("tech")), &error);
    QVERIFY2(tech, qPrintable(error));
    // On the initialised database the technician can push.
    QVERIFY2(tech->pushSite(data + "/Site7", "Site7", data + "/SummaryLog.csv", {"pc", "tech"}),
             qPrintable(tech->lastError()));
    tech.reset();

    // A direct connection as tech through the server's socket folder, without going through
    // Archive.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("tech"));
    db.setHostName(m_server->socketFolder());
    db.setDatabaseName(QStringLiteral("q7"));
    db.setUserName(QStringLiteral("tech"));
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
    {
        QSqlQuery query(db);
        // Each statement would delete or damage stored history, and each must fail for lack of
        // rights.
        for (const char* statement :
             {"DELETE FROM file_versions", "UPDATE blobs SET size = 0", "TRUNCATE sites CASCADE",
              "DELETE FROM summary_lines", "DROP TABLE blobs"}) {
            QVERIFY2(!query.exec(QString::fromLatin1(statement)), statement);
            QVERIFY2(query.lastError().text().contains(QLatin1String("permission denied")) ||
                         query.lastError().text().contains(QLatin1String("must be owner")),
                     qPrintable(query.lastError().text()));
        }
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*) FROM file_versions")));
        QVERIFY(query.next());
        // All eleven versions from the push are still there.
        QCOMPARE(query.value(0).toInt(), 11);
    }
    db.close();
    // The handle is dropped before removeDatabase, so the named connection is no longer in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("tech"));
}

// The test needs no widgets, so it runs without a GUI application.
QTEST_GUILESS_MAIN(TestArchive)
#include "TestArchive.moc"
