// A whole fully automated upgrade as a technician rehearses it with q7-demo: the real main
// window and the real dialogs, every one answered by the robot by its title and text, the board
// swapped and the cards inserted with clicks on the bench while the program's question waits.
// The demo's fast clock skips the fixed waits; the board's replies come in real time.
#include "sim/BoardModel.h"
#include "tools/q7-demo/DemoClock.h"
#include "tests/tools/DemoRig.h"
#include "tests/support/ModalRobot.h"
#include "app/QtOperator.h"
#include "tools/q7-demo/SimulationBench.h"
#include "files/SummaryLog.h"
#include "flows/ArchiveCourier.h"
#include "flows/SiteArchiving.h"
#include "workbench/SettingsFile.h"
#include "app/TQ7UpgradeUtilityMainForm.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestDemoUpgrade : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    DemoClock m_clock{true};
    QtOperator m_op;
    SummaryLog m_summaryLog;
    std::unique_ptr<DemoRig> m_rig;
    DemoSession* m_session = nullptr;
    TQ7UpgradeUtilityMainForm* m_window = nullptr;
    SimulationBench* m_bench = nullptr;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The demo's settings name a site archive of its own, as a rehearsal bench's may.
        QVERIFY(SettingsFile(m_dir.filePath("q7-demo.ini")).saveArchiveAddress(archivePath()));
        m_rig = std::make_unique<DemoRig>(m_dir.path());
        QString error;
        QVERIFY2(m_rig->start({m_op, m_clock, &m_clock, &m_summaryLog}, &error), qPrintable(error));
        m_session = &m_rig->session();
        m_window = &m_rig->window();
        m_bench = &m_rig->bench();
        m_op.setOwner(m_window);
    }

    void cleanup()
    {
        m_rig.reset();
        QVERIFY(ArchiveCourier::waitForAll(20000));
    }

    QString archivePath() const { return m_dir.filePath("archive/demo.sqlite"); }

    void aWholeUpgradeRehearsedOnTheBench()
    {
        const sim::BoardModel existing = m_session->model();
        const QString oldCard = m_session->cardFolder(DemoSession::Card::OldBoard);
        const QString newCard = m_session->cardFolder(DemoSession::Card::Replacement);
        const QStringList logs = QDir(oldCard).entryList({"*.csv", "*.CSV"}, QDir::Files);
        QVERIFY(!logs.isEmpty());
        ModalRobot robot(DemoRig::kWatchdogMs);
        robot.answer("Operator Name", "Please enter you name", "OK", "Jo Bloggs");
        m_rig->queueUpgrade(robot, {});

        QElapsedTimer took;
        took.start();
        m_window->show();
        m_bench->show();
        auto* start = m_window->findChild<QPushButton*>("UpgradeBtn");
        QTRY_VERIFY_WITH_TIMEOUT(start->isVisible(), DemoRig::kWatchdogMs);
        start->click();
        qInfo("the rehearsed upgrade took %lld ms", took.elapsed());
        QVERIFY2(robot.done(), "windows the upgrade should have shown did not come");
        QVERIFY(start->isHidden());
        QVERIFY(m_session->insertedCard() == DemoSession::Card::Replacement);

        // The site folder: the backups as the old board held them, its logs and photographs, both
        // reports, the replacement board's own records, the restore's record and the session log.
        const QString root = m_window->bench().dataFolderRoot;
        const QDir site(root + "DEMO1");
        QCOMPARE(contentOf(site.filePath("backup_conf.bin")), existing.structures[sim::BoardModel::kConfig]);
        QCOMPARE(contentOf(site.filePath("backup_cal.bin")), existing.structures[sim::BoardModel::kCal]);
        QCOMPARE(contentOf(site.filePath("backup_BasicCal.bin")),
                 existing.structures[sim::BoardModel::kBasicCal]);
        for (const char* name : {"Backup_Totalisers.bin", "conf.bin", "cal.bin", "BasicCal.bin",
                                 "Restore Record.txt", "Session Log.txt", "backup.sha256"})
            QVERIFY2(QFileInfo(site.filePath(name)).size() > 0, name);
        QCOMPARE(site.entryList({"Totalisers Log - *.txt"}, QDir::Files).size(), 1);
        QCOMPARE(site.entryList({"Pre Upgrade Report _DEMO1_*.pdf"}, QDir::Files).size(), 1);
        QCOMPARE(site.entryList({"Post Upgrade Q7 Report _DEMO1_*.pdf"}, QDir::Files).size(), 1);
        QVERIFY(contentOf(site.filePath("Restore Record.txt")).contains("Read-back: identical"));
        for (const QString& log : logs) {
            QCOMPARE(contentOf(site.filePath(log)), contentOf(oldCard + '/' + log));
            QCOMPARE(contentOf(newCard + '/' + log), contentOf(oldCard + '/' + log));
        }
        for (const QString& photo : QDir(m_session->cameraFolder()).entryList(QDir::Files))
            QCOMPARE(contentOf(site.filePath(photo)), contentOf(m_session->cameraFolder() + '/' + photo));

        // The replacement board carries the old one's calibration and totals, and its
        // configuration but for the settings a board keeps of its own.
        const sim::BoardModel replacement = m_session->model();
        QCOMPARE(replacement.structures[sim::BoardModel::kCal], existing.structures[sim::BoardModel::kCal]);
        QCOMPARE(replacement.factoryCal, existing.structures[sim::BoardModel::kCal]);
        QCOMPARE(replacement.totals, existing.totals);
        const QByteArray config = replacement.structures[sim::BoardModel::kConfig];
        const QByteArray oldConfig = existing.structures[sim::BoardModel::kConfig];
        QCOMPARE(config.size(), oldConfig.size());
        for (qsizetype at = 0; at < config.size(); ++at)
            if (at < 278 || at > 285)
                QVERIFY2(config[at] == oldConfig[at], qPrintable(QString("configuration byte %1").arg(at)));

        const QList<QByteArray> summary = contentOf(root + "SummaryLog.csv").split('\n');
        QCOMPARE(summary.size(), 3); // the header, the upgrade's line, nothing after the last CR LF
        QVERIFY(summary[1].startsWith("Jo Bloggs,") || summary[1].contains(",Jo Bloggs,"));
        QVERIFY(summary[1].contains(",DEMO1,") || summary[1].startsWith("DEMO1,"));
        QCOMPARE(summary[1].count(','), 38);

        // The completed upgrade went to the archive the demo's settings name.
        SiteArchiving* archiving = SiteArchiving::of(m_window->bench());
        QVERIFY(archiving && archiving->waitUntilDelivered(DemoRig::kWatchdogMs));
        QString error;
        const auto archive = Archive::open(*ArchiveAddress::parse(archivePath()), &error);
        QVERIFY2(archive, qPrintable(error));
        const auto sites = archive->sites();
        QVERIFY(sites && sites->size() == 1);
        QCOMPARE(sites->first().licence, QString("DEMO1"));
        QVERIFY(sites->first().completed);
        QCOMPARE(sites->first().files, int(site.entryList(QDir::Files).size()));
    }
};

QTEST_MAIN(TestDemoUpgrade)
#include "TestDemoUpgrade.moc"
