#pragma once

#include "workflows/LinkOpening.h"

#include <QString>

#include <functional>
#include <memory>

class Progress;
class Q7Port;
class Workbench;

// One workflow's time on a board: its progress window, the link opened and woken as every
// workflow opens it, and at the end, however the workflow ends (an error raised included), the
// link's command stopped, the link freed and the window closed before the workflow shows its
// result.
class LinkSession
{
public:
    explicit LinkSession(Workbench& bench);
    ~LinkSession();
    LinkSession(const LinkSession&) = delete;
    LinkSession& operator=(const LinkSession&) = delete;

    // The window shown with the caption "Q7 Communications", then the link opened with the
    // caller's percentages. link() is there from OpenedLink::Result::OpenFailed on.
    OpenedLink::Result open(const LinkPercentages& percentages);
    Q7Port& link() { return *m_link; }
    Progress& progress() { return *m_progress; }
    void step(const QString& text, int percent);
    // The window closed before the end, for a workflow whose last step shows windows of its own.
    void closeProgress();
    // The end described above, at once; the session's end does nothing more after it.
    void end();

private:
    Workbench& m_bench;
    std::unique_ptr<Progress> m_progress;
    std::unique_ptr<Q7Port> m_link;
};

// How a workflow over a link ended, for its result message.
enum class LinkWorkflowEnd
{
    // Detection found no board or the port dialog was cancelled: nothing more is shown.
    NoPort,
    Succeeded,
    // OpenPort, the null command or a step of the workflow failed.
    Failed,
    // The report raised an error ("Failed to generate a report" instead of the result).
    ReportFailed,
};

// A workflow whose body runs over one session: the session opened with the caller's
// percentages, body over the open link, the session ended before this returns. An error body
// raises (the site folder could not be made) passes on, the session ended first, to the handler
// that started the workflow, which shows it in the error box.
using LinkWorkflowBody = std::function<LinkWorkflowEnd(LinkSession& session)>;
LinkWorkflowEnd runOverLink(Workbench& bench, const LinkPercentages& percentages,
                            const LinkWorkflowBody& body);

// The result message of a workflow over a link: succeeded or failed by its end, "Failed to
// generate a report" when its report raised an error, nothing when detection or the port
// dialog stopped it. Returns whether it succeeded.
bool tellLinkWorkflowEnd(Workbench& bench, LinkWorkflowEnd end, const QString& succeeded,
                         const QString& failed);
