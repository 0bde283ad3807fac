#include "platform/FileBrowser.h"
#include "tests/support/TestWorld.h"
#include "workbench/SessionLog.h"
#include "files/SummaryLog.h"
#include "app/TQ7UpgradeUtilityMainForm.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QtTest>

using Answer = Operator::Answer;

namespace {
class NoFileBrowser : public FileBrowser
{
public:
    bool openFolder(const QString&) override { return true; }
};
} // namespace

// The main window's menu items run their workflows on the window's own workbench.
class TestMainFormWorkflows : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestWorld> m_world;
    NoFileBrowser m_browser;
    SummaryLog m_summaryLog;
    std::unique_ptr<TQ7UpgradeUtilityMainForm> m_window;

    QByteArray siteFile(const QString& site, const QString& name) const
    {
        QFile file(m_window->bench().dataFolderRoot + site + "/" + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The technician's answers through a backup; duringTransfer runs as the records start coming.
    void answerBackup(
        const QString& licence, std::function<void()> duringTransfer = [] {})
    {
        m_world->op()
            .answer(Answer::Ok)
            .answerLicense(licence)
            .before(std::move(duringTransfer))
            .answerText("R1")
            .answerSfo("SFO 12345 6789")
            .answer(Answer::No);
    }
    // Shown, the window first asks for the operator's name.
    void showPastTheOperatorPrompt()
    {
        m_world->op().answerText("Jo Bloggs");
        m_window->show();
        QTRY_VERIFY(m_world->op().scriptDone());
    }
    QByteArray summaryLog() const
    {
        QFile file(m_window->bench().dataFolderRoot + SummaryLog::fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QAction* item(const char* name) const { return m_window->findChild<QAction*>(QLatin1String(name)); }
    bool siteItemsEnabled() const
    {
        return item("CopydatafilesfromSDcard1")->isEnabled() && item("CopyfilestoSDCard1")->isEnabled() &&
               item("AddImagestoFolder")->isEnabled();
    }
    bool siteItemsDisabled() const
    {
        return !item("CopydatafilesfromSDcard1")->isEnabled() && !item("CopyfilestoSDCard1")->isEnabled() &&
               !item("AddImagestoFolder")->isEnabled();
    }

private slots:
    void init()
    {
        m_world = TestWorld::build().withBoards().make();
        QVERIFY(m_world->isReady());
        m_window = std::make_unique<TQ7UpgradeUtilityMainForm>(
            MainFormServices{m_world->op(), m_world->clock(), m_world->folders(), m_browser,
                             m_world->volumes(), m_world->settingsPath(), &m_summaryLog, &m_world->ports()});
        m_window->bench().operatorName = "Jo Bloggs";
        m_window->findChild<QPushButton*>("UpgradeBtn")->show();
    }
    void cleanup()
    {
        m_window.reset();
        m_world.reset();
    }

    void collectCcsDataItemRunsTheBackup()
    {
        QVERIFY2(siteItemsDisabled(), "no site is selected at start");
        answerBackup("ab.c 1");
        item("BackupSite1")->trigger();
        QVERIFY(m_world->op().scriptDone());
        QCOMPARE(m_world->op().texts(ScriptedOperator::Kind::Message).last(),
                 QString("CCS information from Existing Q7 board collected successfully"));
        QCOMPARE(m_window->windowTitle(),
                 QString("Q7 Upgrade Utility   Site License/Data Directory = AB_C1"));
        QVERIFY(siteItemsEnabled());
        QVERIFY(m_window->findChild<QPushButton*>("UpgradeBtn")->isHidden());
        QVERIFY(QFile::exists(m_window->bench().dataFolderRoot + "ab_c1/backup_conf.bin"));
    }

    // Closing the window under a running workflow would end the program beneath it, and every
    // later question of the workflow would seem answered. It is refused, without holding up the
    // workflow, which ends as it would have; afterwards the window closes.
    void closingWhileAWorkflowRunsIsRefused()
    {
        showPastTheOperatorPrompt();
        answerBackup("S1", [this] { QTimer::singleShot(0, m_window.get(), &QWidget::close); });
        item("BackupSite1")->trigger();
        QVERIFY(m_world->op().scriptDone());
        QCOMPARE(m_world->op().texts(ScriptedOperator::Kind::Message).last(),
                 QString("CCS information from Existing Q7 board collected successfully"));
        QVERIFY(m_window->isVisible());
        auto* refused = m_window->findChild<QMessageBox*>("CloseRefusedBox");
        QVERIFY(refused);
        QVERIFY(refused->isVisible());
        QVERIFY(!refused->isModal());
        QCOMPARE(refused->text(),
                 QString("An operation is in progress.\nThe program can be closed when it has ended."));
        QVERIFY(siteFile("S1", SessionLog::kFileName).contains("Close refused: an operation is in progress"));

        QVERIFY(m_window->close());
        QVERIFY(!m_window->isVisible());
        // Site data was touched: the window's end writes the summary line.
        QCOMPARE(summaryLog().count("\nS1,"), 1);
    }

    // The desktop logs out or the program gets SIGTERM while a workflow runs: the workflow ends
    // at its next wait as a failure, a question that was up is not taken as answered and no
    // later one is asked (the script has no answers left for one), the window closes and writes
    // the summary line if site data was touched.
    void askedToEndWhileAWorkflowRunsEndsIt_data()
    {
        QTest::addColumn<bool>("atTheSfoQuestion");
        QTest::addColumn<bool>("summaryLine");
        QTest::addRow("during the record transfer") << false << false;
        QTest::addRow("while the SFO dialog is up") << true << true;
    }
    void askedToEndWhileAWorkflowRunsEndsIt()
    {
        QFETCH(bool, atTheSfoQuestion);
        QFETCH(bool, summaryLine);
        showPastTheOperatorPrompt();
        const auto quit = [this] { m_window->requestQuit(); };
        m_world->op().answer(Answer::Ok).answerLicense("S1");
        if (atTheSfoQuestion)
            m_world->op().answerText("R1").before(quit).answerSfo("SFO 12345 6789");
        else
            m_world->op()
                .before(
                    [this] { QTimer::singleShot(0, m_window.get(), [this] { m_window->requestQuit(); }); })
                .answerText("R1");
        QElapsedTimer took;
        took.start();
        item("BackupSite1")->trigger();
        QVERIFY(m_world->op().scriptDone());
        QVERIFY(took.elapsed() < 10000);
        QVERIFY(!m_window->isVisible());
        const QStringList messages = m_world->op().texts(ScriptedOperator::Kind::Message);
        QVERIFY2(!messages.contains("CCS information from Existing Q7 board collected successfully") &&
                     !messages.contains("Failed to collect CCS information from Existing Q7 board"),
                 qPrintable(messages.join(" | ")));
        const QByteArray log = siteFile("S1", SessionLog::kFileName);
        QVERIFY(log.contains("Asked to end the run"));
        QVERIFY(log.contains("Backup failed"));
        QVERIFY(log.contains("Program ended"));
        QVERIFY2(!log.contains("SFO number ->"), "no answer the technician did not give");
        QCOMPARE(summaryLog().count("\nS1,"), summaryLine ? 1 : 0);
    }

    void generateReportItemRunsTheReport()
    {
        m_world->op().answerLicense("S2").answerSfo("SFO 12345 6789").answer(Answer::No);
        item("GenerateReport1")->trigger();
        QVERIFY(m_world->op().scriptDone());
        QCOMPARE(m_world->op().texts(ScriptedOperator::Kind::Message).last(),
                 QString("Report generated successfully"));
        QVERIFY(m_window->findChild<QPushButton*>("UpgradeBtn")->isHidden());
        QCOMPARE(
            QDir(m_window->bench().dataFolderRoot + "S2").entryList({"Q7 Report *.pdf"}, QDir::Files).size(),
            1);
    }
};

QTEST_MAIN(TestMainFormWorkflows)
#include "TestMainFormWorkflows.moc"
