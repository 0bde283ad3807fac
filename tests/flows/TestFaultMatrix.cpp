// Every workflow against every fault a board or its cable can have: each run ends within its
// bound with the workflow's own message, and the files an earlier good run left in the data
// folder are still there, byte for byte.
#include "workflows/Backup.h"
#include "flows/Flows.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/ReplacementBench.h"
#include "tests/support/Technician.h"
#include "tests/support/TestShard.h"
#include "files/SummaryLog.h"

#include <QElapsedTimer>
#include <QMap>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>

namespace {

const QString kNoBoard =
    "No Q7 boards detected.\nPlease make sure Comms cable is connected between PC and Powered Q7 board.";
const QString kCompleted =
    "Upgrade process successfully completed.\nPlease shut down application before upgrading the next site.";
const QString kSessionLog = "Session Log.txt";

// Moves the fast clock on while the line has been quiet for a while, so a board that has gone
// silent runs out the link's time-outs and countdowns in a fraction of their real time. A
// line that is busy is left alone: a reply on its way is never overtaken by a jump.
class QuietLineWarp
{
public:
    QuietLineWarp(FastClock& clock, sim::SimulatedBoard& board, int quietMs)
    {
        m_quiet.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, &clock, &board, quietMs] {
            if (!board.takeWireLog().isEmpty())
                m_quiet.restart();
            else if (m_quiet.elapsed() >= quietMs)
                clock.advance(500);
        });
        m_timer.start(20);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_quiet;
};

// One run of the program on a data folder: a board behind the cable, the technician, the two
// cards, and a workbench of its own over them.
class Rig
{
public:
    explicit Rig(sim::BoardModel board) : m_bench(std::move(board))
    {
        m_oldCard = m_bench.oldBoardsCard();
        m_newCard = m_bench.makeCard("new");
        m_workbench = std::make_unique<Workbench>(WorkbenchServices{m_op, m_bench.clock(), m_bench.ports(),
                                                                    m_bench.volumes(), m_bench.folders(),
                                                                    m_bench.settingsPath(), &m_summaryLog});
        m_workbench->setView(&m_bench.view());
        m_workbench->operatorName = "Jo Bloggs";
        // The copy step's few seconds after a card is reported are not what these runs are about.
        m_workbench->sdCopyDelayMs = 50;
        m_op.putsInCards(m_bench.volumes(), m_oldCard, m_newCard);
        m_op.onInstallation = [this] { swapToReplacement(); };
    }

    Technician& op() { return m_op; }
    Workbench& workbench() { return *m_workbench; }
    sim::SimulatedBoard& board() { return m_bench.board(); }
    FastClock& clock() { return m_bench.clock(); }
    QString dataRoot() const { return m_workbench->dataFolderRoot; }

    void swapToReplacement() { m_bench.swapToReplacement(); }

    QString lastMessage() const
    {
        const QStringList texts = m_op.texts(ScriptedOperator::Kind::Message);
        return texts.isEmpty() ? QString() : texts.last();
    }

private:
    ReplacementBench m_bench;
    Technician m_op;
    SummaryLog m_summaryLog;
    QString m_oldCard;
    QString m_newCard;
    std::unique_ptr<Workbench> m_workbench;
};

struct Workflow
{
    std::function<void(Workbench&)> run;
    QString succeeded;
    // When a step fails, and when no board is found at all (detection has said so).
    QString failed;
    QString noBoard;
    bool startsOnExistingBoard = true;
};

const std::map<QString, Workflow>& workflows()
{
    static const std::map<QString, Workflow> all{
        {"backup",
         {Flows::backupSite, "CCS information from Existing Q7 board collected successfully",
          "Failed to collect CCS information from Existing Q7 board", kNoBoard}},
        {"Generate Report",
         {[](Workbench& b) { Flows::generateReport(b); }, "Report generated successfully",
          "Failed to generate report", kNoBoard}},
        {"restore",
         {Flows::restoreSite, "CC information updated in Replacement Q7 board successfully",
          "Failed to update CC information in Replacement Q7 board",
          "Failed to update CC information in Replacement Q7 board", false}},
        {"fully automated upgrade",
         {Flows::fullyAutomatedUpgrade, kCompleted, "Upgrade process failed.", "Upgrade process failed."}},
        {"SD-card-only upgrade",
         {Flows::sdCardOnlyUpgrade, kCompleted,
          "Upgrade process failed.\nPlease shut down application before upgrading the next site.",
          "Upgrade process failed.\nPlease shut down application before upgrading the next site.", false}},
    };
    return all;
}

using Snapshot = FolderSnapshot;

void copyTree(const Snapshot& files, const QString& root)
{
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = root + it.key();
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(it.value()) != it.value().size())
            QTest::qFail(qPrintable("cannot copy " + path), __FILE__, __LINE__);
    }
}

// The data folder as a good run of the workflow leaves it, made once per workflow: the restore
// needs a backup before it, the others start from nothing.
const Snapshot& earlierGoodRun(const QString& name)
{
    static std::map<QString, Snapshot> made;
    if (const auto found = made.find(name); found != made.end())
        return found->second;
    const Workflow& workflow = workflows().at(name);
    const bool backupFirst = name == "restore";
    Rig rig(workflow.startsOnExistingBoard || backupFirst ? sim::BoardModel::existing()
                                                          : sim::BoardModel::replacement());
    if (backupFirst) {
        Flows::backupSite(rig.workbench());
        rig.swapToReplacement();
    }
    workflow.run(rig.workbench());
    if (rig.lastMessage() != workflow.succeeded)
        QTest::qFail(qPrintable("the earlier run ended with: " + rig.lastMessage()), __FILE__, __LINE__);
    return made[name] = snapshotFolder(rig.dataRoot());
}

enum class Outcome
{
    Succeeds,
    NoBoard,
    Fails,
};

sim::BoardFaults everyFrame(std::function<void(sim::BoardFaults&, int)> set)
{
    sim::BoardFaults faults;
    for (int frame = 1; frame <= 20000; ++frame)
        set(faults, frame);
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(sim::BoardFaults)

class TestFaultMatrix : public QObject
{
    Q_OBJECT
private slots:
    void faultMatrix_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<sim::BoardFaults>("faults");
        // The board is pulled out of the cable a moment after the configuration starts coming.
        QTest::addColumn<bool>("unplug");
        QTest::addColumn<int>("outcome");
        // Once the link opens, the clock jumps ahead whenever the line has been quiet this long
        // (0: never): short where the board never sends a good reply, long where one comes
        // before the fault, so that a reply slowed by a busy machine is not overtaken.
        QTest::addColumn<int>("warpAfterQuietMs");
        QTest::addColumn<int>("boundSeconds");

        struct Fault
        {
            const char* name;
            sim::BoardFaults faults;
            bool unplug;
            Outcome outcome;
            int warpAfterQuietMs;
            int boundSeconds;
        };
        sim::BoardFaults silent;
        silent.silent = true;
        sim::BoardFaults refusesRecords;
        refusesRecords.refuse = {0x04};
        // Frame 2 answers the null command that opens the link (frame 1 answered detection's
        // probe): the link asks again, so one bad reply costs a second and nothing more.
        sim::BoardFaults oneCorrupt;
        oneCorrupt.corruptFrames = {2};
        sim::BoardFaults oneDropped;
        oneDropped.dropFrames = {2};
        // A reply that arrives in pieces is still a reply.
        sim::BoardFaults fragments;
        fragments.fragmentSize = 3;
        fragments.fragmentGapMs = 2;
        sim::BoardFaults stall;
        stall.stallAfterBlocks = 1;
        sim::BoardFaults longer;
        longer.recordLengthDelta = 1;
        sim::BoardFaults shorter;
        shorter.recordLengthDelta = -1;
        // Bytes that open no frame, before every frame.
        sim::BoardFaults noise;
        noise.noise = QByteArray("\xff\x00\x7e junk ", 9);
        // At 9600 baud a record takes long enough to pull the cable half way through it.
        sim::BoardFaults paced;
        paced.pace = true;
        const Fault faults[] = {
            {"silent", silent, false, Outcome::NoBoard, 100, 30},
            {"refuses its records", refusesRecords, false, Outcome::Fails, 500, 60},
            {"every frame corrupt", everyFrame([](auto& f, int n) { f.corruptFrames << n; }), false,
             Outcome::NoBoard, 100, 30},
            {"one corrupt frame", oneCorrupt, false, Outcome::Succeeds, 0, 45},
            {"every frame dropped", everyFrame([](auto& f, int n) { f.dropFrames << n; }), false,
             Outcome::NoBoard, 100, 30},
            {"one dropped frame", oneDropped, false, Outcome::Succeeds, 0, 45},
            {"fragments", fragments, false, Outcome::Succeeds, 0, 60},
            {"stalls", stall, false, Outcome::Fails, 500, 60},
            {"records one byte longer", longer, false, Outcome::Fails, 0, 30},
            {"records one byte shorter", shorter, false, Outcome::Fails, 0, 30},
            {"line noise", noise, false, Outcome::Succeeds, 0, 45},
            {"unplugged mid-transfer", paced, true, Outcome::Fails, 0, 20},
        };
        int row = 0;
        for (const auto& [workflow, unused] : workflows())
            for (const Fault& f : faults)
                if (inThisShard(row++))
                    QTest::addRow("%s, %s", qPrintable(workflow), f.name)
                        << workflow << f.faults << f.unplug << int(f.outcome) << f.warpAfterQuietMs
                        << f.boundSeconds;
    }

    void faultMatrix()
    {
        QFETCH(QString, workflow);
        QFETCH(sim::BoardFaults, faults);
        QFETCH(bool, unplug);
        QFETCH(int, outcome);
        QFETCH(int, warpAfterQuietMs);
        QFETCH(int, boundSeconds);
        const Workflow& flow = workflows().at(workflow);
        const Snapshot& before = earlierGoodRun(workflow);

        Rig rig(flow.startsOnExistingBoard ? sim::BoardModel::existing() : sim::BoardModel::replacement());
        copyTree(before, rig.dataRoot());
        QObject timers;
        bool pulled = false;
        std::unique_ptr<QuietLineWarp> warp;
        rig.op().onStep = [&](const QString& step) {
            // The card transfers before it wait on the clock too, for the technician.
            if (step == "Searching for Q7 board" && warpAfterQuietMs > 0 && !warp)
                warp = std::make_unique<QuietLineWarp>(rig.clock(), rig.board(), warpAfterQuietMs);
            if (unplug && step == "Retrieving Configuration data" && !pulled) {
                pulled = true;
                QTimer::singleShot(60, &timers, [&rig] { rig.board().stop(); });
            }
        };
        rig.board().setFaults(faults);

        QElapsedTimer took;
        took.start();
        flow.run(rig.workbench());
        const qint64 ms = took.elapsed();
        qInfo("%s: %lld ms of %d s", QTest::currentDataTag(), ms, boundSeconds);

        QVERIFY2(ms < boundSeconds * 1000, qPrintable(QString::number(ms)));
        QCOMPARE(pulled, unplug);
        QVERIFY(rig.op().texts(ScriptedOperator::Kind::Error).isEmpty());
        const QString expected = outcome == int(Outcome::Succeeds)  ? flow.succeeded
                                 : outcome == int(Outcome::NoBoard) ? flow.noBoard
                                                                    : flow.failed;
        QCOMPARE(rig.lastMessage(), expected);
        if (outcome == int(Outcome::Succeeds))
            return;

        // A failed run leaves the earlier files alone; the session log only gains whole lines.
        const Snapshot after = snapshotFolder(rig.dataRoot());
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.begin(); it != before.end(); ++it) {
            const QByteArray now = after.value(it.key());
            if (it.key().endsWith(kSessionLog)) {
                QVERIFY2(now.startsWith(it.value()) && now.endsWith("\r\n"), qPrintable(it.key()));
                continue;
            }
            QVERIFY2(now == it.value(), qPrintable(it.key() + " changed"));
        }
    }
};

QTEST_GUILESS_MAIN(TestFaultMatrix)
#include "TestFaultMatrix.moc"
