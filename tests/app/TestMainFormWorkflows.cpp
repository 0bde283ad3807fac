#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/FileBrowser.h"
#include "platform/ManualVolumeWatch.h"
#include "link/Ports.h"
#include "tests/support/ScriptedOperator.h"
#include "workbench/SessionLog.h"
#include "sim/SimulatedBoard.h"
#include "files/SummaryLog.h"
#include "app/TQ7UpgradeUtilityMainForm.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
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

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::SimulatedBoard> m_board;
    ScriptedOperator m_op;
    FastClock m_clock;
    std::unique_ptr<AppFolders> m_folders;
    std::unique_ptr<SerialPorts> m_ports;
    NoFileBrowser m_browser;
    ManualVolumeWatch m_volumes;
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
        m_op.answer(Answer::Ok)
            .answerLicense(licence)
            .before(std::move(duringTransfer))
            .answerText("R1")
            .answerSfo("SFO 12345 6789")
            .answer(Answer::No);
    }
    // Shown, the window first asks for the operator's name.
    void showPastTheOperatorPrompt()
    {
        m_op.answerText("Jo Bloggs");
        m_window->show();
        QTRY_VERIFY(m_op.scriptDone());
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
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkdir(m_dir->filePath("roaming")));
        m_board = std::make_unique<sim::SimulatedBoard>(sim::BoardModel::existing());
        QString error;
        QVERIFY2(m_board->start(&error), qPrintable(error));
        m_op = ScriptedOperator();
        m_folders = std::make_unique<AppFolders>(m_dir->filePath("roaming"));
        m_ports =
            std::make_unique<SerialPorts>(QStringList{m_board->devicePath()}, SerialPorts::System::Excluded);
        m_window = std::make_unique<TQ7UpgradeUtilityMainForm>(
            MainFormServices{m_op, m_clock, *m_folders, m_browser, m_volumes,
                             m_dir->filePath("Q7UpgradeUtility.ini"), &m_summaryLog, m_ports.get()});
        m_window->bench().operatorName = "Jo Bloggs";
        m_window->findChild<QPushButton*>("UpgradeBtn")->show();
    }
    void cleanup()
    {
        m_window.reset();
        m_board.reset();
    }

    void collectCcsDataItemRunsTheBackup()
    {
        QVERIFY2(siteItemsDisabled(), "no site is selected at start");
        answerBackup("ab.c 1");
        item("BackupSite1")->trigger();
        QVERIFY(m_op.scriptDone());
        QCOMPARE(m_op.texts(ScriptedOperator::Kind::Message).last(),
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
        QVERIFY(m_op.scriptDone());
        QCOMPARE(m_op.texts(ScriptedOperator::Kind::Message).last(),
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
        m_op.answer(Answer::Ok).answerLicense("S1");
        if (atTheSfoQuestion)
            m_op.answerText("R1").before(quit).answerSfo("SFO 12345 6789");
        else
            m_op.before(
                    [this] { QTimer::singleShot(0, m_window.get(), [this] { m_window->requestQuit(); }); })
                .answerText("R1");
        QElapsedTimer took;
        took.start();
        item("BackupSite1")->trigger();
        QVERIFY(m_op.scriptDone());
        QVERIFY(took.elapsed() < 10000);
        QVERIFY(!m_window->isVisible());
        const QStringList messages = m_op.texts(ScriptedOperator::Kind::Message);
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
        m_op.answerLicense("S2").answerSfo("SFO 12345 6789").answer(Answer::No);
        item("GenerateReport1")->trigger();
        QVERIFY(m_op.scriptDone());
        QCOMPARE(m_op.texts(ScriptedOperator::Kind::Message).last(),
                 QString("Report generated successfully"));
        QVERIFY(m_window->findChild<QPushButton*>("UpgradeBtn")->isHidden());
        QCOMPARE(
            QDir(m_window->bench().dataFolderRoot + "S2").entryList({"Q7 Report *.pdf"}, QDir::Files).size(),
            1);
    }
};

QTEST_MAIN(TestMainFormWorkflows)
#include "TestMainFormWorkflows.moc"
