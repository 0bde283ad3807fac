#include "tests/support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QtTest>

TestWorld::Plan& TestWorld::Plan::withBoards(std::vector<sim::BoardModel> boards)
{
    m_boards = std::move(boards);
    return *this;
}

TestWorld::Plan& TestWorld::Plan::quickReboot()
{
    m_quickReboot = true;
    return *this;
}

TestWorld::Plan& TestWorld::Plan::withCardInTray()
{
    m_cardInTray = true;
    return *this;
}

TestWorld::Plan& TestWorld::Plan::watchingCards()
{
    m_watchCards = true;
    return *this;
}

TestWorld::Plan& TestWorld::Plan::withVolumeWatch(VolumeWatch& watch)
{
    m_watch = &watch;
    return *this;
}

TestWorld::Plan& TestWorld::Plan::withOperator(std::unique_ptr<ScriptedOperator> op)
{
    m_op = std::move(op);
    return *this;
}

TestWorld::Plan& TestWorld::Plan::withOperatorName(const QString& name)
{
    m_operatorName = name;
    return *this;
}

TestWorld::Plan& TestWorld::Plan::at(const QDateTime& moment)
{
    m_moment = moment;
    return *this;
}

TestWorld::Plan& TestWorld::Plan::countingSummaryLines()
{
    m_countLines = true;
    return *this;
}

std::unique_ptr<TestWorld> TestWorld::Plan::make()
{
    return std::make_unique<TestWorld>(*this);
}

sim::BoardModel TestWorld::quickBoard(sim::BoardModel model)
{
    model.rebootSilenceMs = 50;
    return model;
}

TestWorld::TestWorld(Plan plan)
    : m_op(plan.m_op ? std::move(plan.m_op) : std::make_shared<ScriptedOperator>()),
      m_operatorName(std::move(plan.m_operatorName)), m_watch(plan.m_watch)
{
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("roaming"))) {
        QTest::qFail("the world's temporary folder cannot be made", __FILE__, __LINE__);
        m_ready = false;
    }
    if (plan.m_moment)
        m_clock.setDateTime(*plan.m_moment);
    m_folders = std::make_unique<AppFolders>(userData());
    for (sim::BoardModel& model : plan.m_boards) {
        auto board = std::make_unique<sim::SimulatedBoard>(plan.m_quickReboot ? quickBoard(std::move(model))
                                                                              : std::move(model));
        QString error;
        if (!board->start(&error)) {
            QTest::qFail(qPrintable(QStringLiteral("a simulated board did not start: ") + error), __FILE__,
                         __LINE__);
            m_ready = false;
        }
        m_ports.addExtraDevice(board->devicePath());
        m_boards.push_back(std::move(board));
    }
    if (plan.m_cardInTray && !m_boards.empty()) {
        const QString tray = makeCard(QStringLiteral("in-tray"));
        board().editModel([tray](sim::BoardModel& m) { m.sdCardDir = tray; });
    }
    if (plan.m_watchCards)
        m_volumes.start();
    if (plan.m_countLines)
        setSummaryLog(&summaryLog);
}

TestWorld::~TestWorld()
{
    // Links first: a port must be closed before its board stops serving the terminal.
    m_links.clear();
    m_workbench.reset();
    for (auto& board : m_boards)
        board->stop();
}

QString TestWorld::path(const QString& name) const
{
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

Workbench& TestWorld::workbench()
{
    if (!m_workbench) {
        m_workbench = std::make_unique<Workbench>(WorkbenchServices{
            *m_op, m_clock, m_ports, volumeWatch(), *m_folders, settingsPath(), m_summaryLog});
        m_workbench->setView(&m_view);
        if (m_operatorName)
            m_workbench->operatorName = *m_operatorName;
    }
    return *m_workbench;
}

void TestWorld::setSummaryLog(SummaryLogWriter* writer)
{
    m_summaryLog = writer;
    if (m_workbench)
        m_workbench->setSummaryLog(writer);
}

Q7Port& TestWorld::openPort(int index)
{
    auto& link = m_links.emplace_back(std::make_unique<Q7Port>(m_clock));
    workbench().connectLinkEvents(*link);
    if (!link->OpenPort(devicePath(index), 9600))
        QTest::qFail(qPrintable(QStringLiteral("the link did not open ") + devicePath(index)), __FILE__,
                     __LINE__);
    return *link;
}

QString TestWorld::makeCard(const QString& name)
{
    const QString root = path(QStringLiteral("cards/") + name);
    if (!QDir().mkpath(root))
        QTest::qFail(qPrintable(QStringLiteral("the card folder cannot be made: ") + root), __FILE__,
                     __LINE__);
    return root;
}

QString TestWorld::oldBoardsCard(const QString& name)
{
    const QString card = makeCard(name);
    sim::BoardModel old = sim::BoardModel::existing();
    old.sdCardDir = card;
    if (!old.fillCard())
        QTest::qFail("the old board's card cannot be filled", __FILE__, __LINE__);
    return card;
}

void TestWorld::swapToReplacement()
{
    sim::BoardModel fresh = quickBoard(sim::BoardModel::replacement());
    fresh.sdCardDir = board().model().sdCardDir;
    board().swapBoard(fresh);
}

void TestWorld::selectSite(const QString& licence)
{
    Workbench& bench = workbench();
    bench.siteLicense = licence;
    bench.siteDataDir = bench.dataFolderRoot + licence + QLatin1Char('/');
    QDir().mkpath(bench.siteDataDir);
}

bool TestWorld::writeSiteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(sitePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray TestWorld::siteFile(const QString& name)
{
    QFile f(sitePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
