#pragma once

#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/ManualVolumeWatch.h"
#include "link/Ports.h"
#include "link/Q7Port.h"
#include "tests/support/RecordingView.h"
#include "tests/support/ScriptedOperator.h"
#include "sim/SimulatedBoard.h"
#include "workbench/SummaryLogWriter.h"
#include "workbench/Workbench.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// Counts the summary lines the workflows write, and writes none.
struct CountingSummaryLog : SummaryLogWriter
{
    int lines = 0;
    SummaryLogWriterResult writeSummaryLine(Workbench&) override
    {
        ++lines;
        return {true, {}, {}};
    }
};

// A test's whole world in one object: simulated boards on pseudo-terminals, a scripted
// operator, the fast clock, a temporary user data folder and settings file, folder SD cards,
// and the workbench over them, recording what it showed its front end. Only the world's own
// boards are listed as ports, so a test never probes the machine's serial devices. The world is
// described first and then made, on the stack or on the heap:
//
//     TestWorld world{TestWorld::build().withBoards({sim::BoardModel::replacement()}).quickReboot()
//                         .withCardInTray().watchingCards().countingSummaryLines()};
//     world.op().answerLicense("A123");
//     QVERIFY(selectSite(world.workbench()));
//     QVERIFY(world.openPort().getStucture(5));
//
// Construction fails the test (QVERIFY style, through QTest::qFail) when a board does not start.
class TestWorld
{
    class BoardSet;

public:
    // What the world holds; every step returns the plan so the steps chain.
    class Plan
    {
    public:
        // The boards behind the cable, one pseudo-terminal each; a world has none unless told.
        // The boards are made apart from the rest, so a test without any links none of them.
        Plan& withBoards(std::vector<sim::BoardModel> boards = {sim::BoardModel::existing()});
        // Boards that restart in a moment (the fast clock skips the PC's wait, not the board's).
        Plan& quickReboot();
        // A card in the first board's tray, which keeps its calibration on.
        Plan& withCardInTray();
        // The volume watch reports cards as the main window's does.
        Plan& watchingCards();
        // Cards are reported through the test's own watch instead of the world's folder cards.
        Plan& withVolumeWatch(VolumeWatch& watch);
        // A scripted operator of the test's own kind, when it records more than the usual one.
        Plan& withOperator(std::unique_ptr<ScriptedOperator> op);
        Plan& withOperatorName(const QString& name);
        // The clock pinned to a known moment.
        Plan& at(const QDateTime& moment);
        // The flows write their summary lines to a counter.
        Plan& countingSummaryLines();

        // On the heap, for a world a test makes in init() and drops in cleanup().
        std::unique_ptr<TestWorld> make();

    private:
        friend class TestWorld;
        std::vector<sim::BoardModel> m_boards;
        std::unique_ptr<BoardSet> (*m_startBoards)(TestWorld&, Plan&) = nullptr;
        bool m_quickReboot = false;
        bool m_cardInTray = false;
        bool m_watchCards = false;
        VolumeWatch* m_watch = nullptr;
        std::shared_ptr<ScriptedOperator> m_op;
        std::optional<QString> m_operatorName;
        std::optional<QDateTime> m_moment;
        bool m_countLines = false;
    };

    static Plan build() { return Plan(); }

    explicit TestWorld(Plan plan = build());
    virtual ~TestWorld();
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;

    // False when a board did not start (the failure is recorded already).
    bool isReady() const { return m_ready; }

    int boardCount() const;
    sim::SimulatedBoard& board(int index = 0);
    QString devicePath(int index = 0) const;

    ScriptedOperator& op() { return *m_op; }
    FastClock& clock() { return m_clock; }
    SerialPorts& ports() { return m_ports; }
    ManualVolumeWatch& volumes() { return m_volumes; }
    // The watch the workbench hears cards from: the world's own unless the plan named another.
    VolumeWatch& volumeWatch() { return m_watch ? *m_watch : m_volumes; }
    AppFolders& folders() { return *m_folders; }
    RecordingView& view() { return m_view; }
    // The temporary folder everything of the world lives in.
    QString path(const QString& name = {}) const;
    QString settingsPath() const { return path(QStringLiteral("Q7UpgradeUtility.ini")); }
    QString userData() const { return path(QStringLiteral("roaming")); }

    // Made on first use, so a test can write settings or queue answers before it reads them.
    Workbench& workbench();
    void setSummaryLog(SummaryLogWriter* writer);
    // The lines counted when the plan asked for it.
    CountingSummaryLog summaryLog;

    // A link of its own on a board's device, opened at 9600 baud (the test fails when it does
    // not open). Its traffic and faults go to the workbench's view and status line.
    Q7Port& openPort(int index = 0);

    // A folder standing for an SD card; insertCard reports it to the world's volume watch.
    QString makeCard(const QString& name);
    void insertCard(const QString& root) { m_volumes.insert(root); }
    void removeCard(const QString& root) { m_volumes.remove(root); }
    // A card as the existing board leaves it in its tray: its log files, and its records.
    QString oldBoardsCard(const QString& name = QStringLiteral("old"));
    // The technician exchanges the first board for a replacement that restarts in a moment, with
    // the card of the board before it in its tray.
    void swapToReplacement();

    // A site chosen as the licence dialog would have chosen it.
    void selectSite(const QString& licence = QStringLiteral("AB1"));
    QString sitePath(const QString& name) { return workbench().siteDataDir + name; }
    bool writeSiteFile(const QString& name, const QByteArray& bytes);
    QByteArray siteFile(const QString& name);

    static sim::BoardModel quickBoard(sim::BoardModel model);

private:
    // The boards and the links opened on them, kept behind this interface so that only a world
    // with boards brings the simulated board in.
    class BoardSet
    {
    public:
        virtual ~BoardSet() = default;
        virtual void closeLinks() = 0;
    };
    class SimBoards;
    static std::unique_ptr<BoardSet> startBoards(TestWorld& world, Plan& plan);
    SimBoards* simBoards() const;

    QTemporaryDir m_dir;
    std::unique_ptr<BoardSet> m_boardSet;
    bool m_ready = true;
    std::shared_ptr<ScriptedOperator> m_op;
    std::optional<QString> m_operatorName;
    FastClock m_clock;
    SerialPorts m_ports{{}, SerialPorts::System::Excluded};
    ManualVolumeWatch m_volumes;
    VolumeWatch* m_watch = nullptr;
    std::unique_ptr<AppFolders> m_folders;
    RecordingView m_view;
    SummaryLogWriter* m_summaryLog = nullptr;
    std::unique_ptr<Workbench> m_workbench;
};
