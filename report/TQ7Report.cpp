/*
 * Collects one board's state into row lists and hands them to the document engine. BuildReport
 * shows an optional progress window, runs collect, asks for comments and then calls
 * ProduceDocument. collect reads the firmware number from registers and picks a path: at version
 * 52 or above it fetches the status and board-info structures and builds the site and diagnostic
 * rows from them, and below that it reads the same facts register by register. Both paths read the
 * totals from registers and take configuration, calibration and basic calibration from the link's
 * structure area as it stands. The SFO prompt runs during site-info collection, so the progress
 * window is hidden around its dialog.
 */
#include "report/TQ7Report.h"

#include "records/BasicCalRecord.h"
#include "records/BoardInfoRecord.h"
#include "records/CalRecord.h"
#include "platform/Clock.h"
#include "records/ConfigRecord.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "link/RegisterBlock.h"
#include "report/ReportDocument.h"
#include "report/ReportRows.h"
#include "records/StatusRecord.h"

#include <exception>
#include <vector>

namespace {

const QString kCaption = QStringLiteral("Generating Report");

// A record from the link's structure area. The link keeps every area at its record's size, so
// the zero record stands in only for an area that was never sized.
template <typename Record> Record recordFrom(const Q7Port& port, StructureId id)
{
    // When fromBytes yields no record, a default-constructed one is used, so every row builder
    // still gets a record to format.
    return Record::fromBytes(port.structure(id)).value_or(Record());
}

// The first firmware that sends its live values as the status structures.
constexpr int kStructurePathVersion = 52;

} // namespace

// Operator, clock and port are held by reference, so each must outlive the report.
TQ7Report::TQ7Report(Operator& op, Clock& clock, bool showOnCompletion, QString title, QString outputFolder,
                     Q7Port& port)
    : m_op(op), m_clock(clock), m_port(port), m_showOnCompletion(showOnCompletion), m_title(std::move(title)),
      m_outputFolder(std::move(outputFolder))
{
}

TQ7Report::~TQ7Report()
{
    // Frees the progress window and the row lists even when BuildReport never ran or ended early.
    FormClose();
}

void TQ7Report::FormClose()
{
    for (QStringList* list : {&m_information, &m_configuration, &m_calibration, &m_basicCalibration,
                              &m_totals, &m_diagnostics, &m_comments})
        list->clear();
    m_progress.reset();
}

int TQ7Report::firmwareVersionNumber(const std::optional<Registers::FirmwareChars>& chars)
{
    // An unreadable version counts as 0, which falls below kStructurePathVersion and so selects
    // the register path.
    return chars ? Registers::firmwareVersionNumber(*chars) : 0;
}

bool TQ7Report::BuildReport()
{
    try {
        // createProgress may return null; every later use checks m_progress, so the report also
        // runs without a window.
        m_progress = m_op.createProgress();
        if (m_progress)
            m_progress->show();
        const bool collected = collect();
        if (m_progress)
            m_progress->hide();
        // The comment prompt runs before the collection result is checked, so the operator is
        // asked even when collection failed.
        askComments();
        m_progress.reset();
        if (!collected) {
            m_op.message(QStringLiteral("Failed to collect data from Q7 connection"));
            return false;
        }
        // Lets pending events run after the dialogs have closed and before the document is
        // produced.
        m_clock.processEvents();
        return ProduceDocument(m_showOnCompletion);
    } catch (const std::exception&) {
        // An error anywhere ends the report at once; the caller's own message follows.
        m_progress.reset();
        // Frees the progress window so that no window outlives a report that failed.
        return false;
    }
}

bool TQ7Report::collect()
{
    step(QStringLiteral("Establishing Communications"), 0);
    // A link that does not answer the null command ends collection before any row is built.
    if (!m_port.sendNullCommand())
        return false;

    step(QStringLiteral("Reading Firmware Version"), 10);
    // The result is ignored on purpose: a failed read leaves m_firmwareChars empty, version 0, so
    // the register path runs. For example, version 52 takes the structure path and version 51
    // takes registers.
    ReadFirmwareRegisters();
    if (firmwareVersionNumber(m_firmwareChars) >= kStructurePathVersion) {
        // Both structures must arrive; if either fetch fails, collection stops with false before
        // any site or diagnostic row is added.
        if (!m_port.getStucture(Structures::wireId(StructureId::Status)) ||
            !m_port.getStucture(Structures::wireId(StructureId::BoardInfo)))
            return false;
        step(QStringLiteral("Reading Site Information"), 20);
        AddSiteInfoRows();
        step(QStringLiteral("Reading Totalisers"), 40);
        AddTotalsRows();
        step(QStringLiteral("Reading Diagnostics"), 60);
        AddDiagnosticRows();
    } else {
        step(QStringLiteral("Reading Site Information"), 20);
        AddSiteInfoRowsFromRegisters();
        step(QStringLiteral("Reading Totalisers"), 40);
        AddTotalsRows();
        step(QStringLiteral("Reading Diagnostics"), 60);
        AddDiagnosticRowsFromRegisters();
    }
    step(QStringLiteral("Reading Configuration"), 80);
    // These three builders assign their lists, replacing earlier content, while the site, totals
    // and diagnostic steps append with <<.
    AddConfigurationRows();
    AddCalibrationRows();
    AddBasicCalibrationRows();
    return true;
}

void TQ7Report::step(const QString& text, int percent)
{
    if (m_progress)
        m_progress->setProgress(kCaption, text, percent);
}

bool TQ7Report::ReadFirmwareRegisters()
{
    // Cleared first so that a failed read leaves nullopt rather than the previous board's
    // characters.
    m_firmwareChars.reset();
    if (!m_port.portOpen || !m_port.sendNullCommand())
        return false;
    if (const auto bytes =
            readRegisterBlock(m_port, Registers::kFirmwareVersion, Registers::kFirmwareVersionCount, 4))
        m_firmwareChars = Registers::FirmwareChars{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
    return m_firmwareChars.has_value();
}

bool TQ7Report::ReadEsnRegisters()
{
    m_esn.reset();
    if (!m_port.portOpen || !m_port.sendNullCommand())
        return false;
    if (const auto bytes = readRegisterBlock(m_port, Registers::kEsn, Registers::kEsnCount, 4))
        m_esn = Registers::esnFromRegisters(
            std::span(*bytes).first<Registers::byteCount(Registers::kEsnCount)>());
    return m_esn.has_value();
}

std::uint32_t TQ7Report::meterId() const
{
    // Read afresh from the Cal structure on each call, so it reflects whatever the link holds at
    // that moment.
    return recordFrom<CalRecord>(m_port, StructureId::Cal).meterId();
}

void TQ7Report::askSfoNumber()
{
    if (m_progress) {
        // Hides and repaints the window before the SFO dialog, then shows it again afterwards.
        m_progress->hide();
        m_progress->repaint();
    }
    // A cancelled dialog becomes an empty string, and siteInfoRows then leaves out the SFO row.
    m_sfoNumber = m_op.sfoNumber().value_or(QString());
    if (m_progress)
        m_progress->show();
}

void TQ7Report::askComments()
{
    const auto answer = m_op.message(Question::AddComments,
                                     QStringLiteral("Would you like to add some comments to the report?"),
                                     QStringLiteral("Add Comments"), Operator::Buttons::YesNo);
    // Only Yes goes on, and comment lines are appended only when the operator entered at least
    // one.
    if (answer != Operator::Answer::Yes)
        return;
    if (const auto lines = m_op.comments(); lines && !lines->isEmpty())
        m_comments << *lines;
}

void TQ7Report::AddSiteInfoRows()
{
    // The time is taken before the SFO prompt, so the report shows when collection reached this
    // step, not when the operator answered.
    ReportRows::SiteInfo site{Q7Data::TDateTime::fromDateTime(m_clock.currentDateTime()), m_operatorName,
                              m_siteLicence, meterId(), QString()};
    askSfoNumber();
    site.sfoNumber = m_sfoNumber;
    m_information << ReportRows::siteInfoRows(site,
                                              recordFrom<BoardInfoRecord>(m_port, StructureId::BoardInfo));
}

void TQ7Report::AddSiteInfoRowsFromRegisters()
{
    ReportRows::SiteInfo site{Q7Data::TDateTime::fromDateTime(m_clock.currentDateTime()), m_operatorName,
                              m_siteLicence, meterId(), QString()};
    // Reads the firmware again so m_firmwareChars holds this read's result; a failure of either
    // read drops its row.
    ReadFirmwareRegisters();
    ReadEsnRegisters();
    askSfoNumber();
    site.sfoNumber = m_sfoNumber;
    m_information << ReportRows::siteInfoRowsFromRegisters(site, m_firmwareChars, m_esn);
}

void TQ7Report::AddTotalsRows()
{
    // With the port closed, or when the block read fails, the totals section gets no rows.
    if (!m_port.portOpen)
        return;
    if (const auto bytes = readRegisterBlock(m_port, Registers::kTotals, Registers::kTotalsCount, 7))
        m_totals << ReportRows::totalsRows(Registers::totalisersFromRegisters(
            std::span(*bytes).first<Registers::byteCount(Registers::kTotalsCount)>()));
}

void TQ7Report::AddDiagnosticRows()
{
    std::optional<std::uint16_t> uptimeDays;
    std::optional<std::uint16_t> uptimeHours;
    // Uptime comes from registers on this path too; a failed read leaves nullopt, and the row
    // builder drops that value.
    if (std::uint16_t v = 0; m_port.readUI16Register(Registers::kUptimeDays, &v))
        uptimeDays = v;
    if (std::uint16_t v = 0; m_port.readUI16Register(Registers::kUptimeHours, &v))
        uptimeHours = v;
    m_diagnostics << ReportRows::diagnosticRows(recordFrom<StatusRecord>(m_port, StructureId::Status),
                                                recordFrom<BoardInfoRecord>(m_port, StructureId::BoardInfo),
                                                uptimeDays, uptimeHours);
}

void TQ7Report::AddDiagnosticRowsFromRegisters()
{
    const auto u16 = [this](std::uint16_t reg) -> std::optional<std::uint16_t> {
        std::uint16_t v = 0;
        // Turns a failed read into nullopt, so each field of RegisterDiagnostics records its own
        // success.
        return m_port.readUI16Register(reg, &v) ? std::optional(v) : std::nullopt;
    };
    const auto f32 = [this](std::uint16_t reg) -> std::optional<float> {
        float v = 0;
        return m_port.readF32Register(reg, &v) ? std::optional(v) : std::nullopt;
    };
    // Read in the order of the rows, as the board sees them.
    ReportRows::RegisterDiagnostics d;
    d.resets = u16(Registers::kResets);
    d.simulationMode = u16(Registers::kSimulationMode);
    // The board's clock is read through the time-stamp register reader rather than as a plain
    // 16-bit value.
    if (Q7Data::TDateTime v; m_port.readTimeStampRegister(Registers::kBoardDateTime, &v))
        d.boardDateTime = v;
    d.uptimeDays = u16(Registers::kUptimeDays);
    d.uptimeHours = u16(Registers::kUptimeHours);
    d.flowVelocity = f32(Registers::kFlowVelocity);
    d.flowRate = f32(Registers::kFlowRate);
    d.massFlow = f32(Registers::kMassFlow);
    d.flowVoltage = f32(Registers::kFlowVoltage);
    d.coilVoltage = f32(Registers::kCoilVoltage);
    d.coilCurrent = f32(Registers::kCoilCurrent);
    d.coilResistance = f32(Registers::kCoilResistance);
    d.batteryVoltage = f32(Registers::kBatteryVoltage);
    d.solarVoltage = f32(Registers::kSolarVoltage);
    d.temperature = f32(Registers::kTemperature);
    d.selfTest = u16(Registers::kSelfTest);
    d.systemFault = u16(Registers::kSystemFault);
    d.alarmStatus = u16(Registers::kAlarmStatus);
    d.signalStates = u16(Registers::kSignalStates);
    // The three option-card slots are consecutive registers: slot 2 reads kOptionCardSlot0 + 2.
    for (std::size_t slot = 0; slot < d.optionCards.size(); ++slot)
        d.optionCards[slot] = u16(static_cast<std::uint16_t>(Registers::kOptionCardSlot0 + slot));
    m_diagnostics << ReportRows::diagnosticRowsFromRegisters(d);
}

void TQ7Report::AddConfigurationRows()
{
    // Built from the Config structure as the link holds it; this step does no board read.
    m_configuration = ReportRows::configurationRows(recordFrom<ConfigRecord>(m_port, StructureId::Config));
}

void TQ7Report::AddCalibrationRows()
{
    m_calibration = ReportRows::calibrationRows(recordFrom<CalRecord>(m_port, StructureId::Cal));
}

void TQ7Report::AddBasicCalibrationRows()
{
    m_basicCalibration =
        ReportRows::basicCalibrationRows(recordFrom<BasicCalRecord>(m_port, StructureId::BasicCal));
}

bool TQ7Report::ProduceDocument(bool show)
{
    // Copies every row list, so the document does not depend on this object's lists after this
    // point.
    ReportContent content;
    content.title = m_title;
    content.siteLicence = m_siteLicence;
    content.operatorName = m_operatorName;
    // The meter id is read from the Cal structure again rather than reused from the site rows.
    content.meterId = meterId();
    content.information = m_information;
    content.totals = m_totals;
    content.diagnostics = m_diagnostics;
    content.configuration = m_configuration;
    content.calibration = m_calibration;
    content.basicCalibration = m_basicCalibration;
    content.comments = m_comments;
    ReportDocument document(std::move(content));
    // The engine tells the technician why when the file cannot be written.
    m_documentPath = document.produce(m_outputFolder, show, m_clock, m_op);
    // A failed write leaves m_documentPath empty, and that emptiness is what BuildReport returns
    // as failure.
    return m_documentPath.has_value();
}
