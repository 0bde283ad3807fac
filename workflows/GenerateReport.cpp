/*
 * Runs the two manual functions that only read a board. backupSite hands straight over to
 * collectCcsData. generateReport opens a link session through runOverLink, whose body reportBoard
 * selects the site, fetches the three record files, closes the progress window and builds a site
 * report titled "Q7 Report ". The LinkWorkflowEnd it returns becomes the operator's result message
 * through tellLinkWorkflowEnd, and that result is handed to LoggedWorkflow.
 */
#include "workflows/GenerateReport.h"

#include "workflows/Backup.h"
#include "workflows/LinkOpening.h"
#include "workflows/LinkSession.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "records/SiteFiles.h"
#include "workbench/SiteSelection.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

namespace {

LinkWorkflowEnd reportBoard(Workbench& bench, LinkSession& session)
{
    Q7Port& link = session.link();
    if (!selectSite(bench, &session.progress())) {
        bench.op().message(QStringLiteral(
            "Must have a Valid Site License to create Data Directory structure, process cancelled"));
        return LinkWorkflowEnd::Failed;
    }
    // The three fetches show at 25, 50 and 75 percent, after the link opening's 10, 15 and 20, and
    // the "Retrieving Current Status" step follows at 90.
    if (!fetchRecords(link, session.progress(), bench.siteDataDir,
                      {SiteFiles::kConfig, SiteFiles::kCal, SiteFiles::kBasicCal, {25, 50, 75}}))
        return LinkWorkflowEnd::Failed;
    session.step(QStringLiteral("Retrieving Current Status"), 90);
    // The window goes before the report is built so the report's own windows are not left under
    // it.
    session.closeProgress();

    // Any board, any time: its report changes nothing in the site state, built or not.
    if (!produceSiteReport(bench, link, QStringLiteral("Q7 Report ")))
        return LinkWorkflowEnd::ReportFailed;
    return LinkWorkflowEnd::Succeeded;
}

} // namespace

namespace Flows {

void backupSite(Workbench& bench)
{
    bench.setUpgradeButton(false, false);
    collectCcsData(bench);
}

bool generateReport(Workbench& bench)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Generate Report"));
    bench.setUpgradeButton(false, false);
    const LinkWorkflowEnd end = runOverLink(
        bench, {10, 15, 20}, [&bench](LinkSession& session) { return reportBoard(bench, session); });
    return logged.result(tellLinkWorkflowEnd(bench, end, QStringLiteral("Report generated successfully"),
                                             QStringLiteral("Failed to generate report")));
}

} // namespace Flows
