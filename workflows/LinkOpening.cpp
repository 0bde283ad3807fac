/*
 * Holds the link steps the workflows share. openLink finds a port either by BoardDetector probing
 * or through the operator's port dialog, then makes a Q7Port, connects its events, opens it and
 * checks that the board answers the null command, moving the caller's progress window through its
 * three percentages. fetchRecords then pulls the three record files into a folder in a fixed
 * order. produceSiteReport builds a TQ7Report over the open link and turns any std::exception into
 * nullopt. The caller owns the returned Q7Port and the Progress window.
 */
#include "workflows/LinkOpening.h"

#include "link/BoardDetector.h"
#include "platform/Operator.h"
#include "link/Ports.h"
#include "link/Q7Port.h"
#include "workbench/SettingsFile.h"
#include "report/TQ7Report.h"
#include "workbench/Workbench.h"
#include "workbench/WorkbenchView.h"
#include "platform/Operator.h"

#include <exception>

namespace {
const QString kCaption = QLatin1String(kCommsCaption);
const QString kInitialising = QStringLiteral("Initialising Communications");
} // namespace

OpenedLink openLink(Workbench& bench, Progress& progress, const LinkPercentages& percentages)
{
    Operator& op = bench.op();
    if (bench.autoDetectQ7) {
        progress.setProgress(kCaption, QStringLiteral("Searching for Q7 board"), 0);
        progress.repaint();
        BoardDetector detector(bench.clock(), op, bench.ports());
        // Only the indicators: a probe's faults are not worth the status line.
        detector.onRxEvent = [&bench](Q7Port&) {
            if (bench.view())
                bench.view()->linkReceived();
        };
        detector.onTxEvent = [&bench](Q7Port&) {
            if (bench.view())
                bench.view()->linkSent();
        };
        // On failure a default OpenedLink goes back, which is NoPort with a null link, so the
        // caller shows nothing further.
        if (!detector.detectBoard(&progress, bench.portName)) {
            progress.hide();
            return {};
        }
    } else {
        // The window stays hidden while the port dialog is up and is shown again only after a port
        // was accepted.
        progress.hide();
        // Com0 remains in portName when the dialog is cancelled, because portName is overwritten
        // only on acceptance.
        bench.portName = QStringLiteral("Com0");
        SettingsFile settings(bench.settingsPath());
        // The port saved in the settings file is offered as the dialog's preselection.
        const Operator::PortChoice choice = op.selectPort(bench.ports().availablePorts(), settings.comport());
        // The dialog remembers its selection however it was closed, Cancel included.
        settings.saveComport(choice.port);
        if (!choice.accepted)
            return {};
        bench.portName = choice.port;
        progress.show();
    }

    OpenedLink opened;
    // The link object exists before OpenPort, so from OpenFailed on the caller receives it and can
    // abort and free it; its events are connected before the port opens, so the front end sees
    // traffic from the very first exchange.
    opened.link = std::make_unique<Q7Port>(bench.clock());
    progress.setProgress(kCaption, kInitialising, percentages.created);
    bench.connectLinkEvents(*opened.link);
    if (!opened.link->OpenPort(bench.portName, 9600)) {
        opened.result = OpenedLink::Result::OpenFailed;
        return opened;
    }
    progress.setProgress(kCaption, kInitialising, percentages.opened);
    // The null command is the first exchange with the board; when it fails the open link still
    // travels back in opened.link for the caller to end.
    if (!opened.link->sendNullCommand()) {
        op.message(QStringLiteral("Failed to establish communications with Q7 Flowmeter board"));
        opened.result = OpenedLink::Result::NoAnswer;
        return opened;
    }
    progress.setProgress(kCaption, kInitialising, percentages.awake);
    opened.result = OpenedLink::Result::Open;
    return opened;
}

// Each record's step text and percentage come from the table row with the same index, so percents
// {25, 50, 75} show config at 25, cal at 50 and basic cal at 75; each file path is folder + name,
// so folder must already end with its separator.
bool fetchRecords(Q7Port& link, Progress& progress, const QString& folder, const RecordFetch& fetch,
                  const std::function<void(const QString& name)>& written)
{
    const struct
    {
        const char* step;
        const char* file;
    } records[] = {
        {"Retrieving Configuration data", fetch.configFile},
        {"Retrieving Calibration data", fetch.calFile},
        {"Retrieving Basic Calibration data", fetch.basicCalFile},
    };
    // A call through a member-function pointer taken from this table trips the undefined-behaviour
    // sanitizer's bounds check on g++ 12; naming the three calls keeps the sanitized build quiet.
    const auto get = [&link](std::size_t i, const QString& path) {
        switch (i) {
        case 0:
            return link.getConfigFile(path);
        case 1:
            return link.getCalFile(path);
        // Index 2 takes this branch; the loop bound keeps i at 0, 1 or 2.
        default:
            return link.getBasicCalFile(path);
        }
    };
    for (std::size_t i = 0; i < std::size(records); ++i) {
        progress.setProgress(kCaption, QLatin1String(records[i].step), fetch.percents[i]);
        const QString name = QLatin1String(records[i].file);
        // The first failed fetch ends the loop, so later files are never requested and written is
        // not called for the failed one; nothing here removes files already written.
        if (!get(i, folder + name))
            return false;
        if (written)
            written(name);
    }
    return true;
}

std::optional<SiteReport> produceSiteReport(Workbench& bench, Q7Port& link, const QString& title)
{
    // Any std::exception from the constructor, BuildReport or FormClose becomes nullopt; sfoNumber
    // is read before FormClose, and FormClose runs only once BuildReport has returned.
    try {
        TQ7Report report(bench.op(), bench.clock(), bench.openReportOnCompletion, title, bench.siteDataDir,
                         link);
        report.setOperatorName(bench.operatorName);
        report.setSiteLicence(bench.siteLicense);
        SiteReport result;
        result.built = report.BuildReport();
        result.sfoNumber = report.sfoNumber();
        report.FormClose();
        return result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
