/*
 * Turns a Plan into a TestWorld. The plan's chained setters only record choices, and the
 * constructor acts on them: it makes the roaming folder, pins the clock, creates AppFolders over
 * the folder, starts boards only if withBoards set a starter, and starts the card watch or summary
 * counter when asked. The workbench is built lazily by workbench() from the world's operator,
 * clock, ports, watch, folders, settings path and summary log.
 */
#include "tests/support/TestWorld.h"

#include <QDir>
#include <QFile>
#include <QtTest>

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
    // The world's constructor takes the plan by value, so this plan is copied and any operator it
    // holds is shared with the new world.
    return std::make_unique<TestWorld>(*this);
}

// An operator given through withOperator is reused; otherwise each world gets a fresh
// ScriptedOperator with an empty script.
TestWorld::TestWorld(Plan plan)
    : m_op(plan.m_op ? std::move(plan.m_op) : std::make_shared<ScriptedOperator>()),
      m_operatorName(std::move(plan.m_operatorName)), m_watch(plan.m_watch)
{
    // The failure is recorded and isReady() turns false, but construction carries on, so the
    // remaining members are still set up.
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkdir(QStringLiteral("roaming"))) {
        QTest::qFail("the world's temporary folder cannot be made", __FILE__, __LINE__);
        m_ready = false;
    }
    if (plan.m_moment)
        m_clock.setDateTime(*plan.m_moment);
    m_folders = std::make_unique<AppFolders>(userData());
    // Only withBoards sets this starter, so a world without boards never calls into the board
    // code.
    if (plan.m_startBoards)
        m_boardSet = plan.m_startBoards(*this, plan);
    if (plan.m_watchCards)
        m_volumes.start();
    // This runs before any workbench exists, so the counter is only stored here and handed over
    // when workbench() first builds one.
    if (plan.m_countLines)
        setSummaryLog(&summaryLog);
}

// Resetting the board set here stops the boards while the clock, ports and folders still exist.
// Left to member order, the board set would be destroyed after them, just before the folder.
TestWorld::~TestWorld()
{
    // Links first: a port must be closed before its board stops serving the terminal.
    if (m_boardSet)
        m_boardSet->closeLinks();
    m_workbench.reset();
    m_boardSet.reset();
}

QString TestWorld::path(const QString& name) const
{
    // An empty name gives the world's folder itself.
    return name.isEmpty() ? m_dir.path() : m_dir.filePath(name);
}

Workbench& TestWorld::workbench()
{
    if (!m_workbench) {
        // volumeWatch() supplies the plan's own watch when one was named, and the world's manual
        // watch otherwise.
        m_workbench = std::make_unique<Workbench>(WorkbenchServices{
            *m_op, m_clock, m_ports, volumeWatch(), *m_folders, settingsPath(), m_summaryLog});
        m_workbench->setView(&m_view);
        // The operator name is applied only when the workbench is first created.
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

QString TestWorld::makeCard(const QString& name)
{
    const QString root = path(QStringLiteral("cards/") + name);
    // A failure is recorded, but the path is still returned.
    if (!QDir().mkpath(root))
        QTest::qFail(qPrintable(QStringLiteral("the card folder cannot be made: ") + root), __FILE__,
                     __LINE__);
    return root;
}

void TestWorld::selectSite(const QString& licence)
{
    Workbench& bench = workbench();
    bench.siteLicense = licence;
    // sitePath appends file names directly onto this folder, which is why the trailing slash is
    // added: licence AB1 gives dataFolderRoot followed by "AB1/".
    bench.siteDataDir = bench.dataFolderRoot + licence + QLatin1Char('/');
    QDir().mkpath(bench.siteDataDir);
}

bool TestWorld::writeSiteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(sitePath(name));
    // This is true only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray TestWorld::siteFile(const QString& name)
{
    QFile f(sitePath(name));
    // A missing or unreadable file reads as an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
