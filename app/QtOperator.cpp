/*
 * Implements every Operator question as a modal Qt dialog over m_owner, which may be null or may
 * already be gone, since QPointer clears itself when the window is destroyed. Message boxes
 * translate Operator's icons and button sets to QMessageBox values and translate the clicked
 * button back. The dialog methods run exec() on a stack dialog and return std::nullopt, an empty
 * list or false unless it was accepted. The status line is reached by object name, and progress
 * windows are handed to the caller.
 */
#include "app/QtOperator.h"

#include "link/Ports.h"
#include "reportengine/dialogs/PreviewDialog.h"
#include "app/TDlProgForm.h"
#include "workflows/dialogs/TManualCCForm.h"
#include "app/TMaskedInputForm.h"
#include "app/TMemoFormUnit.h"
#include "link/dialogs/TSelectSerialPortForm.h"
#include "workflows/dialogs/TSiteLicenseQueryForm.h"
#include "workflows/dialogs/TTotalisersInputForm.h"
#include "link/dialogs/TVaCommConfigForm.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

namespace {

// Icon::None, and any value outside the listed cases, gives a box without an icon.
QMessageBox::Icon toIcon(Operator::Icon icon)
{
    switch (icon) {
    case Operator::Icon::Information:
        return QMessageBox::Information;
    case Operator::Icon::Warning:
        return QMessageBox::Warning;
    case Operator::Icon::Error:
        return QMessageBox::Critical;
    case Operator::Icon::Question:
        return QMessageBox::Question;
    case Operator::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A value outside the listed cases falls back to a single OK button.
QMessageBox::StandardButtons toButtons(Operator::Buttons buttons)
{
    switch (buttons) {
    case Operator::Buttons::Ok:
        return QMessageBox::Ok;
    case Operator::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Operator::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Operator::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Operator::Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// button is the StandardButton that exec() returned; buttons is the set the box was shown with,
// needed only to read a dismissal that returned none of them.
Operator::Answer toAnswer(int button, Operator::Buttons buttons)
{
    switch (button) {
    case QMessageBox::Ok:
        return Operator::Answer::Ok;
    case QMessageBox::Yes:
        return Operator::Answer::Yes;
    case QMessageBox::No:
        return Operator::Answer::No;
    case QMessageBox::Retry:
        return Operator::Answer::Retry;
    case QMessageBox::Cancel:
        return Operator::Answer::Cancel;
    default:
        // Closed through the title bar or Escape without a cancel button.
        if (buttons == Operator::Buttons::Ok)
            return Operator::Answer::Ok;
        // A YesNo box dismissed this way reads as No; OkCancel, YesNoCancel and RetryCancel read
        // as Cancel.
        return buttons == Operator::Buttons::YesNo ? Operator::Answer::No : Operator::Answer::Cancel;
    }
}

} // namespace

// An empty caption takes the application display name as the title, so a box never appears
// untitled.
Operator::Answer QtOperator::showMessage(Question, const QString& text, const QString& caption,
                                         Buttons buttons, Icon icon)
{
    // The technician tells the questions apart by their text; the id is for scripts.
    QMessageBox box(toIcon(icon), caption.isEmpty() ? QApplication::applicationDisplayName() : caption, text,
                    toButtons(buttons), m_owner);
    return toAnswer(box.exec(), buttons);
}

// Always a Critical box with a single OK, and no answer is reported back.
void QtOperator::error(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                    m_owner);
    box.exec();
}

std::optional<QString> QtOperator::inputText(const QString& caption, const QString& prompt,
                                             const QString& initial)
{
    QInputDialog dialog(m_owner);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Cancel"));
    // Cancel, Escape or closing the window gives nullopt; an accepted empty field gives an empty
    // string, so callers can tell the two apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

// On OK the answer is the mask's full display text, so an untouched dialog returns its blank
// template rather than nullopt.
std::optional<QString> QtOperator::sfoNumber()
{
    TMaskedInputForm dialog(m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.text();
}

// An accepted empty memo gives an empty list, not nullopt.
std::optional<QStringList> QtOperator::comments()
{
    TMemoFormUnit dialog(m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.lines();
}

Operator::PortChoice QtOperator::selectPort(const QStringList& ports, const QString& preselected)
{
    // The caller lists the ports and remembers the choice; "Refresh" lists again, keeping any
    // extra device the caller knew of while it can still be opened.
    bool listed = false;
    // The first call returns the caller's list unchanged; every later call, from Refresh, lists
    // the ports again. The lambda holds references to locals, so it is only valid while this
    // method runs.
    auto listPorts = [&]() {
        if (!listed) {
            listed = true;
            return ports;
        }
        return SerialPorts(ports).availablePorts();
    };
    TSelectSerialPortForm form(listPorts, {[&] { return preselected; }, {}}, m_owner);
    const bool accepted = form.exec() == QDialog::Accepted;
    // The selected port is returned even on Cancel; accepted tells the caller whether to use it.
    return {form.selectedPort, accepted};
}

void QtOperator::showPreview(const PagedDocument& document, const QString& title)
{
    PreviewDialog preview(document, title, m_owner);
    preview.exec();
}

// The progress window is not a Qt child of m_owner, so the returned pointer is its only owner and
// the owner only places it.
std::unique_ptr<Progress> QtOperator::createProgress()
{
    return std::make_unique<TDlProgForm>(m_owner);
}

// Without an owner the text is dropped, and a label not named "StatusTxt" drops it too, because
// the lookup goes by object name on each call.
void QtOperator::setStatus(const QString& text)
{
    if (!m_owner)
        return;
    if (auto* status = m_owner->findChild<QLabel*>(QStringLiteral("StatusTxt")))
        status->setText(text);
}

std::optional<QString> QtOperator::siteLicense()
{
    TSiteLicenseQueryForm dialog(m_owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.text();
}

// The dialog starts from initial; Cancel gives nullopt, so the caller keeps initial unchanged.
std::optional<Q7Data::Totalisers> QtOperator::totalisers(const Q7Data::Totalisers& initial)
{
    TTotalisersInputForm dialog(m_owner);
    dialog.values = initial.values();
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return Q7Data::Totalisers::fromValues(dialog.values);
}

// The form works on record by reference and is given this operator for its own questions; true
// only when it was accepted.
bool QtOperator::manualCc(CalRecord& record)
{
    TManualCCForm form(record, *this, m_owner);
    return form.exec() == QDialog::Accepted;
}

void QtOperator::prepareOpenFiles(QFileDialog& dialog, const QString& title, const QString& filter)
{
    dialog.setWindowTitle(title);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
#ifndef Q_OS_WIN
    // Desktop portals match patterns by letter case; photographs come as .JPG and .jpg alike.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
#endif
    QStringList entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps through description and pattern pairs; an odd trailing piece is ignored. For example
    // "Images|*.jpg" becomes the entry "Images (*.jpg)", and an empty filter yields no entries.
    for (qsizetype at = 0; at + 1 < parts.size(); at += 2) {
        const QString& description = parts.at(at);
        // A description that names its patterns already is the entry as the technician reads it.
        entries << (description.trimmed().endsWith(QLatin1Char(')'))
                        ? description
                        : description + QStringLiteral(" (") + parts.at(at + 1) + QLatin1Char(')'));
    }
    dialog.setNameFilters(entries);
}

QStringList QtOperator::openFiles(const QString& title, const QString& filter)
{
    QFileDialog dialog(m_owner);
    prepareOpenFiles(dialog, title, filter);
    // Cancel gives an empty list.
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

void QtOperator::configurePort(TVaComm& comm)
{
    TVaCommConfigForm::configure(comm, m_owner);
}
