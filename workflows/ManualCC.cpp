/*
 * Drives the manual configuration upgrade. ManualUpgrade opens a link session, selects the site,
 * asks for the replacement board's hardware revision and the totalisers, fetches the three
 * records, lets the operator edit the Cal structure through manualCc, then sets state 0, sends to
 * the board and builds the post-upgrade report. Its end, also run by the destructor, writes state
 * 1 back once state 0 has been set and then ends the session, so a failure or an exception after
 * that point still restores the board. manualConfigurationUpgrade turns the outcome into one
 * message and, on success, records the upgrade type and the summary line.
 */
#include "workflows/ManualCC.h"

#include "workflows/Backup.h"
#include "records/CalRecord.h"
#include "platform/Clock.h"
#include "files/ImageImport.h"
#include "workflows/LinkOpening.h"
#include "workflows/LinkSession.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "workflows/Restore.h"
#include "records/SiteFiles.h"
#include "workbench/SiteSelection.h"
#include "workflows/Totalisers.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <exception>
#include <memory>

namespace {

class ManualUpgrade
{
public:
    explicit ManualUpgrade(Workbench& bench) : m_bench(bench), m_op(bench.op()) {}
    ~ManualUpgrade() { end(); }

    enum class Outcome
    {
        Succeeded,
        Failed,
        // Detection failed or the port dialog was cancelled, or the report raised an error
        // (its message shown): no final message.
        Silent,
    };

    Outcome run()
    {
        const OpenedLink::Result opened = m_session.open(LinkPercentages{10, 15, 20});
        // NoPort ends with no message, while OpenFailed and NoAnswer lead to the failure message.
        if (opened == OpenedLink::Result::NoPort)
            return Outcome::Silent;
        if (opened != OpenedLink::Result::Open)
            return Outcome::Failed;
        Q7Port& link = m_session.link();

        if (!selectSite(m_bench, &m_session.progress()))
            return Outcome::Failed;
        askHardwareRevision(m_bench, 1);
        m_bench.siteState.siteDataTouched = true;
        // The totalisers are asked before any record is read, so a refusal here stops the upgrade
        // before the board is touched further.
        if (!queryTotalisers(m_bench))
            return Outcome::Failed;
        m_session.progress().show();

        if (!fetchRecords(link, m_session.progress(), m_bench.siteDataDir,
                          {SiteFiles::kConfig, SiteFiles::kCal, SiteFiles::kBasicCal, {25, 50, 75}}))
            return Outcome::Failed;
        m_session.step(QStringLiteral("Retrieving Current Status"), 90);
        m_session.progress().hide();

        // The dialog edits a copy: on Cancel nothing typed may reach the board.
        auto& calArea = link.structure(StructureId::Cal);
        CalRecord cal = *CalRecord::fromBytes(std::span<const std::uint8_t>(calArea));
        if (!m_op.manualCc(cal))
            return Outcome::Failed;
        const auto edited = cal.bytes();
        // The edited bytes replace the Cal structure's contents in place, so the link holds the
        // operator's values from here on.
        calArea.assign(edited.begin(), edited.end());

        // The send phase restarts the percentages at 0; the access level step is at 5 and
        // sendToBoard continues from 15 to 80.
        m_session.step(QStringLiteral("Waking Q7 board"), 0);
        if (!link.sendNullCommand())
            return Outcome::Failed;
        m_session.step(QStringLiteral("Setting access level"), 5);
        if (!link.setAccessLevel(3))
            return Outcome::Failed;
        link.setState(0);
        m_session.progress().show();
        // From here the board is out of its normal state; it is put back whatever follows,
        // except when the report raised an error.
        m_restoreState = true;

        if (!sendToBoard(m_bench, link, m_session.progress(), SendPercentages{15, 25, 50, 60, 70, 80}))
            return Outcome::Failed;

        // m_restoreState is cleared before end, so state 1 is not written back in this case; the
        // message comes after the session has closed, and Silent stops the caller from adding a
        // second one.
        if (postUpgradeReport(m_bench, link) == PostUpgradeReport::Raised) {
            m_restoreState = false;
            end();
            m_op.message(QStringLiteral("Failed to generate a report"));
            return Outcome::Silent;
        }
        recordReplacementBoard(m_bench, link, m_session.progress());
        m_session.progress().hide();
        m_bench.clock().processEvents();
        addImages(m_bench);
        return Outcome::Succeeded;
    }

    void end()
    {
        // Clearing the flag after the write means an explicit end followed by the destructor's end
        // writes state 1 only once; m_session.end is guarded in the same way.
        if (m_restoreState)
            m_session.link().setState(1);
        m_restoreState = false;
        m_bench.clock().processEvents();
        m_session.end();
    }

private:
    Workbench& m_bench;
    Operator& m_op;
    // Members are initialised in declaration order, so m_bench is already bound when the session
    // is built from it.
    LinkSession m_session{m_bench};
    bool m_restoreState = false;
};

} // namespace

bool manualConfigurationUpgrade(Workbench& bench)
{
    LoggedWorkflow logged(bench.sessionLog(), QStringLiteral("Manual configuration upgrade"));
    ManualUpgrade::Outcome outcome = ManualUpgrade::Outcome::Failed;
    try {
        // The upgrade lives inside the try block, so its destructor restores the state and closes
        // the session before the error box or the result message appears.
        ManualUpgrade upgrade(bench);
        outcome = upgrade.run();
    } catch (const std::exception& e) {
        // The site folder could not be made: no result message follows the error box.
        bench.op().error(QString::fromStdString(e.what()));
        return false;
    }
    switch (outcome) {
    case ManualUpgrade::Outcome::Succeeded:
        bench.op().message(QStringLiteral("Upgrade process successfully completed.\nPlease shut down "
                                          "application before upgrading the next site."));
        // The manual flag is ORed in, so flags set by other workflows remain.
        bench.siteState.upgradeType |= SiteState::kManualConfiguration;
        bench.writeSummaryLineUntilWritten();
        return logged.result(true);
    case ManualUpgrade::Outcome::Failed:
        bench.op().message(QStringLiteral(
            "Upgrade process failed.\nPlease shut down application before upgrading the next site."));
        return false;
    case ManualUpgrade::Outcome::Silent:
        break;
    }
    return false;
}
