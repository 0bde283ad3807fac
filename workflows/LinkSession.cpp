/*
 * Carries one workflow's progress window and Q7Port from open to end. open creates and shows the
 * window, then takes whatever link openLink made. end hides and drops the window and aborts and
 * frees the link, and the destructor calls end, so this happens on every exit path. runOverLink
 * runs the body only when the link is fully open and maps the other open results to NoPort or
 * Failed. tellLinkWorkflowEnd turns the end into at most one operator message.
 */
#include "workflows/LinkSession.h"

#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

LinkSession::LinkSession(Workbench& bench) : m_bench(bench) {}

LinkSession::~LinkSession()
{
    end();
}

OpenedLink::Result LinkSession::open(const LinkPercentages& percentages)
{
    m_progress = m_bench.op().createProgress();
    m_progress->show();
    OpenedLink opened = openLink(m_bench, *m_progress, percentages);
    m_link = std::move(opened.link);
    return opened.result;
}

void LinkSession::step(const QString& text, int percent)
{
    m_progress->setProgress(QLatin1String(kCommsCaption), text, percent);
}

void LinkSession::closeProgress()
{
    // The guard makes a second call do nothing, for example end after closeProgress, or the
    // destructor after an explicit end.
    if (!m_progress)
        return;
    m_progress->hide();
    m_progress.reset();
}

void LinkSession::end()
{
    closeProgress();
    if (m_link) {
        // abortCommand is sent while the link object still exists, then the link is freed; the
        // null check makes a repeated end harmless.
        m_link->abortCommand();
        m_link.reset();
    }
}

LinkWorkflowEnd runOverLink(Workbench& bench, const LinkPercentages& percentages,
                            const LinkWorkflowBody& body)
{
    LinkSession session(bench);
    switch (session.open(percentages)) {
    case OpenedLink::Result::NoPort:
        return LinkWorkflowEnd::NoPort;
    case OpenedLink::Result::Open:
        return body(session);
    case OpenedLink::Result::OpenFailed:
    case OpenedLink::Result::NoAnswer:
        break;
    }
    return LinkWorkflowEnd::Failed;
}

bool tellLinkWorkflowEnd(Workbench& bench, LinkWorkflowEnd end, const QString& succeeded,
                         const QString& failed)
{
    switch (end) {
    case LinkWorkflowEnd::Succeeded:
        bench.op().message(succeeded);
        return true;
    case LinkWorkflowEnd::Failed:
        bench.op().message(failed);
        return false;
    case LinkWorkflowEnd::ReportFailed:
        bench.op().message(QStringLiteral("Failed to generate a report"));
        return false;
    case LinkWorkflowEnd::NoPort:
        break;
    }
    return false;
}
