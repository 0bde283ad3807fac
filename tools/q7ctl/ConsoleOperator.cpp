/*
 * Fills the Operator interface for a command line. showMessage, error and setStatus each write one
 * "q7ctl: " line to the stream given at construction. Every question, input or dialog returns a
 * fixed answer at once instead of waiting for a person, and progress does nothing.
 */
#include "tools/q7ctl/ConsoleOperator.h"

#include "records/Q7Data.h"

namespace {
class SilentProgress : public Progress
{
public:
    void setProgress(const QString&, const QString&, int) override {}
    void show() override {}
    void hide() override {}
    void repaint() override {}
};
} // namespace

Operator::Answer ConsoleOperator::showMessage(Question, const QString& text, const QString&, Buttons buttons,
                                              Icon)
{
    // Newlines become spaces, so each message stays on one line of standard error.
    m_err << "q7ctl: " << QString(text).replace('\n', ' ') << Qt::endl;
    // An Ok-only message answers Ok, a cancellable one Cancel, and yes/no questions fall through
    // to No.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::OkCancel:
    case Buttons::RetryCancel:
        return Answer::Cancel;
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        break;
    }
    return Answer::No;
}

void ConsoleOperator::error(const QString& text)
{
    m_err << "q7ctl: " << text << Qt::endl;
}

std::optional<QString> ConsoleOperator::inputText(const QString&, const QString&, const QString&)
{
    return std::nullopt;
}

Operator::PortChoice ConsoleOperator::selectPort(const QStringList&, const QString& preselected)
{
    // Keeps the preselected port and answers false in the choice's second field.
    return {preselected, false};
}

void ConsoleOperator::showPreview(const PagedDocument&, const QString&) {}

std::unique_ptr<Progress> ConsoleOperator::createProgress()
{
    return std::make_unique<SilentProgress>();
}

void ConsoleOperator::setStatus(const QString& text)
{
    m_err << "q7ctl: " << text << Qt::endl;
}

std::optional<Q7Data::Totalisers> ConsoleOperator::totalisers(const Q7Data::Totalisers&)
{
    return std::nullopt;
}
