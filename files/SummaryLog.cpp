#include "files/SummaryLog.h"

#include "platform/Clock.h"
#include "records/Formats.h"
#include "records/SummaryColumns.h"
#include "platform/Operator.h"
#include "workbench/SessionLog.h"
#include "platform/WholeFile.h"
#include "workbench/Workbench.h"
#include "platform/Operator.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cstdlib>

namespace {

const QString kFailed =
    QStringLiteral("Failed to save data to Summary log, If file is in use please close file and press OK");

// The board clock against the PC's, as the technician reads them in the line: the board time
// goes through its own text first, so what the text does not show does not count.
qint64 hoursBehind(Q7Data::TDateTime board, const QString& shown, const QDateTime& now)
{
    const QDateTime read = Formats::parseDateTime(shown, board.date())
                               .value_or(board.toDateTime().addMSecs(-board.time().msec()));
    // Both as plain wall-clock values: the difference of two local times, no zone rules.
    const QDateTime boardWall(read.date(), read.time(), Qt::UTC);
    const QDateTime nowWall(now.date(), now.time(), Qt::UTC);
    return std::llabs(boardWall.msecsTo(nowWall)) / 3600000;
}

} // namespace

QString SummaryLog::header()
{
    return SummaryColumns::header();
}

QString SummaryLog::csvField(const QString& value)
{
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString SummaryLog::recordLine(const Workbench& bench, const QDateTime& now)
{
    const SiteState& s = bench.siteState;
    QString line;
    // Every field is followed by a comma, the last one too. A text that holds a comma (an
    // operator's "Smith, J") is quoted, or every reader would see the columns after it shifted.
    const auto add = [&line](const QString& value) { line += csvField(value) + QLatin1Char(','); };
    const auto number = [&add](auto value) { add(QString::number(value)); };
    // Other programs read the file: one decimal mark whatever the PC's regional settings.
    const auto decimals = [&add](const char* pattern, double value) {
        add(Formats::formatFloat(pattern, value, QLocale::c()));
    };

    add(bench.siteLicense);
    number(s.meterId);
    add(Formats::dateTime(Q7Data::TDateTime::fromDateTime(now)));
    add(bench.operatorName);
    number(s.upgradeType);
    add(bench.hardwareRevision[0]);
    add(bench.sfoNumber[0]);
    add(SiteState::firmwareText(s.firmwareVersion[0]));
    add(bench.hardwareRevision[1]);
    add(bench.sfoNumber[1]);
    add(SiteState::firmwareText(s.firmwareVersion[1]));
    if (s.boardTime[0].isZero()) {
        // The board clock was never read: one blank in each of its three columns.
        line += QStringLiteral(" , , ,");
    } else {
        const QString shown = Formats::dateTime(s.boardTime[0]);
        const qint64 hours = hoursBehind(s.boardTime[0], shown, now);
        add(shown);
        number(hours);
        add(hours > 12 ? QStringLiteral("1") : QStringLiteral("0"));
    }
    number(s.resetCount);
    for (std::uint8_t step : s.stepDone)
        number(step);
    decimals("0.000", s.forwardTotal[0]);
    decimals("0.000", s.forwardTotal[1]);
    number(s.systemFault[0]);
    number(s.systemFault[1]);
    number(s.selfTest[0]);
    number(s.selfTest[1]);
    number(s.pnfStatus[0]);
    number(s.pnfStatus[1]);
    number(s.coilCurrent);
    number(s.pnfDetection);
    number(s.pipeDiameter);
    decimals("0.00000", s.tubeZero);
    decimals("0.00000", s.tubeFactor3);
    return line;
}

SummaryLogWriterResult SummaryLog::writeSummaryLine(Workbench& bench)
{
    const QString line = recordLine(bench, bench.clock().currentDateTime());
    const QString path = bench.dataFolderRoot + fileName();
    const SummaryLogWriterResult failed{false, kFailed, line};
    // Into the site's own log first: when the summary log can never be written (a data folder
    // that is read-only, a log held open until the program is killed), the line is kept there.
    bench.sessionLog().add(QStringLiteral("Summary line: ") + line);

    QByteArray content;
    if (QFileInfo::exists(path)) {
        // Earlier lines are carried as they are, whatever their form: never parsed, never mended.
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return failed;
        content = old.readAll();
        if (old.error() != QFileDevice::NoError)
            return failed;
        if (!content.isEmpty() && !content.endsWith('\n'))
            content += "\r\n";
    } else {
        content = header().toLocal8Bit() + "\r\n";
    }
    content += line.toLocal8Bit() + "\r\n";
    if (!writeWholeFile(path, content).ok)
        return failed;
    return {true, {}, line};
}

SummaryLogWriterResult writeSummaryLog(Workbench& bench)
{
    const SummaryLogWriterResult result = SummaryLog().writeSummaryLine(bench);
    if (result.written)
        bench.siteState.summaryLogged = true;
    else
        bench.op().message(result.message);
    return result;
}
