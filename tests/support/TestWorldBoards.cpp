// The world's simulated boards and the links opened on them, in a file of their own: a test
// that asks for no board links no simulated board and no port.
#include "tests/support/TestWorld.h"

#include <QtTest>

#include <deque>

// Holds the world's simulated boards and the links opened on them. On destruction, links are
// closed before any board stops.
class TestWorld::SimBoards : public TestWorld::BoardSet
{
public:
    ~SimBoards() override
    {
        closeLinks();
        for (auto& board : boards)
            board->stop();
    }
    void closeLinks() override { links.clear(); }

    std::vector<std::unique_ptr<sim::SimulatedBoard>> boards;
    // emplace_back on a deque leaves earlier elements in place, so links opened earlier stay where
    // they are.
    std::deque<std::unique_ptr<Q7Port>> links;
};

TestWorld::Plan& TestWorld::Plan::withBoards(std::vector<sim::BoardModel> boards)
{
    m_boards = std::move(boards);
    // Setting this starter is what makes the world's constructor start the boards.
    m_startBoards = &TestWorld::startBoards;
    return *this;
}

// Each model becomes a board, shortened to a quick reboot when the plan asked. A board that fails
// to start is still kept, so indices keep following the plan's order.
std::unique_ptr<TestWorld::BoardSet> TestWorld::startBoards(TestWorld& world, Plan& plan)
{
    auto set = std::make_unique<SimBoards>();
    for (sim::BoardModel& model : plan.m_boards) {
        auto board = std::make_unique<sim::SimulatedBoard>(plan.m_quickReboot ? quickBoard(std::move(model))
                                                                              : std::move(model));
        QString error;
        if (!board->start(&error)) {
            QTest::qFail(qPrintable(QStringLiteral("a simulated board did not start: ") + error), __FILE__,
                         __LINE__);
            world.m_ready = false;
        }
        // Each board's pseudo-terminal is added to the port list, and only these devices are
        // listed because system ports are excluded.
        world.m_ports.addExtraDevice(board->devicePath());
        set->boards.push_back(std::move(board));
    }
    // The tray card goes to the first board only. A plan asking for a card but giving no boards
    // does nothing here.
    if (plan.m_cardInTray && !set->boards.empty()) {
        const QString tray = world.makeCard(QStringLiteral("in-tray"));
        set->boards.front()->editModel([tray](sim::BoardModel& m) { m.sdCardDir = tray; });
    }
    return set;
}

TestWorld::SimBoards* TestWorld::simBoards() const
{
    // A world without boards answers as one with an empty list of them.
    static SimBoards none;
    // With no boards, boardCount() is 0, and board() or devicePath() throw std::out_of_range from
    // at().
    return m_boardSet ? static_cast<SimBoards*>(m_boardSet.get()) : &none;
}

int TestWorld::boardCount() const
{
    return static_cast<int>(simBoards()->boards.size());
}

sim::SimulatedBoard& TestWorld::board(int index)
{
    return *simBoards()->boards.at(static_cast<std::size_t>(index));
}

QString TestWorld::devicePath(int index) const
{
    return simBoards()->boards.at(static_cast<std::size_t>(index))->devicePath();
}

sim::BoardModel TestWorld::quickBoard(sim::BoardModel model)
{
    // Only the board's silence after a restart shrinks, to 50 ms. The rest of the model stays as
    // given.
    model.rebootSilenceMs = 50;
    return model;
}

Q7Port& TestWorld::openPort(int index)
{
    // The link is stored and wired to the workbench before it opens, so faults raised while
    // opening already reach the view. This also builds the workbench if it does not exist yet.
    auto& link = simBoards()->links.emplace_back(std::make_unique<Q7Port>(m_clock));
    workbench().connectLinkEvents(*link);
    // A link that fails to open is recorded as a failure but still returned.
    if (!link->OpenPort(devicePath(index), 9600))
        QTest::qFail(qPrintable(QStringLiteral("the link did not open ") + devicePath(index)), __FILE__,
                     __LINE__);
    return *link;
}

QString TestWorld::oldBoardsCard(const QString& name)
{
    const QString card = makeCard(name);
    sim::BoardModel old = sim::BoardModel::existing();
    old.sdCardDir = card;
    // fillCard writes the existing board's log files and records into the card folder.
    if (!old.fillCard())
        QTest::qFail("the old board's card cannot be filled", __FILE__, __LINE__);
    return card;
}

void TestWorld::swapToReplacement()
{
    sim::BoardModel fresh = quickBoard(sim::BoardModel::replacement());
    // The replacement keeps the first board's card folder, so the previous board's card stays in
    // its tray.
    fresh.sdCardDir = board().model().sdCardDir;
    board().swapBoard(fresh);
}
