/*
 * Builds the restore record's text by comparing the configuration and calibration across four
 * copies: old board backup, replacement board before, sent, and read back. A record that was not
 * read back is listed as unread rather than as differing, and the kept settings, the totals sent
 * against those read back and a one-line verdict follow. Lines end in CRLF, and the text is
 * encoded in the local 8-bit encoding.
 */
#include "workflows/RestoreRecord.h"

#include "records/ConfigRecord.h"
#include "records/Formats.h"
#include "workflows/RecordFields.h"
#include "report/ReportRows.h"

#include <array>
#include <vector>

namespace {

// Indexes of the sent and read-back copies in the four-copy lists built in buildRestoreRecord;
// they must follow that list's order.
constexpr std::size_t kSent = 2;
constexpr std::size_t kRead = 3;

// The settings the replacement board keeps from its own configuration on a restore.
const std::array<const char*, 4> kKeptSettings = {"Gate Control", "Low Power Mode", "Halt on Signal Errors",
                                                  "Battery Alarm Level"};

// Renders the whole configuration for each lookup and picks the value at the label's field index.
// No copy gives "-", and a label that is no field gives an empty string.
QString fieldValue(const std::optional<QByteArray>& config, const QString& label)
{
    if (!config)
        return QStringLiteral("-");
    const auto& list = RecordFields::fields(RecordFields::Kind::Configuration);
    const QStringList values = RecordFields::values(RecordFields::Kind::Configuration, *config);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].label == label)
            return values[static_cast<qsizetype>(i)];
    return {};
}

// Gives one line per totaliser, starred when either side is missing or the two values are not
// exactly equal. Labels are the first tab-separated part of the report's totals rows, so there
// must be at least kCount of them.
QStringList totalsLines(const std::optional<Q7Data::Totalisers>& sent,
                        const std::optional<Q7Data::Totalisers>& read)
{
    // The labels of the report's totals rows, the values in kilolitres as the totaliser logs have them.
    const QStringList rows = ReportRows::totalsRows(Q7Data::Totalisers{});
    const auto value = [](const std::optional<Q7Data::Totalisers>& t, std::size_t k) {
        return t ? Formats::formatFloat("0.000", double(t->values()[k])) : QStringLiteral("-");
    };
    QStringList lines;
    for (std::size_t k = 0; k < Q7Data::Totalisers::kCount; ++k) {
        const QString label = rows[static_cast<qsizetype>(k)].section(QLatin1Char('\t'), 0, 0).trimmed();
        const bool differs = !sent || !read || sent->values()[k] != read->values()[k];
        lines << (differs ? QStringLiteral("* ") : QStringLiteral("  ")) +
                     ReportRows::padded(label, value(sent, k) + QStringLiteral(" | ") + value(read, k));
    }
    return lines;
}

} // namespace

// Has three forms: identical, differences only, or unread records with any differences after them,
// e.g. "Read-back: failed: the board could not be read back: Calibration; differs: Site ID".
QString RestoreRecord::verdict() const
{
    if (identical())
        return QStringLiteral("Read-back: identical");
    const QString differs = differing.join(QStringLiteral(", "));
    if (unread.isEmpty())
        return QStringLiteral("Read-back: differs: ") + differs;
    return QStringLiteral("Read-back: failed: the board could not be read back: ") +
           unread.join(QStringLiteral(", ")) +
           (differs.isEmpty() ? QString() : QStringLiteral("; differs: ") + differs);
}

RestoreRecord buildRestoreRecord(const RestoreRecordInput& in)
{
    using RecordFields::Kind;
    // Left is the sent copy and right the read-back copy, so a star means the board holds
    // something other than it was sent, or that one of the two is missing.
    const auto config = RecordFields::compare(
        Kind::Configuration, {in.oldConfig, in.beforeConfig, in.sentConfig, in.readConfig}, kSent, kRead);
    const auto cal = RecordFields::compare(Kind::Calibration,
                                           {in.oldCal, in.beforeCal, in.sentCal, in.readCal}, kSent, kRead);

    RestoreRecord record;
    // A record that was not read back says nothing of its fields: listing all of them as
    // different would tell the technician the board holds other values, which nobody knows.
    const bool configUnread = in.sentConfig && !in.readConfig;
    const bool calUnread = in.sentCal && !in.readCal;
    if (configUnread)
        record.unread << QStringLiteral("Configuration");
    else
        record.differing += config.differing;
    if (calUnread)
        record.unread << QStringLiteral("Calibration");
    else
        record.differing += cal.differing;

    QStringList lines;
    lines << QStringLiteral("Restore Record");
    lines << ReportRows::padded(QStringLiteral("Site License"), in.siteLicense);
    lines << ReportRows::padded(QStringLiteral("Written"),
                                in.written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    lines << QString();
    lines << QStringLiteral("Values: old board (backup) | replacement board before | sent | read back");
    lines << QStringLiteral(
        "A leading \"*\" marks a value the replacement board holds other than it was sent.");
    lines << QString();
    lines << QStringLiteral("[Configuration]");
    lines << config.rows;
    lines << QString();
    lines << QStringLiteral("[Calibration]");
    lines << cal.rows;
    lines << QString();
    lines << QStringLiteral("[Kept settings of the replacement board]");
    lines << QStringLiteral("Values: kept (replacement board before) | old board (not sent)");
    // Each kept setting shows the board's own value, which was sent, next to the backup's value,
    // which was not.
    for (const char* name : kKeptSettings) {
        const QString label = QString::fromLatin1(name);
        lines << QStringLiteral("  ") +
                     ReportRows::padded(label, fieldValue(in.beforeConfig, label) + QStringLiteral(" | ") +
                                                   fieldValue(in.oldConfig, label));
    }
    lines << QString();
    lines << QStringLiteral("[Totals]");
    lines << QStringLiteral("Values in kilolitres: sent | read back (registers 116-155)");
    lines << totalsLines(in.totalsSent, in.totalsRead);
    lines << QString();
    lines << record.verdict();

    // Every line, the last included, ends in CRLF.
    record.text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit();
    return record;
}
