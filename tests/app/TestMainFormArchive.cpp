// The site archive from the main window: the address asked for and kept in the settings, the
// site sent by the menu item and after a completed upgrade, an unreachable archive that leaves
// the site pending for a later push or the next start, and a window closed while a push runs.
#include "app/TQ7UpgradeUtilityMainForm.h"
#include "archive/Archive.h"
#include "flows/ArchiveCourier.h"
#include "flows/SiteArchiving.h"
#include "platform/FileBrowser.h"
#include "records/SiteFiles.h"
#include "tests/support/ReplacementBench.h"
#include "tests/support/Technician.h"
#include "workbench/SettingsFile.h"

#include <QAction>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kUnreachable = "postgresql://%2Ftmp%2Fnothing-here/q7";
const QString kCompleted =
    "Upgrade process successfully completed.\nPlease shut down application before upgrading the next site.";

class NoFileBrowser : public FileBrowser
{
public:
    bool openFolder(const QString&) override { return true; }
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file under folder by its name there.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(folder).relativeFilePath(path), readFile(path));
    }
    return files;
}

// The licences the archive at address holds.
QStringList archivedSites(const ArchiveAddress& address)
{
    QString error;
    const auto archive = Archive::open(address, &error);
    if (!archive)
        return {"cannot open: " + error};
    QStringList licences;
    for (const ArchivedSite& site : archive->sites().value_or(QList<ArchivedSite>{}))
        licences << site.licence;
    return licences;
}

// The site as the archive gives it back, against the folder on the PC. The session log goes on
// growing after the push (the status line's outcome is logged), so the archived one is its
// beginning.
void compareWithArchive(const ArchiveAddress& address, const QString& licence, const QString& folder)
{
    QTemporaryDir out;
    QString error;
    const auto archive = Archive::open(address, &error);
    QVERIFY2(archive, qPrintable(error));
    QVERIFY2(archive->fetch(licence, out.path()), qPrintable(archive->lastError()));
    QMap<QString, QByteArray> archived = filesUnder(out.path());
    QMap<QString, QByteArray> local = filesUnder(folder);
    archived.remove(SiteFiles::kSummaryLog);
    const QByteArray archivedLog = archived.take(SiteFiles::kSessionLog);
    const QByteArray localLog = local.take(SiteFiles::kSessionLog);
    QVERIFY(localLog.startsWith(archivedLog));
    QCOMPARE(archivedLog.isEmpty(), localLog.isEmpty());
    QCOMPARE(archived.keys(), local.keys());
    for (const QString& name : local.keys())
        QVERIFY2(archived.value(name) == local.value(name), qPrintable(name));
}

} // namespace

class TestMainFormArchive : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReplacementBench> m_world;
    // The technician of the upgrades, or a plain script where the test answers every question.
    std::unique_ptr<ScriptedOperator> m_script;
    ScriptedOperator& op() { return *m_script; }
    Technician& technician() { return static_cast<Technician&>(*m_script); }
    NoFileBrowser m_browser;
    std::unique_ptr<TQ7UpgradeUtilityMainForm> m_window;

    void openWindow()
    {
        m_window = std::make_unique<TQ7UpgradeUtilityMainForm>(
            MainFormServices{op(), m_world->clock(), m_world->folders(), m_browser, m_world->volumes(),
                             m_world->settingsPath(), &m_world->summaryLog, &m_world->ports()});
        m_window->bench().sdCopyDelayMs = 50;
        m_window->show();
        QTRY_VERIFY(m_window->findChild<QPushButton*>("UpgradeBtn")->isVisible());
    }
    SiteArchiving& archiving() { return *SiteArchiving::of(m_window->bench()); }
    QString dataRoot() const { return m_window->bench().dataFolderRoot; }
    void setAddress(const QString& address)
    {
        QVERIFY(SettingsFile(m_world->settingsPath()).saveArchiveAddress(address));
    }
    void trigger(const char* item) { m_window->findChild<QAction*>(item)->trigger(); }
    QString lastStatus() const
    {
        const QStringList texts = m_script->statusTexts();
        return texts.isEmpty() ? QString() : texts.last();
    }
    // The technician's run of a fully automated upgrade of site AB1 on the window.
    void upgrade()
    {
        m_world =
            std::make_unique<ReplacementBench>(ReplacementBench::quickBoard(sim::BoardModel::existing()));
        QVERIFY(m_world->isReady());
        technician().putsInCards(m_world->volumes(), m_world->oldBoardsCard(), m_world->makeCard("new"));
        technician().onInstallation = [this] { m_world->swapToReplacement(); };
    }

private slots:
    void init()
    {
        m_script = std::make_unique<Technician>();
        m_world = std::make_unique<ReplacementBench>();
        QVERIFY(m_world->isReady());
    }
    void cleanup()
    {
        m_window.reset();
        // No push of a test may outlive it.
        QVERIFY(ArchiveCourier::waitForAll(20000));
        m_world.reset();
        m_script.reset();
    }

    // A completed upgrade sends its site when an archive is set; an archive that cannot be
    // reached holds up nothing, and the site waits for the next push.
    void completedUpgradeSendsTheSite_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addRow("SQLite archive") << true;
        QTest::addRow("unreachable archive") << false;
    }
    void completedUpgradeSendsTheSite()
    {
        QFETCH(bool, reachable);
        upgrade();
        const QString sqlite = m_world->path("fleet/archive.sqlite");
        setAddress(reachable ? sqlite : kUnreachable);
        openWindow();
        QElapsedTimer took;
        took.start();
        trigger("FullyAutomatedUpgradeAuto2");
        QCOMPARE(op().texts(ScriptedOperator::Kind::Message).last(), kCompleted);
        QVERIFY(archiving().waitUntilDelivered(15000));
        const QString site = dataRoot() + "AB1";
        PendingSites pending(dataRoot());
        if (reachable) {
            QVERIFY2(lastStatus().startsWith("Site AB1 sent to the archive: "), qPrintable(lastStatus()));
            QVERIFY(pending.licences().isEmpty());
        } else {
            QCOMPARE(lastStatus(),
                     QString("Site AB1 could not be sent to the archive: left pending, will be sent later"));
            QCOMPARE(pending.licences(), QStringList{"AB1"});
            QVERIFY(readFile(site + "/" + SiteFiles::kSessionLog).contains("Archive: AB1 not sent: "));
            // Made reachable, the next push sends it.
            setAddress(sqlite);
            trigger("SendSiteDataToArchive1");
            QVERIFY(archiving().waitUntilDelivered(15000));
            QVERIFY2(lastStatus().startsWith("Site AB1 sent to the archive: "), qPrintable(lastStatus()));
            QVERIFY(pending.licences().isEmpty());
        }
        QVERIFY2(took.elapsed() < 60000, qPrintable(QString::number(took.elapsed())));
        const ArchiveAddress address = *ArchiveAddress::parse(sqlite);
        QCOMPARE(archivedSites(address), QStringList{"AB1"});
        compareWithArchive(address, "AB1", site);
    }

    // Without an archive address the upgrade sends nothing by itself.
    void noAddressNoPushAfterTheUpgrade()
    {
        upgrade();
        openWindow();
        trigger("FullyAutomatedUpgradeAuto2");
        QCOMPARE(op().texts(ScriptedOperator::Kind::Message).last(), kCompleted);
        QVERIFY(!archiving().busy());
        QVERIFY(!QFile::exists(dataRoot() + "Archive.sqlite"));
        QVERIFY(!QFile::exists(PendingSites(dataRoot()).path()));
    }

    // The menu item sends the selected site, or every site of the data folder before one is
    // selected; with no address set, to the file beside the data folder.
    void menuItemSendsTheSiteData_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("sent");
        QTest::addRow("the selected site") << "S2" << QStringList{"S2"};
        QTest::addRow("no site selected: every site") << "" << QStringList{"S1", "S2"};
    }
    void menuItemSendsTheSiteData()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, sent);
        openWindow();
        QVERIFY(writeFile(dataRoot() + "S1/backup_conf.bin", "one"));
        QVERIFY(writeFile(dataRoot() + "s2/photos/IMG 1.jpg", QByteArray(70000, 'x')));
        QVERIFY(writeFile(dataRoot() + "s2/Restore Record.txt", "Read-back: identical\r\n"));
        Workbench& bench = m_window->bench();
        if (!selected.isEmpty()) {
            bench.siteLicense = selected;
            bench.siteDataDir = dataRoot() + "s2/";
        }
        trigger("SendSiteDataToArchive1");
        QVERIFY(archiving().waitUntilDelivered(15000));
        const ArchiveAddress beside = ArchiveAddress::besideDataFolder(dataRoot());
        QCOMPARE(archivedSites(beside), sent);
        compareWithArchive(beside, "S2", dataRoot() + "s2");
        // A second push finds nothing new.
        trigger("SendSiteDataToArchive1");
        QVERIFY(archiving().waitUntilDelivered(15000));
        QVERIFY2(lastStatus().endsWith("sent to the archive: 0 new files"), qPrintable(lastStatus()));
    }

    // The address is asked for until it is one or empty, and kept in its own section.
    void archiveAddressIsAskedForAndKept_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("kept");
        QTest::addRow("a file") << QStringList{"sqlite:/srv/q7/archive.sqlite"} << ""
                                << "sqlite:/srv/q7/archive.sqlite";
        QTest::addRow("a server") << QStringList{"postgresql://q7@db.example/q7"} << ""
                                  << "postgresql://q7@db.example/q7";
        QTest::addRow("a password refused, then a file")
            << QStringList{"postgresql://q7:secret@db/q7", "/srv/a.sqlite"}
            << "This archive address cannot be used:\nan archive address may not hold a password: PostgreSQL "
               "reads it from PGPASSWORD or ~/.pgpass"
            << "/srv/a.sqlite";
        QTest::addRow("not an address, then cancelled")
            << QStringList{"http://db/q7"}
            << "This archive address cannot be used:\n\"http://db/q7\" is not an archive address: give a "
               "file "
               "path, sqlite:PATH or postgresql://[user@]host[:port]/dbname"
            << "sqlite:/old.sqlite";
        QTest::addRow("emptied") << QStringList{"  "} << ""
                                 << "";
    }
    void archiveAddressIsAskedForAndKept()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, kept);
        setAddress("sqlite:/old.sqlite");
        m_script = std::make_unique<ScriptedOperator>();
        op().answerText("Jo Bloggs");
        openWindow();
        const bool cancelled = kept == "sqlite:/old.sqlite";
        for (const QString& text : typed)
            op().answerText(text);
        if (cancelled)
            op().answerText(std::nullopt);
        trigger("ArchiveAddress1");
        QVERIFY(op().scriptDone());
        const QStringList messages = op().texts(ScriptedOperator::Kind::Message);
        QCOMPARE(messages, refusal.isEmpty() ? QStringList{} : QStringList{refusal});
        QCOMPARE(SettingsFile(m_world->settingsPath()).archiveAddress(), kept);
        const QByteArray ini = readFile(m_world->settingsPath());
        QVERIFY2(ini.contains("[Archive]\r\nAddress=") || ini.contains("[Archive]\nAddress="),
                 ini.constData());
    }

    // Closing the window while a push waits for the archive neither waits for it nor crashes;
    // the push finishes alone, and the site stays pending until a push that reports back.
    void windowClosedWhileAPushRuns()
    {
        openWindow();
        const QString root = dataRoot();
        QVERIFY(writeFile(root + "S1/backup_conf.bin", "one"));
        const QString file = m_world->path("archive.sqlite");
        setAddress(file);
        {
            // Made first, then held: the push waits for the lock.
            QString error;
            QVERIFY2(Archive::open(*ArchiveAddress::parse(file), &error), qPrintable(error));
        }
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
            holder.setDatabaseName(file);
            QVERIFY(holder.open());
            QSqlQuery lock(holder);
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            trigger("SendSiteDataToArchive1");
            QVERIFY(archiving().busy());
            QTest::qWait(200);
            QElapsedTimer took;
            took.start();
            QVERIFY(m_window->close());
            m_window.reset();
            QVERIFY2(took.elapsed() < 1000, qPrintable(QString::number(took.elapsed())));
            QVERIFY(!ArchiveCourier::waitForAll(100));
            QCOMPARE(PendingSites(root).licences(), QStringList{"S1"});
            QVERIFY(lock.exec("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase("holder");
        QVERIFY(ArchiveCourier::waitForAll(20000));

        // The next start sends what is still pending (the push left alone sent it whole, or not at
        // all: the site was not begun).
        openWindow();
        QVERIFY(archiving().waitUntilDelivered(15000));
        QVERIFY2(lastStatus().startsWith("Site S1 sent to the archive: "), qPrintable(lastStatus()));
        QCOMPARE(archivedSites(*ArchiveAddress::parse(file)), QStringList{"S1"});
        QVERIFY(PendingSites(dataRoot()).licences().isEmpty());
    }
};

QTEST_MAIN(TestMainFormArchive)
#include "TestMainFormArchive.moc"
