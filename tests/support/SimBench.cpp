/*
 * Builds a test environment that owns a temporary folder, simulated boards, fake services and,
 * once workbench() is first called, a Workbench wired to them. The constructor creates the folder
 * layout and starts each board, recording failures through QTest::qFail and isReady() rather than
 * throwing. Each board's device path is registered with the port list. openPort() adds links that
 * report events to the workbench. The destructor tears things down in a fixed order: links, then
 * the workbench, then the boards.
 */
#include "tests/support/SimBench.h"

#include <QDir>
#include <QtTest>

SimBench::SimBench(std::vector<sim::BoardModel> boards)
{
    // A failure here still lets construction continue, so the bench is usable enough to report
    // isReady() false.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("roaming"))) {
        QTest::qFail("the bench's temporary folder cannot be made", __FILE__, __LINE__);
        m_ready = false;
    }
    m_folders = std::make_unique<AppFolders>(path(QStringLiteral("roaming")));
    for (sim::BoardModel& model : boards) {
        auto board = std::make_unique<sim::SimulatedBoard>(std::move(model));
        QString error;
        if (!board->start(&error)) {
            QTest::qFail(qPrintable(QStringLiteral("a simulated board did not start: ") + error), __FILE__,
                         __LINE__);
            m_ready = false;
        }
        // Registered even when the board failed to start, so port indexes keep matching board
        // indexes.
        m_ports.addExtraDevice(board->devicePath());
        m_boards.push_back(std::move(board));
    }
}

SimBench::~SimBench()
{
    // Links first: a port must be closed before its board stops serving the terminal.
    m_links.clear();
    // The workbench goes before the boards stop, so nothing it holds outlives the boards'
    // terminals.
    m_workbench.reset();
    for (auto& board : m_boards)
        board->stop();
}

QString SimBench::path(const QString& name) const
{
    // An empty name yields the folder itself.
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

Workbench& SimBench::workbench()
{
    if (!m_workbench) {
        m_workbench = std::make_unique<Workbench>(
            WorkbenchServices{m_op, m_clock, m_ports, m_volumes, *m_folders, settingsPath(), m_summaryLog});
        // A writer set earlier through setSummaryLog is handed over at creation; later changes are
        // forwarded by setSummaryLog.
        m_workbench->setView(&m_view);
    }
    return *m_workbench;
}

void SimBench::setSummaryLog(SummaryLogWriter* writer)
{
    m_summaryLog = writer;
    if (m_workbench)
        m_workbench->setSummaryLog(writer);
}

Q7Port& SimBench::openPort(int index)
{
    auto& link = m_links.emplace_back(std::make_unique<Q7Port>(m_clock));
    // Connected before OpenPort, so events raised while opening already reach the workbench.
    workbench().connectLinkEvents(*link);
    if (!link->OpenPort(devicePath(index), 9600))
        QTest::qFail(qPrintable(QStringLiteral("the link did not open ") + devicePath(index)), __FILE__,
                     __LINE__);
    return *link;
}

QString SimBench::makeCard(const QString& name)
{
    const QString root = path(QStringLiteral("cards/") + name);
    // mkpath also creates the cards folder: makeCard("old") gives <bench folder>/cards/old.
    if (!QDir().mkpath(root))
        QTest::qFail(qPrintable(QStringLiteral("the card folder cannot be made: ") + root), __FILE__,
                     __LINE__);
    return root;
}
