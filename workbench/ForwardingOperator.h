#pragma once

#include "platform/Operator.h"

// Passes every call on to another operator unchanged, so a wrapper (the session log, a test's
// watcher) overrides only the calls it adds to and cannot drop one it forgot.
class ForwardingOperator : public Operator
{
public:
    explicit ForwardingOperator(Operator& inner) : m_inner(inner) {}

    Operator& inner() const { return m_inner; }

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
    Operator& m_inner;
};
