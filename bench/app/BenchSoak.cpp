// Fully automated upgrades one after another in one run of the program, as a technician's day
// of sites would pile them up if the program were never restarted: the real main window on the
// demo's simulated boards with the fast clock, every window answered by the end-to-end test's
// robot, each upgrade into a site of its own. A slow leak of memory, descriptors, timers or
// objects shows as growth from the tenth upgrade (once caches and pools have filled) to the last.
//
//     bench_soak [N]     N upgrades (100 when not given)
//
// One line per upgrade with its figures, then the table's S1 line. Exits 1 when an upgrade
// failed or a figure grew more than its goal allows.
#include "bench/BenchLine.h"
#include "tools/q7-demo/DemoClock.h"
#include "tests/tools/DemoRig.h"
#include "tests/support/ModalRobot.h"
#include "app/QtOperator.h"
#include "tools/q7-demo/SimulationBench.h"
#include "files/SummaryLog.h"
#include "app/TQ7UpgradeUtilityMainForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <optional>

namespace {

// Growth allowed from the baseline upgrade to the last, in per cent of the baseline.
constexpr double kGoalPercent = 5.0;
// Before it, the program's first upgrades fill caches, font and image pools and the like.
constexpr int kBaselineUpgrade = 10;

struct Figures
{
    qint64 residentKb = 0;
    // What the program holds of the heap: unlike the resident memory, not kept up by the
    // allocator's free pages, so a steady climb here is the program's own.
    qint64 heapKb = 0;
    qint64 descriptors = 0;
    qint64 timers = 0;
    qint64 children = 0;
};

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

qint64 heapInUseKb()
{
    const struct mallinfo2 heap = mallinfo2();
    return qint64((heap.uordblks + heap.hblkhd) / 1024);
}

qint64 openDescriptors()
{
    std::error_code error;
    qint64 count = 0;
    // The listing's own descriptor is among them, at every count alike.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        ++count;
    return count;
}

double growthPercent(qint64 from, qint64 to)
{
    return from > 0 ? double(to - from) * 100.0 / double(from) : 0.0;
}

QString signedPercent(double percent)
{
    return QStringLiteral("%1%2 %").arg(percent < 0 ? "" : "+").arg(percent, 0, 'f', 1);
}

} // namespace

class BenchSoak : public QObject
{
    Q_OBJECT

public:
    explicit BenchSoak(int upgrades) : m_upgrades(upgrades) {}

    bool goalMet() const { return m_goalMet; }

private:
    QTemporaryDir m_dir;
    DemoClock m_clock{true};
    QtOperator m_op;
    SummaryLog m_summaryLog;
    std::unique_ptr<DemoRig> m_rig;
    int m_upgrades;
    int m_succeeded = 0;
    std::optional<Figures> m_baseline;
    Figures m_last;
    QElapsedTimer m_took;
    bool m_goalMet = false;

    TQ7UpgradeUtilityMainForm& window() { return m_rig->window(); }

    QString summaryLogPath() { return window().bench().dataFolderRoot + SummaryLog::fileName(); }

    qint64 summaryLines()
    {
        QFile log(summaryLogPath());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        // The header is the first line.
        return std::max<qint64>(0, log.readAll().count("\r\n") - 1);
    }

    Figures measure()
    {
        // What the upgrade handed to deleteLater() is gone at an idle moment of a real run too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return {residentKb(), heapInUseKb(), openDescriptors(),
                qint64(window().findChildren<QTimer*>().size()),
                qint64(window().findChildren<QObject*>().size())};
    }

    void triggerOnBench(const char* command)
    {
        auto* action = m_rig->bench().findChild<QAction*>(command);
        QVERIFY2(action, command);
        if (action->isEnabled())
            action->trigger();
    }

    // The next site. On site the technician starts the program afresh for each one, which
    // leaves these fields empty so that the licence, revisions and SFO numbers are asked again;
    // the soak keeps one run of the program to find what a run accumulates, so it empties the
    // fields a new run would start without, and nothing else of the program's state.
    void leaveSite()
    {
        Workbench& bench = window().bench();
        bench.siteLicense.clear();
        bench.siteDataDir = bench.dataFolderRoot;
        bench.hardwareRevision = {};
        bench.sfoNumber = {};
        bench.siteState = SiteState{};
        // The technician's hands as the bench's commands do it: the existing board of the
        // next site on the cable, the reader and the camera's slot empty, and a blank card for
        // the next replacement board.
        triggerOnBench("SwapToExisting");
        triggerOnBench("RemoveCard");
        triggerOnBench("RemoveCameraCard");
        QDir card(m_rig->session().cardFolder(DemoSession::Card::Replacement));
        for (const QString& name : card.entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(card.remove(name), qPrintable(card.filePath(name)));
    }

    void print(int number, bool succeeded, const Figures& f, qint64 ms)
    {
        std::printf("upgrade %d of %d: %s, %.1f s; resident %.1f MB (heap in use %.1f MB), %lld descriptors, "
                    "%lld timers, %lld children of the window, %lld summary lines\n",
                    number, m_upgrades, succeeded ? "succeeded" : "FAILED", double(ms) / 1000.0,
                    double(f.residentKb) / 1024.0, double(f.heapKb) / 1024.0, f.descriptors, f.timers,
                    f.children, summaryLines());
        std::fflush(stdout);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_rig = std::make_unique<DemoRig>(m_dir.path());
        QString error;
        QVERIFY2(m_rig->start({m_op, m_clock, &m_clock, &m_summaryLog}, &error), qPrintable(error));
        m_op.setOwner(&window());
        m_took.start();

        ModalRobot robot(DemoRig::kWatchdogMs);
        robot.answer("Operator Name", "Please enter you name", "OK", "Soak Tester");
        window().show();
        m_rig->bench().show();
        QTRY_VERIFY_WITH_TIMEOUT(window().findChild<QPushButton*>("UpgradeBtn")->isVisible(),
                                 DemoRig::kWatchdogMs);
    }

    void upgrade_data()
    {
        QTest::addColumn<int>("number");
        for (int number = 1; number <= m_upgrades; ++number)
            QTest::addRow("upgrade %d", number) << number;
    }

    void upgrade()
    {
        QFETCH(int, number);
        if (number > 1)
            leaveSite();
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer took;
        took.start();
        DemoRig::Site site;
        site.licence = QStringLiteral("SOAK%1").arg(number, 4, 10, QLatin1Char('0'));
        const qint64 linesBefore = summaryLines();
        {
            ModalRobot robot(DemoRig::kWatchdogMs);
            m_rig->queueUpgrade(robot, site);
            // After a completed upgrade the start button stays hidden until the program is
            // restarted; the menu's item is there all along.
            auto* start = window().findChild<QAction*>("FullyAutomatedUpgradeAuto2");
            QVERIFY(start && start->isEnabled());
            start->trigger();
            // A window that did not come fails the upgrade as the robot goes.
        }
        const QDir folder(window().bench().dataFolderRoot + site.licence);
        const bool reported =
            !folder.entryList({"Post Upgrade Q7 Report _" + site.licence + "_*.pdf"}, QDir::Files).isEmpty();
        const bool succeeded = !QTest::currentTestFailed() && reported && summaryLines() == linesBefore + 1;
        m_succeeded += succeeded ? 1 : 0;
        const Figures figures = measure();
        print(number, succeeded, figures, took.elapsed());
        if (number == std::min(kBaselineUpgrade, m_upgrades))
            m_baseline = figures;
        m_last = figures;
        QVERIFY2(reported, qPrintable(site.licence + " has no report of the replacement board"));
        QCOMPARE(summaryLines(), linesBefore + 1);
    }

    void cleanupTestCase()
    {
        // No baseline: the program did not start, and there is no log to count.
        const qint64 lines = m_baseline ? summaryLines() : 0;
        const Figures base = m_baseline.value_or(Figures{});
        const double memory = growthPercent(base.residentKb, m_last.residentKb);
        const double descriptors = growthPercent(base.descriptors, m_last.descriptors);
        const double timers = growthPercent(base.timers, m_last.timers);
        const double children = growthPercent(base.children, m_last.children);
        const int baseline = std::min(kBaselineUpgrade, m_upgrades);
        m_goalMet = m_succeeded == m_upgrades && lines == m_upgrades && m_baseline &&
                    std::max({memory, descriptors, timers, children}) <= kGoalPercent;
        printBenchLine(
            "S1",
            QStringLiteral(
                "soak through the window: upgrades %1 of %2 succeeded, %3 summary lines, memory %4 "
                "(%5 → %6 MB; heap in use %7), descriptors %8 (%9 → %10), timers %11 (%12 → %13), "
                "children %14 (%15 → %16) (after upgrade %17 → %18), %19 s")
                .arg(m_succeeded)
                .arg(m_upgrades)
                .arg(lines)
                .arg(signedPercent(memory))
                .arg(double(base.residentKb) / 1024.0, 0, 'f', 1)
                .arg(double(m_last.residentKb) / 1024.0, 0, 'f', 1)
                .arg(signedPercent(growthPercent(base.heapKb, m_last.heapKb)))
                .arg(signedPercent(descriptors))
                .arg(base.descriptors)
                .arg(m_last.descriptors)
                .arg(signedPercent(timers))
                .arg(base.timers)
                .arg(m_last.timers)
                .arg(signedPercent(children))
                .arg(base.children)
                .arg(m_last.children)
                .arg(baseline)
                .arg(m_upgrades)
                .arg(double(m_took.elapsed()) / 1000.0, 0, 'f', 0),
            QStringLiteral("every upgrade succeeds with its summary line, each figure ≤ +%1 %")
                .arg(kGoalPercent, 0, 'f', 0));
        m_rig.reset();
    }
};

int main(int argc, char** argv)
{
    bool given = true;
    const int upgrades = argc > 1 ? QByteArray(argv[1]).toInt(&given) : 100;
    if (!given || upgrades < 1) {
        std::fprintf(stderr, "Usage: bench_soak [N]  (N upgrades, at least 1; 100 when not given)\n");
        return 2;
    }
    QApplication app(argc, argv);
    BenchSoak soak(upgrades);
    // Qt Test runs the upgrades, so the robot's failures are reported as in the end-to-end test;
    // silent, because the offscreen platform warns at every dialog it sizes.
    char silent[] = "-silent";
    char* testArgs[] = {argv[0], silent};
    const int failures = QTest::qExec(&soak, 2, testArgs);
    return failures == 0 && soak.goalMet() ? 0 : 1;
}

#include "BenchSoak.moc"
