/*
 * Moves the meter's totalisers between the board, the site's backup file and two text logs.
 * logTotalisers reads the totals registers over the link and writes a log named by the meter id
 * plus the binary backup. queryTotalisers takes the values from the operator's dialog, seeded from
 * that backup, and writes a query log and the same backup. sendTotalisers reads the backup back
 * and sends it as the payload built by totalsPayload, so the backup is the state all three share.
 * The TotalisersInput functions hold the dialog's key, fill and conversion rules.
 */
#include "workflows/Totalisers.h"

#include "workbench/BackupDigests.h"
#include "records/ByteOrder.h"
#include "records/CalRecord.h"
#include "platform/Clock.h"
#include "records/Formats.h"
#include "platform/Operator.h"
#include "link/Q7Port.h"
#include "link/RegisterBlock.h"
#include "records/Registers.h"
#include "records/SiteFiles.h"
#include "platform/WholeFile.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <QFile>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

constexpr char16_t kBackspace = 8;
constexpr char16_t kCode12 = 12;

// Labels padded to the log's column; "NettYTDTotal" is one blank short, as the logs have it.
constexpr std::array<const char*, Q7Data::Totalisers::kCount> kLogLabels = {
    "ForwardTotal        \t= ", "ReverseTotal        \t= ", "NettTotal           \t= ",
    "PeakForwardTotal    \t= ", "OffPeakForwardTotal \t= ", "PeakReverseTotal    \t= ",
    "OffPeakReverseTotal \t= ", "ForwardYTDTotal     \t= ", "ReverseYTDTotal     \t= ",
    "NettYTDTotal       \t= ",
};

// The time of the readings comes from the workbench clock when the line is built, passed through
// Q7Data::TDateTime so Formats::dateTime can render it.
QString readingsLine(const Clock& clock)
{
    return QStringLiteral("Totaliser readings  \t= ") +
           Formats::dateTime(Q7Data::TDateTime::fromDateTime(clock.currentDateTime()));
}

// One slot's padded label followed by its value to three decimals, so 1234.5 shows as the slot's
// label then "1234.500", with the PC's decimal mark.
QString valueLine(const std::array<float, Q7Data::Totalisers::kCount>& values, int slot)
{
    return QLatin1String(kLogLabels[static_cast<std::size_t>(slot)]) +
           TotalisersInput::formatValue(values[static_cast<std::size_t>(slot)]);
}

// The logs are for people reading them on the PC: its 8-bit text, CR LF.
bool writeLog(const QString& path, const QStringList& lines)
{
    // Lines are joined with CR LF and one more CR LF is appended so the last line ends too:
    // {"a","b"} becomes "a\r\nb\r\n"; only the write's ok flag is returned.
    return writeWholeFile(path, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit())
        .ok;
}

bool writeBackup(const QString& siteDir, const Q7Data::Totalisers& totals)
{
    const auto bytes = totals.toBytes();
    if (!writeWholeFile(
             siteDir + QLatin1String(SiteFiles::kBackupTotals),
             QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())))
             .ok)
        return false;
    // The digest is refreshed only once the file was written; a failed write has already returned
    // false, leaving the digest as it was.
    BackupDigests::update(siteDir, QLatin1String(SiteFiles::kBackupTotals));
    return true;
}

// Only a file of exactly the record's length is a totaliser backup.
std::optional<Q7Data::Totalisers> readBackup(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != static_cast<qint64>(Q7Data::Totalisers::kBytes))
        return std::nullopt;
    const QByteArray bytes = file.read(Q7Data::Totalisers::kBytes + 1);
    return Q7Data::Totalisers::fromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())));
}

// A value the board's 32-bit integer cannot hold is sent as the nearest one it can, never as
// whatever an out-of-range conversion happens to leave.
std::int32_t integerPart(double truncated)
{
    // NaN has no nearest integer and clamp cannot place it between the limits, so it goes out as
    // 0.
    if (std::isnan(truncated))
        return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    // The clamp is done in double, where both limits are exact, so the cast always gets a value in
    // range: 3e9 becomes 2147483647 and -3e9 becomes -2147483648.
    return static_cast<std::int32_t>(std::clamp(truncated, kMin, kMax));
}

} // namespace

bool logTotalisers(Workbench& bench, Q7Port& link)
{
    // Nothing is read unless the port is open and the board answers the null command.
    if (!link.portOpen || !link.sendNullCommand())
        return false;
    // A failed block read ends with false before any file is touched.
    const auto bytes = readRegisterBlock(link, Registers::kTotals, Registers::kTotalsCount, 4);
    if (!bytes)
        return false;
    // Only the first byteCount(kTotalsCount) bytes of the block are decoded into the totals.
    const Q7Data::Totalisers totals = Registers::totalisersFromRegisters(
        std::span(*bytes).first<Registers::byteCount(Registers::kTotalsCount)>());

    const auto cal = CalRecord::fromBytes(link.structure(StructureId::Cal));
    // When the calibration structure does not parse, the meter id is 0, and the log is both named
    // and headed with 0.
    const std::uint32_t meterId = cal ? cal->meterId() : 0;
    const auto values = totals.values();
    QStringList lines{QStringLiteral("MeterID             \t= ") + QString::number(meterId),
                      readingsLine(bench.clock())};
    // The lines follow slot order, unlike the query log, which follows the dialog's top-down
    // order.
    for (int slot = 0; slot < static_cast<int>(values.size()); ++slot)
        lines << valueLine(values, slot);
    // The log is written first and && stops there if it fails, so the backup is only written after
    // a good log and true means both files were written.
    return writeLog(bench.siteDataDir + SiteFiles::boardTotalsLog(meterId), lines) &&
           writeBackup(bench.siteDataDir, totals);
}

bool sendTotalisers(Workbench& bench, Q7Port& link)
{
    // The board must answer before the backup is even looked for; this failure goes to the status
    // line, while the file failures below get a message box.
    if (!link.sendNullCommand()) {
        bench.op().setStatus(QStringLiteral("Failed to communicate with Q7"));
        return false;
    }
    const QString path = bench.siteDataDir + QLatin1String(SiteFiles::kBackupTotals);
    // Checked apart from readBackup so that a missing file and a file of the wrong length give
    // different messages.
    if (!QFile::exists(path)) {
        bench.op().message(QStringLiteral("Totaliser File not found"));
        return false;
    }
    const std::optional<Q7Data::Totalisers> totals = readBackup(path);
    if (!totals) {
        bench.op().message(QStringLiteral("Totaliser File Invalid"));
        return false;
    }
    const auto payload = totalsPayload(*totals);
    // The update is tried up to four times; the first accepted send returns true, and after four
    // refusals false comes back with no message.
    for (int attempt = 0; attempt < 4; ++attempt)
        if (link.sendTotalsUpdateCommand(payload))
            return true;
    return false;
}

bool queryTotalisers(Workbench& bench)
{
    const QString backupPath = bench.siteDataDir + QLatin1String(SiteFiles::kBackupTotals);
    const QString logPath = bench.siteDataDir + QLatin1String(SiteFiles::kTotalsQueryLog);
    // The dialog starts from the backup when it reads, otherwise from default-constructed totals;
    // a cancelled dialog returns false and nothing is written.
    const std::optional<Q7Data::Totalisers> typed =
        bench.op().totalisers(readBackup(backupPath).value_or(Q7Data::Totalisers{}));
    if (!typed)
        return false;

    const auto values = typed->values();
    // The lines, and so the reading time, are fixed before the overwrite question is asked.
    QStringList lines{QStringLiteral("Created via Query"), readingsLine(bench.clock())};
    for (const int slot : TotalisersInput::kDialogOrder)
        lines << valueLine(values, slot);

    // Either existing file raises the question, since both are overwritten together.
    if (QFile::exists(logPath) || QFile::exists(backupPath)) {
        const auto overwrite = bench.op().message(
            Question::OverwriteTotalisersLog,
            QStringLiteral("Totalisers log file exists, are you sure you want to overwrite them?"),
            QStringLiteral("Warning"), Operator::Buttons::YesNo);
        // Declining keeps both files and still returns true, because the dialog itself was closed
        // with OK.
        if (overwrite != Operator::Answer::Yes)
            return true;
    }
    // The backup is what the restore sends: a write that failed must not pass as done.
    return writeLog(logPath, lines) && writeBackup(bench.siteDataDir, *typed);
}

std::array<std::uint8_t, 80> totalsPayload(const Q7Data::Totalisers& totals)
{
    std::array<std::uint8_t, 80> payload{};
    const auto values = totals.values();
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double value = values[k];
        const double truncated = std::trunc(value);
        ByteOrder::writeLe32(payload, 4 * k, static_cast<std::uint32_t>(integerPart(truncated)));
        ByteOrder::writeLeF32(payload, 40 + 4 * k, static_cast<float>((value - truncated) * 1000.0));
    }
    return payload;
}

namespace TotalisersInput {

QString formatValue(float value)
{
    return Formats::formatFloat("0.000", value);
}

bool acceptsKey(const QString& text, QChar typed, const QLocale& locale)
{
    const char16_t c = typed.unicode();
    // Digits, backspace and the character with code 12 are taken whatever the text already holds.
    if ((c >= u'0' && c <= u'9') || c == kBackspace || c == kCode12)
        return true;
    // The mark the box was filled with, not always '.': on a PC that writes "0,000" a dropped
    // comma would turn 1234,5 into 12345.
    const QString mark = locale.decimalPoint();
    // A mark longer than one character is never accepted, and a second mark is refused: in "12.5"
    // another '.' is discarded.
    return mark.size() == 1 && typed == mark.front() && !text.contains(mark);
}

QString afterChange(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("0") : text;
}

std::optional<Q7Data::Totalisers> convert(const std::array<QString, Q7Data::Totalisers::kCount>& texts,
                                          const QLocale& locale)
{
    std::array<float, Q7Data::Totalisers::kCount> values{};
    // Slot order is the order the boxes are converted in.
    for (std::size_t slot = 0; slot < texts.size(); ++slot) {
        bool ok = false;
        // Blanks around the text are trimmed first, and the locale decides the mark, so "12,5" is
        // 12.5 under a locale whose mark is a comma.
        const double value = locale.toDouble(texts[slot].trimmed(), &ok);
        // A number too large for the board's 32-bit float is as unusable as no number.
        if (!ok || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
            return std::nullopt;
        // Any value past the check fits a float, so this narrowing may round but cannot overflow.
        values[slot] = static_cast<float>(value);
    }
    // Reached only when every box converted; the first failure has already returned nullopt.
    return Q7Data::Totalisers::fromValues(values);
}

} // namespace TotalisersInput
