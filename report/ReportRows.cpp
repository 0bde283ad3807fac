/*
 * Turns board records and register reads into the text rows of the site report's sections. Most
 * rows are built as "label = value", often by padded(), because the report splits each row at its
 * first "=". Each section has a record-based builder fed by StatusRecord, BoardInfoRecord,
 * ConfigRecord, CalRecord or BasicCalRecord. For site information and diagnostics there is also a
 * register-based builder, which omits the row of any value that was not read. Fault, alarm and
 * self-test values are expanded bit by bit through fixed text tables, and each builder emits its
 * rows in a fixed order.
 */
#include "report/ReportRows.h"

#include "records/BoardTime.h"
#include "records/CodeTables.h"
#include "records/Formats.h"

namespace ReportRows {

using Formats::formatFloat;
using Formats::hu;
using Formats::lu;

namespace {

// Labels are padded to 30 characters, so the "=" of most padded rows falls in the same column.
constexpr int kLabelWidth = 30;

// The formatting pattern shared by most configuration, calibration and hardware calibration
// values.
QString number(float v)
{
    return formatFloat("0.0####", v);
}

QString enabled(bool on)
{
    return on ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// Formats each element with number() and joins them with ", ", e.g. three tube-select values
// become "a, b, c".
template <typename T, std::size_t N> QString joined(const std::array<T, N>& values)
{
    QStringList parts;
    for (const T& v : values)
        parts << number(v);
    return parts.join(QStringLiteral(", "));
}

// Board timestamps are first encoded to a TDateTime, the type Formats::dateTime takes.
QString dateTimeOf(const Q7Data::Timestamp& ts)
{
    return Formats::dateTime(Q7Data::encodeTDateTime(ts));
}

// The row texts of the bits of a fault or alarm value, in bit order.
QStringList bitRows(std::uint16_t value, const std::array<const char*, 16>& rows)
{
    // Bit 0 is the lowest. A null entry skips its bit, so value 0x0005 yields the texts of bits 0
    // and 2 only, and a set bit without text shows only in the summary row.
    QStringList out;
    for (std::size_t bit = 0; bit < rows.size(); ++bit)
        if ((value & (1u << bit)) && rows[bit])
            out << QString::fromLatin1(rows[bit]);
    return out;
}

} // namespace

// leftJustified pads but does not truncate, so a label longer than 30 pushes its "=" further right
// instead of losing characters.
QString padded(const QString& label, const QString& value)
{
    return label.leftJustified(kLabelWidth, QLatin1Char(' ')) + QStringLiteral("= ") + value;
}

// The operator, licence and S/N rows are left out when empty. The Date and Meter ID rows use fixed
// spacing rather than padded().
QStringList siteInfoRows(const SiteInfo& site, const BoardInfoRecord& info)
{
    QStringList rows;
    rows << QStringLiteral("Date        = ") + Formats::dateTime(site.now);
    if (!site.operatorName.isEmpty())
        rows << padded(QStringLiteral("Operator"), site.operatorName);
    if (!site.siteLicence.isEmpty())
        rows << padded(QStringLiteral("Site License "), site.siteLicence);
    rows << QStringLiteral("Meter ID         = ") + lu(site.meterId);
    const auto fw = info.firmwareChars();
    const auto ch = [](std::uint8_t c) { return QChar::fromLatin1(static_cast<char>(c)); };
    // The four characters print in reverse order with a dot before the last: fw[0]='5', fw[1]='0',
    // fw[2]='2' and fw[3]='1' give "120.5".
    rows << padded(QStringLiteral("Firmware Version"),
                   QString() + ch(fw[3]) + ch(fw[2]) + ch(fw[1]) + QLatin1Char('.') + ch(fw[0]));
    rows << padded(QStringLiteral("ESN"), Formats::hexBytes(info.esn()));
    if (!site.sfoNumber.isEmpty())
        rows << padded(QStringLiteral("Q7 S/N"), site.sfoNumber);
    return rows;
}

// Register-based counterpart of siteInfoRows, with its own spacing; a firmware or ESN value that
// was not read leaves its row out.
QStringList siteInfoRowsFromRegisters(const SiteInfo& site,
                                      const std::optional<Registers::FirmwareChars>& firmware,
                                      const std::optional<Registers::Esn>& esn)
{
    QStringList rows;
    rows << QStringLiteral("Date        = ") + Formats::dateTime(site.now);
    if (!site.operatorName.isEmpty())
        rows << QStringLiteral("Operator = ") + site.operatorName;
    if (!site.siteLicence.isEmpty())
        rows << QStringLiteral("Site License = ") + site.siteLicence;
    rows << QStringLiteral("MeterID          = ") + lu(site.meterId);
    if (firmware)
        rows << QStringLiteral("Firmware version = ") + Registers::firmwareVersionText(*firmware);
    if (esn)
        rows << QStringLiteral("ESN              = ") + Formats::hexBytes(*esn);
    if (!site.sfoNumber.isEmpty())
        rows << QStringLiteral("Q7 S/N = ") + site.sfoNumber;
    return rows;
}

QStringList totalsRows(const Q7Data::Totalisers& totals)
{
    static constexpr std::array<const char*, Q7Data::Totalisers::kCount> kLabels = {
        "ForwardTotal        \t= ", "ReverseTotal        \t= ", "NettTotal           \t= ",
        "PeakForwardTotal    \t= ", "OffPeakForwardTotal \t= ", "PeakReverseTotal    \t= ",
        "OffPeakReverseTotal \t= ", "ForwardYTDTotal     \t= ", "ReverseYTDTotal     \t= ",
        "NettYTDTotal       \t= "};
    QStringList rows;
    const auto values = totals.values();
    for (std::size_t i = 0; i < values.size(); ++i)
        rows << QString::fromLatin1(kLabels[i]) + formatFloat("0.000000", double(values[i]) * 0.001) +
                    QStringLiteral(" ML");
    return rows;
}

// A value equal to the all-passed constant prints one OK row. Otherwise bits 0 to 6 are checked,
// and each clear bit adds its test's name, a clear bit meaning a failed test. With bits 0 to 5 set
// and bit 6 clear, the list reads "COIL ". Bits above 6 appear only in the number.
QStringList selfTestRows(std::uint16_t value)
{
    if (value == Registers::kAllSelfTestsPassed)
        return {QStringLiteral("Self test result = ALL OK")};
    static constexpr std::array<const char*, 7> kNames = {"ADC ", "ID ",    "CAL/CONF ", "SDCARD ",
                                                          "RTC ", "POWER ", "COIL "};
    QString failed;
    for (std::size_t bit = 0; bit < kNames.size(); ++bit)
        if (!(value & (1u << bit)))
            failed += QString::fromLatin1(kNames[bit]);
    return {QStringLiteral("Self test result *****= ") + hu(value) + QStringLiteral(" (") + failed +
            QStringLiteral(")")};
}

// One summary row with the whole value, then one row per set bit that has text. Bits 8, 13, 14 and
// 15 have none, so they show only in the summary.
QStringList faultRows(std::uint16_t value)
{
    static constexpr std::array<const char*, 16> kRows = {"System Fault(eror) = ***** Coil inductance low",
                                                          "System Fault(eror) = ***** Coil inductance high",
                                                          "System Fault(eror) = ***** Coil resistance low",
                                                          "System Fault(eror) = ***** Coil resistance high",
                                                          "System Fault(eror) = ***** Signal range fault",
                                                          "System Fault(eror) = ***** Electrode check fault",
                                                          "System Fault(eror) = ***** Settling time fault",
                                                          "System Fault(eror) = ***** Signal noise fault",
                                                          nullptr,
                                                          "System Fault(eror) = ***** Low battery volts",
                                                          "System Fault(eror) = ***** High battery volts",
                                                          "System Fault(eror) = ***** Low flow",
                                                          "System Fault(eror) = ***** High temerature",
                                                          nullptr,
                                                          nullptr,
                                                          nullptr};
    return QStringList{QStringLiteral("System Fault     = ") + hu(value)} + bitRows(value, kRows);
}

// Alarm texts exist for bits 0 to 6 only; higher bits show only in the summary row's value.
QStringList alarmRows(std::uint16_t value)
{
    static constexpr std::array<const char*, 16> kRows = {"Alarm Status     = ***** LOW BATTERY",
                                                          "Alarm Status     = ***** PIPE NOT FULL",
                                                          "Alarm Status     = ***** SYSTEM FAULT",
                                                          "Alarm Status     = ***** LOW FLOW",
                                                          "Alarm Status     = ***** HIGH FLOW",
                                                          "Alarm Status     = ***** FORWARD FLOW",
                                                          "Alarm Status     = ***** REVERSE FLOW",
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr,
                                                          nullptr};
    return QStringList{QStringLiteral("Alarm Status     = ") + hu(value)} + bitRows(value, kRows);
}

// Builds diagnostics from a status record and board info. The uptime rows appear only when those
// values were supplied.
QStringList diagnosticRows(const StatusRecord& s, const BoardInfoRecord& info,
                           std::optional<std::uint16_t> uptimeDays, std::optional<std::uint16_t> uptimeHours)
{
    QStringList rows;
    rows << padded(QStringLiteral("Number of Resets"), hu(s.numberOfResets()));
    // 0 prints OFF and 1 or 2 print ON; any other value leaves the value side empty.
    const std::int16_t simulation = info.simulationMode();
    rows << padded(QStringLiteral("Simulation Mode"), simulation == 0 ? QStringLiteral("OFF")
                                                      : (simulation == 1 || simulation == 2)
                                                          ? QStringLiteral("ON")
                                                          : QString());
    rows << QStringLiteral("Q7 Date/Time   = ") + dateTimeOf(s.boardDateTime());
    rows << QStringLiteral("Last Powerup     = ") + dateTimeOf(info.lastPowerUp());
    if (uptimeDays)
        rows << QStringLiteral("Uptime days      = ") + hu(*uptimeDays) + QStringLiteral(" days");
    if (uptimeHours)
        rows << QStringLiteral("Uptime hours     = ") + hu(*uptimeHours) + QStringLiteral(" hours");
    rows << QStringLiteral("Flow Velocity  = ") + formatFloat("0.00", s.flowVelocity()) +
                QStringLiteral(" m/s");
    // Scaled by 86400 and by 0.000001, so a reading of 100 prints as 8.64.
    rows << QStringLiteral("Flow Rate  = ") + formatFloat("0.00", double(s.flowRate()) * 86400 * 0.000001) +
                QStringLiteral(" ML/Day");
    rows << QStringLiteral("Mass Flow  = ") + formatFloat("0.00", s.massFlow()) + QStringLiteral(" Kg/s");
    rows << QStringLiteral("Flow Voltage  = ") + formatFloat("0.00", s.flowVoltage()) + QStringLiteral(" mV");
    rows << QStringLiteral("Coil Voltage     = ") + formatFloat("0.00", s.coilVoltage()) +
                QStringLiteral(" Volts");
    // Multiplied by 1000, so 0.125 prints as "125.00 mA"; the register path scales its coil
    // current by 100.
    rows << QStringLiteral("Coil Current     = ") + formatFloat("0.00", double(s.coilCurrent()) * 1000) +
                QStringLiteral(" mA");
    rows << QStringLiteral("Coil Resistance  = ") + formatFloat("0.00", s.coilResistance()) +
                QStringLiteral(" Ohms");
    rows << QStringLiteral("Battery Voltage  = ") + formatFloat("0.00", s.batteryVoltage()) +
                QStringLiteral(" Volts");
    rows << QStringLiteral("Solar Voltage    = ") + formatFloat("0.00", s.solarVoltage()) +
                QStringLiteral(" Volts");
    rows << QStringLiteral("Temperature      = ") + formatFloat("0.00", s.temperature()) +
                QStringLiteral(" Degrees C");
    rows << selfTestRows(info.selfTest());
    rows << faultRows(s.systemFault());
    rows << alarmRows(s.alarmStatus());
    rows << QStringLiteral("Gate Position    = ") + hu(s.gatePosition());
    // The gate reads OPEN when the byte at offset 280 is non-zero.
    rows << (s.gateOpen() ? QStringLiteral("Gate     = OPEN") : QStringLiteral("Gate    = CLOSED"));
    rows << QStringLiteral("Gate Closed Flow  = ") + formatFloat("0.00", s.gateClosedFlow());
    rows << (s.pipeNotFull() ? QStringLiteral("PNF    = PIPE EMPTY") : QStringLiteral("PNF    = PIPE FULL"));
    rows << (s.ecLow() ? QStringLiteral("EC    = EC LOW") : QStringLiteral("EC    = EC OK"));
    // Slots are numbered from 0 in the label; each slot's code is turned into text by CodeTables.
    for (int slot = 0; slot < BoardInfoRecord::kOptionSlots; ++slot)
        rows << padded(QStringLiteral("Option Card Slot ") + Formats::i(slot),
                       CodeTables::optionCard(info.optionCard(slot)));
    return rows;
}

// Register-based diagnostics: every field is optional, and an absent one leaves its row out, so
// the section's length varies with what was read.
QStringList diagnosticRowsFromRegisters(const RegisterDiagnostics& d)
{
    QStringList rows;
    // Works for any optional field. The row maker is called only when a value is present and is
    // passed the unwrapped value.
    const auto add = [&rows](const auto& value, auto row) {
        if (value)
            rows << row(*value);
    };
    // Returns a formatter that copies the label, pattern, scale and unit. The pointers copied are
    // string literals, so they stay valid after withUnit returns.
    const auto withUnit = [](const char* label, const char* pattern, double scale, const char* unit) {
        return [=](float v) {
            return QString::fromLatin1(label) + formatFloat(pattern, double(v) * scale) +
                   QString::fromLatin1(unit);
        };
    };
    add(d.resets, [](std::uint16_t v) { return QStringLiteral("Number of Resets = ") + hu(v); });
    add(d.simulationMode, [](std::uint16_t v) {
        return v != 0 ? QStringLiteral("Simulation Mode = ON") : QStringLiteral("Simulation Mode = OFF");
    });
    add(d.boardDateTime,
        [](Q7Data::TDateTime v) { return QStringLiteral("Q7 Date/Time   = ") + Formats::dateTime(v); });
    add(d.uptimeDays, [](std::uint16_t v) { return QStringLiteral("Uptime days      = ") + hu(v); });
    add(d.uptimeHours, [](std::uint16_t v) { return QStringLiteral("Uptime hours     = ") + hu(v); });
    // Flow rows use five decimals here against two in the record path; the flow rate applies the
    // same 86400 × 0.000001 scaling.
    add(d.flowVelocity, withUnit("Flow Velocity  = ", "0.00000", 1, " m/s"));
    add(d.flowRate, withUnit("Flow Rate  = ", "0.00000", 86400 * 0.000001, " ML/Day"));
    add(d.massFlow, withUnit("Mass Flow  = ", "0.00000", 1, " Kg/s"));
    add(d.flowVoltage, withUnit("Flow Voltage  = ", "0.00000", 1, " mV"));
    // These rows print the scaled number with no unit text after it.
    add(d.coilVoltage, withUnit("Coil Voltage     = ", "0.00", 1, ""));
    add(d.coilCurrent, withUnit("Coil Current     = ", "0.00", 100, " mA"));
    add(d.coilResistance, withUnit("Coil Resistance  = ", "0.00", 1, ""));
    add(d.batteryVoltage, withUnit("Battery Voltage  = ", "0.00", 1, ""));
    add(d.solarVoltage, withUnit("Solar Voltage    = ", "0.00", 1, ""));
    add(d.temperature, withUnit("Temperature      = ", "0.00", 1, ""));
    if (d.selfTest)
        rows << selfTestRows(*d.selfTest);
    if (d.systemFault)
        rows << faultRows(*d.systemFault);
    if (d.alarmStatus)
        rows << alarmRows(*d.alarmStatus);
    // Bit 0 set means the gate is CLOSED, bit 1 set means the pipe is full and bit 2 set means EC
    // is OK; 0x6 prints OPEN, PIPE FULL and EC OK.
    if (d.signalStates) {
        const std::uint16_t v = *d.signalStates;
        rows << ((v & 0x1) ? QStringLiteral("Gate     = CLOSED") : QStringLiteral("Gate    = OPEN"));
        rows << ((v & 0x2) ? QStringLiteral("PNF    = PIPE FULL") : QStringLiteral("PNF    = PIPE EMPTY"));
        rows << ((v & 0x4) ? QStringLiteral("EC    = EC OK") : QStringLiteral("EC    = EC LOW"));
    }
    // A slot that was not read is skipped, but the remaining slots keep their own zero-based
    // numbers.
    for (std::size_t slot = 0; slot < d.optionCards.size(); ++slot)
        if (d.optionCards[slot])
            rows << QStringLiteral("Option Card Slot %1 = ").arg(slot) +
                        CodeTables::optionCard(*d.optionCards[slot]);
    return rows;
}

// A source of 0 means the alarm is off; any other source is named from the code table, followed by
// the logging flag.
QString alarmValue(const ConfigRecord::AlarmSetting& alarm)
{
    if (alarm.source == 0)
        return QStringLiteral("OFF");
    return CodeTables::alarmSource(alarm.source) +
           (alarm.logging ? QStringLiteral(", Alarm Logging(On)") : QStringLiteral(", Alarm Logging(Off)"));
}

// A disabled output prints OFF. An enabled one lists its quantity, the 4 mA and 20 mA factors, the
// damping and the alarm current.
QString analogOutputValue(const ConfigRecord::AnalogOutputSetting& o)
{
    if (!o.enabled)
        return QStringLiteral("OFF");
    // The analog quantities are the first three of the digital ones.
    const QString quantity =
        (o.quantity >= 0 && o.quantity <= 2) ? CodeTables::outputQuantity(o.quantity) : QString();
    return quantity + QStringLiteral("4mA fact(") + number(o.factor4mA) + QStringLiteral("), ") +
           QStringLiteral("20mA fact(") + number(o.factor20mA) + QStringLiteral("), ") +
           QStringLiteral("Damping(") + number(o.damping) + QStringLiteral("), ") + QStringLiteral("Alarm(") +
           number(o.alarmCurrent) + QStringLiteral(" mA)");
}

// Mode 0 prints OFF and modes 1 to 3 add frequency, pulse or alarm details. Any other mode prints
// only the quantity's name.
QString digitalOutputValue(const ConfigRecord::DigitalOutputSetting& o)
{
    if (o.mode == 0)
        return QStringLiteral("OFF");
    QString value = CodeTables::outputQuantity(o.quantity);
    switch (o.mode) {
    case 1:
        value += QStringLiteral("FREQUENCY, ") + QStringLiteral("Fullscale Frequency(") +
                 Formats::hd(o.fullscaleFrequency) + QStringLiteral(" Hertz), ");
        break;
    case 2:
        value += QStringLiteral("PULSE, ") + QStringLiteral("Pulse Scale(") + hu(o.pulseScale) +
                 QStringLiteral("), ") + QStringLiteral("Pulse Width(") + hu(o.pulseWidth) +
                 QStringLiteral(" ms)");
        break;
    case 3:
        value += QStringLiteral("ALARM, ");
        break;
    default:
        break;
    }
    return value;
}

// Builds the configuration rows in a fixed order. The alarm and output loops take their counts
// from ConfigRecord, so the row count follows those constants.
QStringList configurationRows(const ConfigRecord& c)
{
    const auto time = [](const Q7Data::Timestamp& ts) {
        return Formats::timeOfDay(Q7Data::encodeTDateTime(ts));
    };
    const QString seconds = QStringLiteral(" seconds");
    const QString minutes = QStringLiteral(" Minutes");

    QStringList rows;
    rows << padded(QStringLiteral("Site ID"), lu(c.siteId()));
    rows << padded(QStringLiteral("Flow Volume Units"), CodeTables::volumeUnit(c.flowVolumeUnits()));
    rows << padded(QStringLiteral("Flow Volume Special Factor"), number(c.flowVolumeSpecialFactor()));
    rows << padded(QStringLiteral("Flow Time Units"), CodeTables::timeUnit(c.flowTimeUnits()));
    rows << padded(QStringLiteral("Flow Time Special Factor"), number(c.flowTimeSpecialFactor()));
    rows << padded(QStringLiteral("Totaliser Units"), CodeTables::volumeUnit(c.totaliserUnits()));
    rows << padded(QStringLiteral("Totaliser Special Factor"), number(c.totaliserSpecialFactor()));
    rows << padded(QStringLiteral("Reverse Flow"), enabled(c.reverseFlow()));
    rows << padded(QStringLiteral("Gate Control"), enabled(c.gateControl() != 0));
    rows << padded(QStringLiteral("Empty Pipe Detection"), enabled(c.emptyPipeDetection()));
    rows << padded(QStringLiteral("PNF Threshold"), number(c.pnfThreshold()));
    rows << padded(QStringLiteral("EC Threshold"), number(c.ecThreshold()));
    rows << padded(QStringLiteral("Zero Flow Cutoff"), number(c.zeroFlowCutoff()) + QStringLiteral(" mm/s"));
    rows << padded(QStringLiteral("Low Flow Cutoff"), number(c.lowFlowCutoff()) + QStringLiteral(" mm/s"));
    rows << padded(QStringLiteral("Simulation Value"), number(c.simulationValue()) + QStringLiteral(" L/s"));
    // Unlike its neighbours, this row has fixed spacing rather than padded().
    rows << QStringLiteral("Fail Safe Mode Low = ") + enabled(c.failSafeModeLow());
    rows << padded(QStringLiteral("Battery Alarm Level"),
                   number(c.batteryAlarmLevel()) + QStringLiteral(" Volts"));
    rows << padded(QStringLiteral("On Time"), hu(c.onTime()) + seconds);
    rows << padded(QStringLiteral("Off Time"), hu(c.offTime()) + seconds);
    rows << padded(QStringLiteral("Zero Flow Off Time"), hu(c.zeroFlowOffTime()) + seconds);
    rows << padded(QStringLiteral("Response Time"), hu(c.responseTime()));
    rows << padded(QStringLiteral("Low Power Mode"), enabled(c.lowPowerMode()));
    rows << padded(QStringLiteral("Halt on Signal Errors"), enabled(c.haltOnSignalErrors()));
    rows << padded(QStringLiteral("Logging Interval"), hu(c.loggingInterval()) + seconds);
    rows << padded(QStringLiteral("Register Logging Interval"), hu(c.registerLoggingInterval()) + seconds);
    rows << padded(QStringLiteral("Scans between Diagnostic Log"), hu(c.scansBetweenDiagnosticLog()));
    // Only the time of day of these stored timestamps is shown.
    rows << padded(QStringLiteral("Offpeak Start Time"), time(c.offpeakStartTime()));
    rows << padded(QStringLiteral("Offpeak Stop Time"), time(c.offpeakStopTime()));
    // Only the day and month of the latch date are shown.
    rows << padded(QStringLiteral("EOY Latch Date"),
                   Formats::dayMonth(Q7Data::encodeTDateTime(c.eoyLatchDate())));
    rows << padded(QStringLiteral("LCD Contrast"), hu(c.lcdContrast()));
    rows << padded(QStringLiteral("LCD Timeout"), hu(c.lcdTimeout()) + seconds);
    rows << padded(QStringLiteral("Backlight Timeout"), hu(c.backlightTimeout()) + seconds);
    for (int i = 0; i < ConfigRecord::kAlarms; ++i)
        rows << padded(QStringLiteral("Alarm[") + Formats::i(i) + QStringLiteral("]"),
                       alarmValue(c.alarm(i)));
    for (int i = 0; i < ConfigRecord::kAnalogOutputs; ++i)
        rows << padded(QStringLiteral("Analog Output[") + Formats::i(i) + QStringLiteral("]"),
                       analogOutputValue(c.analogOutput(i)));
    for (int i = 0; i < ConfigRecord::kDigitalOutputs; ++i)
        rows << padded(QStringLiteral("Digital Output[") + Formats::i(i) + QStringLiteral("]"),
                       digitalOutputValue(c.digitalOutput(i)));
    rows << padded(QStringLiteral("Serialport Protocol Mode"),
                   CodeTables::serialProtocolMode(c.serialportProtocolMode()));
    rows << padded(QStringLiteral("Baud Rate"), CodeTables::baudRate(c.baudRate()));
    // A fixed text, not read from the record.
    rows << padded(QStringLiteral("Serial Port Format"), QStringLiteral("N,8,1"));
    rows << padded(QStringLiteral("Modbus ID(address)"), hu(c.modbusId()));
    rows << padded(QStringLiteral("Modem On Duration"), hu(c.modemOnDuration()) + minutes);
    rows << padded(QStringLiteral("Modem Interval Time"), hu(c.modemIntervalTime()) + minutes);
    rows << padded(QStringLiteral("Modem Window Enabled"), time(c.modemWindowEnabled()));
    rows << padded(QStringLiteral("Modem Window Disabled"), time(c.modemWindowDisabled()));
    return rows;
}

// Builds the calibration rows. The tube-select values are read once and printed in two rows.
QStringList calibrationRows(const CalRecord& k)
{
    const auto date = [](const Q7Data::Timestamp& ts) {
        return Formats::dayMonthYear(Q7Data::encodeTDateTime(ts));
    };
    const std::array<float, 3> tubeSelect{k.tubeSelect(0), k.tubeSelect(1), k.tubeSelect(2)};

    QStringList rows;
    rows << QStringLiteral("Meter ID         = ") + lu(k.meterId());
    rows << padded(QStringLiteral("Flow fullscale"), number(k.flowFullscale()) + QStringLiteral(" L/s"));
    rows << padded(QStringLiteral("Density"), number(k.density()));
    rows << padded(QStringLiteral("W4K Factor"), number(k.w4kFactor()));
    rows << padded(QStringLiteral("Model replacing"), hu(k.modelReplacing()));
    rows << padded(QStringLiteral("Pipe Diameter"), hu(k.pipeDiameter()));
    rows << padded(QStringLiteral("Pipe Size Units"), CodeTables::pipeSizeUnits(k.pipeSizeUnits()));
    rows << padded(QStringLiteral("Coil Current"), hu(k.coilCurrent()) + QStringLiteral(" mA"));
    rows << padded(QStringLiteral("Coil frequency"), number(k.coilFrequency()) + QStringLiteral(" Hertz"));
    rows << padded(QStringLiteral("Filter Frequency"), CodeTables::filterFrequency(k.filterFrequency()));
    rows << padded(QStringLiteral("Tube Select"), joined(tubeSelect));
    rows << padded(
        QStringLiteral("FlowTube Factors"),
        joined(std::array<float, 4>{k.tubeFactor(0), k.tubeFactor(1), k.tubeFactor(2), k.tubeFactor(3)}));
    rows << padded(QStringLiteral("FlowTube Zero"),
                   joined(std::array<float, 2>{k.tubeZero(0), k.tubeZero(1)}));
    // The section carries a second "Tube Select" row, but the record has no further tube
    // selection values. It repeats the three the record holds rather than inventing any, so
    // the section keeps its familiar twenty rows and never shows a value the board lacks.
    rows << padded(QStringLiteral("Tube Select"), joined(tubeSelect));
    // Each current output adds two rows, offset then span, so the rows for output 0 come before
    // those for output 1.
    for (int i = 0; i < CalRecord::kCurrentOutputs; ++i) {
        rows << padded(QStringLiteral("4-20mA Offset[") + Formats::i(i) + QStringLiteral("]"),
                       number(k.currentOutputOffset(i)));
        rows << padded(QStringLiteral("4-20mA Span[") + Formats::i(i) + QStringLiteral("]"),
                       number(k.currentOutputSpan(i)));
    }
    rows << padded(QStringLiteral("Calibration Date"), date(k.calibrationDate()));
    rows << padded(QStringLiteral("Verification Date"), date(k.verificationDate()));
    return rows;
}

// Formula 1 with channels 2 and 3 prints as "Formula(1), Chan{2, 3}, coeffs[...]"; the
// coefficients are joined like the other lists.
QString compensationValue(const BasicCalRecord::CompensationEntry& e)
{
    return QStringLiteral("Formula(") + Formats::i(e.formula) + QStringLiteral("), ") +
           QStringLiteral("Chan{") + QString::number(e.channels[0]) + QStringLiteral(", ") +
           QString::number(e.channels[1]) + QStringLiteral("}, ") + QStringLiteral("coeffs[") +
           joined(e.coefficients) + QStringLiteral("]");
}

// All compensation entries come first, then fourteen offset and span pairs in table order, then
// the two battery levels in volts.
QStringList basicCalibrationRows(const BasicCalRecord& b)
{
    QStringList rows;
    for (int i = 0; i < BasicCalRecord::kCompensations; ++i)
        rows << padded(QStringLiteral("Compensation[") + Formats::i(i) + QStringLiteral("]"),
                       compensationValue(b.compensation(i)));
    // Keeping each label beside its getter in one table fixes the order of the rows and keeps
    // label and value together.
    const std::pair<const char*, float> values[] = {
        {"Coil Offset", b.coilOffset()},
        {"Coil Span", b.coilSpan()},
        {"Coil Voltage Offset", b.coilVoltageOffset()},
        {"Coil Voltage Span", b.coilVoltageSpan()},
        {"Coil Current Offset", b.coilCurrentOffset()},
        {"Coil Current Span", b.coilCurrentSpan()},
        {"Battery Charge Voltage Offset", b.batteryChargeVoltageOffset()},
        {"Battery Charge Voltage Span", b.batteryChargeVoltageSpan()},
        {"Battery Charge Current Offset", b.batteryChargeCurrentOffset()},
        {"Battery Charge Current Span", b.batteryChargeCurrentSpan()},
        {"Solar Voltage Offset", b.solarVoltageOffset()},
        {"Solar Voltage Span", b.solarVoltageSpan()},
        {"Temperature Offset", b.temperatureOffset()},
        {"Temperature Span", b.temperatureSpan()},
    };
    for (const auto& [label, value] : values)
        rows << padded(QString::fromLatin1(label), number(value));
    rows << padded(QStringLiteral("Battery Safety Limit"),
                   number(b.batterySafetyLimit()) + QStringLiteral(" Volts"));
    rows << padded(QStringLiteral("Low Battery System Alarm Level"),
                   number(b.lowBatterySystemAlarmLevel()) + QStringLiteral(" Volts"));
    return rows;
}

} // namespace ReportRows
