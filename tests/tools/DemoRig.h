#pragma once

#include "platform/AppFolders.h"
#include "tools/q7-demo/DemoSession.h"
#include "platform/FileBrowser.h"
#include "link/Ports.h"
#include "app/TQ7UpgradeUtilityMainForm.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>

class Clock;
class DemoClock;
class ModalRobot;
class QWidget;
class SimulationBench;
class SummaryLogWriter;
class Operator;

// The demo's pieces in-process, wired as q7-demo wires them, around the operator and the clock
// a test chooses: the session's board and cards, the main window on them, the bench beside it.
// Only the session's device is probed, never the machine's own serial ports.
class DemoRig
{
public:
    struct Options
    {
        Operator& op;
        Clock& clock;
        // The bench's switch for fixed waits; none when null.
        DemoClock* benchClock = nullptr;
        SummaryLogWriter* summaryLog = nullptr;
    };

    // The technician's answers for one site of a rehearsed upgrade.
    struct Site
    {
        QString licence = QStringLiteral("DEMO1");
        // [0] the existing board, [1] the replacement board.
        std::array<QString, 2> hardwareRevision{QStringLiteral("R1.2"), QStringLiteral("R1.3")};
        std::array<QString, 2> sfoNumber{QStringLiteral("123456789"), QStringLiteral("123456790")};
    };

    // A robot's watchdog for the rehearsed upgrade: between two of the program's windows lie a
    // board's file transfers and reports, at a sanitizer's pace on a shared machine; a window that
    // does not come fails the run after this.
    static constexpr int kWatchdogMs = 20000;

    // folder: the demo's root and the settings file's folder; must exist.
    explicit DemoRig(const QString& folder);
    ~DemoRig();
    DemoRig(const DemoRig&) = delete;
    DemoRig& operator=(const DemoRig&) = delete;

    bool start(const Options& options, QString* error);

    DemoSession& session() { return m_session; }
    TQ7UpgradeUtilityMainForm& window() { return *m_window; }
    SimulationBench& bench() { return *m_bench; }

    // A click on the bench's button for command as the window system delivers it, so a bench
    // blocked by the program's open question would not see it. False when the button is not
    // there to click.
    bool clickOnBench(const QString& command);
    // Queues on robot every window of a fully automated upgrade as the technician answers it
    // for site, from "Please check Existing Q7 is powered up" to "Upgrade process successfully
    // completed.": the board swapped and the cards inserted on the bench while the question
    // that asks for it waits. The operator's name, asked once when the window opens, is not
    // among them.
    void queueUpgrade(ModalRobot& robot, const Site& site);

private:
    class NoFileBrowser : public FileBrowser
    {
    public:
        bool openFolder(const QString&) override { return true; }
    };

    // The technician's hand on the bench, then the answer to the question that asked for it.
    std::function<void(QWidget*)> benchThenPress(const QString& command, std::function<bool()> done,
                                                 const QString& button);

    QString m_folder;
    DemoSession m_session;
    NoFileBrowser m_browser;
    std::unique_ptr<AppFolders> m_folders;
    std::unique_ptr<SerialPorts> m_ports;
    std::unique_ptr<TQ7UpgradeUtilityMainForm> m_window;
    SimulationBench* m_bench = nullptr; // owned by the window
};
