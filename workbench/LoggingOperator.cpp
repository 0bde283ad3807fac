/*
 * Wraps each question the base operator asks in asked(), which checks the run stop before and
 * after the call, and only then writes one log line naming the call and the answer given, so a
 * stop that arrives while a box is up leaves no answer in the log. Progress objects are wrapped in
 * LoggingProgress, which logs step changes. Status, link-fault and step lines are added with
 * Write::Soon, the others with add's default timing.
 */
#include "workbench/LoggingOperator.h"

#include "records/Q7Data.h"
#include "platform/RunStop.h"
#include "workbench/SessionLog.h"
#include "link/TVaComm.h"

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString entered(const std::optional<QString>& text)
{
    // A cancel logs as the bare word Cancel, while any entered text, even an empty one, is quoted,
    // so the two cannot be confused.
    return text ? quoted(*text) : QStringLiteral("Cancel");
}

// Only the step texts: a window counting its percent up would otherwise fill the log.
class LoggingProgress : public Progress
{
public:
    LoggingProgress(std::unique_ptr<Progress> inner, SessionLog& log) : m_inner(std::move(inner)), m_log(log)
    {
    }

    void setProgress(const QString& caption, const QString& stepText, int percent) override
    {
        // Logged only when the step text or caption changes, so calls that only move the percent
        // add nothing; an empty step is never logged but is still remembered, so the same step
        // text after it is logged again.
        if (!stepText.isEmpty() && (stepText != m_step || caption != m_caption))
            m_log.add(QStringLiteral("Step: ") +
                          (caption.isEmpty() ? QString() : caption + QStringLiteral(" - ")) + stepText,
                      SessionLog::Write::Soon);
        m_caption = caption;
        m_step = stepText;
        m_inner->setProgress(caption, stepText, percent);
    }
    void show() override { m_inner->show(); }
    void hide() override { m_inner->hide(); }
    void repaint() override { m_inner->repaint(); }

private:
    std::unique_ptr<Progress> m_inner;
    SessionLog& m_log;
    QString m_caption;
    QString m_step;
};

} // namespace

LoggingOperator::LoggingOperator(Operator& inner, SessionLog& log, const RunStop& stop)
    : ForwardingOperator(inner), m_log(log), m_stop(stop)
{
}

Operator::Answer LoggingOperator::showMessage(Question question, const QString& text, const QString& caption,
                                              Buttons buttons, Icon icon)
{
    // The line names the box by what the technician read, as a reader of the log looks for it.
    const Answer answer =
        asked([&] { return ForwardingOperator::showMessage(question, text, caption, buttons, icon); });
    // Written after asked() returns, so a box ended by a stop throws before any line is written.
    m_log.add(QStringLiteral("Message") +
              (caption.isEmpty() ? QString() : QLatin1Char(' ') + quoted(caption)) + QStringLiteral(": ") +
              text + QStringLiteral(" -> ") + answerName(answer));
    return answer;
}

void LoggingOperator::error(const QString& text)
{
    // Logged before the stop check, so the error is recorded even when no box is shown.
    m_log.add(QStringLiteral("Error: ") + text);
    // Once the run is asked to end nobody is left to close a box: the log keeps the error.
    if (!m_stop.requested())
        ForwardingOperator::error(text);
}

std::optional<QString> LoggingOperator::inputText(const QString& caption, const QString& prompt,
                                                  const QString& initial)
{
    const auto text = asked([&] { return ForwardingOperator::inputText(caption, prompt, initial); });
    m_log.add(QStringLiteral("Input ") + quoted(caption) + QLatin1Char(' ') + prompt +
              QStringLiteral(" -> ") + entered(text));
    return text;
}

Operator::PortChoice LoggingOperator::selectPort(const QStringList& ports, const QString& preselected)
{
    const PortChoice choice = asked([&] { return ForwardingOperator::selectPort(ports, preselected); });
    m_log.add(QStringLiteral("Port selection: ") + choice.port + QStringLiteral(" -> ") +
              (choice.accepted ? QStringLiteral("OK") : QStringLiteral("Cancel")));
    return choice;
}

std::unique_ptr<Progress> LoggingOperator::createProgress()
{
    // The inner progress is created first and owned by the wrapper, which passes every call on to
    // it.
    return std::make_unique<LoggingProgress>(ForwardingOperator::createProgress(), m_log);
}

void LoggingOperator::setStatus(const QString& text)
{
    ForwardingOperator::setStatus(text);
    // Shown before it is logged; an empty text writes no line.
    if (!text.isEmpty())
        m_log.add(QStringLiteral("Status: ") + text, SessionLog::Write::Soon);
}

void LoggingOperator::showLinkFault(const QString& fault)
{
    // Logged before the fault is passed on.
    m_log.add(QStringLiteral("Link fault: ") + fault, SessionLog::Write::Soon);
    ForwardingOperator::showLinkFault(fault);
}

std::optional<QString> LoggingOperator::sfoNumber()
{
    const auto text = asked([&] { return ForwardingOperator::sfoNumber(); });
    // Through entered(), so a cancel reads "SFO number -> Cancel".
    m_log.add(QStringLiteral("SFO number -> ") + entered(text));
    return text;
}

std::optional<QStringList> LoggingOperator::comments()
{
    const auto lines = asked([&] { return ForwardingOperator::comments(); });
    m_log.add(QStringLiteral("Comments -> ") +
              (lines ? quoted(lines->join(QLatin1Char('\n'))) : QStringLiteral("Cancel")));
    return lines;
}

void LoggingOperator::showPreview(const PagedDocument& document, const QString& title)
{
    m_log.add(QStringLiteral("Preview shown: ") + title);
    // The preview answers nothing, so the lambda returns true only to give asked() a value; the
    // line above is already written when a stop throws.
    asked([&] {
        ForwardingOperator::showPreview(document, title);
        return true;
    });
}

std::optional<QString> LoggingOperator::siteLicense()
{
    const auto text = asked([&] { return ForwardingOperator::siteLicense(); });
    m_log.add(QStringLiteral("Site licence -> ") + entered(text));
    return text;
}

std::optional<Q7Data::Totalisers> LoggingOperator::totalisers(const Q7Data::Totalisers& initial)
{
    const auto values = asked([&] { return ForwardingOperator::totalisers(initial); });
    QString shown = QStringLiteral("Cancel");
    if (values) {
        QStringList numbers;
        // Nine significant digits give back any float exactly: 0.1f logs as 0.100000001.
        for (const float v : values->values())
            numbers << QString::number(double(v), 'g', 9);
        shown = numbers.join(QLatin1Char(' '));
    }
    m_log.add(QStringLiteral("Totalisers -> ") + shown);
    return values;
}

bool LoggingOperator::manualCc(CalRecord& record)
{
    // The record itself stays out of the log, as every record does.
    const bool accepted = asked([&] { return ForwardingOperator::manualCc(record); });
    m_log.add(QStringLiteral("Manual CC -> ") + (accepted ? QStringLiteral("OK") : QStringLiteral("Cancel")));
    return accepted;
}

QStringList LoggingOperator::openFiles(const QString& title, const QString& filter)
{
    // An empty list stands for Cancel.
    const QStringList files = asked([&] { return ForwardingOperator::openFiles(title, filter); });
    m_log.add(QStringLiteral("Open files ") + quoted(title) + QStringLiteral(" -> ") +
              (files.isEmpty() ? QStringLiteral("Cancel") : files.join(QStringLiteral(", "))));
    return files;
}

void LoggingOperator::configurePort(TVaComm& comm)
{
    asked([&] {
        ForwardingOperator::configurePort(comm);
        return true;
    });
    // Read after the dialog, so the log shows the port the dialog left set.
    m_log.add(QStringLiteral("COM port configuration -> ") + comm.PortName);
}
