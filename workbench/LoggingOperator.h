#pragma once

#include "platform/RunStop.h"
#include "workbench/ForwardingOperator.h"

class SessionLog;

// Stands in front of the operator a workbench was given: every box, question, progress step and
// status text passes on unchanged and is written to the session log with the answer given.
// What is not logged (the error box aside) is forwarded by the base.
//
// Once the run is asked to stop, no question is shown any more and one that was up when the
// stop came is not taken as answered: both throw WorkflowStopped, and the log records only
// answers the technician gave.
class LoggingOperator : public ForwardingOperator
{
public:
    LoggingOperator(Operator& inner, SessionLog& log, const RunStop& stop);

    Answer showMessage(Question question, const QString& text, const QString& caption, Buttons buttons,
                       Icon icon) override;
    void error(const QString& text) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override;
    PortChoice selectPort(const QStringList& ports, const QString& preselected) override;
    std::unique_ptr<Progress> createProgress() override;
    void setStatus(const QString& text) override;
    void showLinkFault(const QString& fault) override;

    std::optional<QString> sfoNumber() override;
    std::optional<QStringList> comments() override;
    void showPreview(const PagedDocument& document, const QString& title) override;

    std::optional<QString> siteLicense() override;
    std::optional<Q7Data::Totalisers> totalisers(const Q7Data::Totalisers& initial) override;
    bool manualCc(CalRecord& record) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    void configurePort(TVaComm& comm) override;

private:
    template <typename Call> auto asked(Call call)
    {
        m_stop.check();
        auto answer = call();
        m_stop.check();
        return answer;
    }

    SessionLog& m_log;
    const RunStop& m_stop;
};
