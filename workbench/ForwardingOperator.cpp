/*
 * Implements every Operator call by handing its arguments unchanged to the wrapped operator and
 * returning that operator's result as it is, with nothing done before or after. The inner operator
 * is held by reference, so it must outlive this object.
 */
#include "workbench/ForwardingOperator.h"

#include "records/Q7Data.h"

Operator::Answer ForwardingOperator::showMessage(Question question, const QString& text,
                                                 const QString& caption, Buttons buttons, Icon icon)
{
    return m_inner.showMessage(question, text, caption, buttons, icon);
}

void ForwardingOperator::error(const QString& text)
{
    m_inner.error(text);
}

std::optional<QString> ForwardingOperator::inputText(const QString& caption, const QString& prompt,
                                                     const QString& initial)
{
    return m_inner.inputText(caption, prompt, initial);
}

Operator::PortChoice ForwardingOperator::selectPort(const QStringList& ports, const QString& preselected)
{
    return m_inner.selectPort(ports, preselected);
}

// The progress object comes from the inner operator unwrapped, and its ownership passes to the
// caller; a subclass that wants to watch its steps wraps the returned object itself.
std::unique_ptr<Progress> ForwardingOperator::createProgress()
{
    return m_inner.createProgress();
}

void ForwardingOperator::setStatus(const QString& text)
{
    m_inner.setStatus(text);
}

void ForwardingOperator::showLinkFault(const QString& fault)
{
    m_inner.showLinkFault(fault);
}

std::optional<QString> ForwardingOperator::sfoNumber()
{
    return m_inner.sfoNumber();
}

std::optional<QStringList> ForwardingOperator::comments()
{
    return m_inner.comments();
}

void ForwardingOperator::showPreview(const PagedDocument& document, const QString& title)
{
    m_inner.showPreview(document, title);
}

std::optional<QString> ForwardingOperator::siteLicense()
{
    return m_inner.siteLicense();
}

std::optional<Q7Data::Totalisers> ForwardingOperator::totalisers(const Q7Data::Totalisers& initial)
{
    return m_inner.totalisers(initial);
}

// The record is passed by reference, so any change the inner operator makes to it reaches the
// caller.
bool ForwardingOperator::manualCc(CalRecord& record)
{
    return m_inner.manualCc(record);
}

QStringList ForwardingOperator::openFiles(const QString& title, const QString& filter)
{
    return m_inner.openFiles(title, filter);
}

void ForwardingOperator::configurePort(TVaComm& comm)
{
    m_inner.configurePort(comm);
}
