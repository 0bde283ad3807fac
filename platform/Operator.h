#pragma once

#include "platform/Question.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The dialogs below edit or return the board's data; platform/ only names them, so it needs
// nothing of the layers that define them.
class CalRecord;
class PagedDocument;
class TVaComm;
namespace Q7Data {
struct Totalisers;
}

// A progress window as a workflow sees it: created hidden, shown, updated step by step,
// hidden while a question of the same workflow is up, freed at the end.
class Progress
{
public:
    // Where the bar stands when the window is made, before any step is shown.
    static constexpr int kOpeningPercent = 20;

    virtual ~Progress() = default;
    virtual void setProgress(const QString& caption, const QString& stepText, int percent) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Puts the latest state on screen at once (setProgress itself neither repaints nor pumps).
    virtual void repaint() = 0;
};

// Everything a workflow, the link or the report shows to the technician or asks of them goes
// through an Operator: the real one shows widgets, a scripted one answers from a test's script
// and records what was shown, q7ctl answers from its options. Core code never opens a dialog
// itself. A wrapper that adds to every call (the session log) derives from ForwardingOperator.
class Operator
{
public:
    enum class Buttons
    {
        Ok,
        OkCancel,
        YesNo,
        YesNoCancel,
        RetryCancel
    };
    enum class Icon
    {
        None,
        Information,
        Warning,
        Error,
        Question
    };
    enum class Answer
    {
        Ok,
        Cancel,
        Yes,
        No,
        Retry
    };

    virtual ~Operator() = default;

    // A plain box with only an OK button, which nobody needs to tell apart from another.
    Answer message(const QString& text, const QString& caption = QString())
    {
        return showMessage(Question::None, text, caption, Buttons::Ok, Icon::None);
    }
    // A question, or a box a script acts on: known to scripts, q7ctl and tests by its id, shown
    // to the technician with its text. Returns the button pressed (Ok for a plain box).
    Answer message(Question question, const QString& text, const QString& caption = QString(),
                   Buttons buttons = Buttons::Ok, Icon icon = Icon::None)
    {
        return showMessage(question, text, caption, buttons, icon);
    }
    virtual Answer showMessage(Question question, const QString& text, const QString& caption,
                               Buttons buttons, Icon icon) = 0;
    // The framework's error box for an error that escaped an operation.
    virtual void error(const QString& text) = 0;
    // The single-line text-input dialog; nullopt on Cancel.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& initial) = 0;
    // The port selection dialog: the selected port when it closes (also on Cancel, as the
    // dialog itself keeps it), and whether it was closed with OK.
    struct PortChoice
    {
        QString port;
        bool accepted = false;
    };
    virtual PortChoice selectPort(const QStringList& ports, const QString& preselected) = 0;

    virtual std::unique_ptr<Progress> createProgress() = 0;
    // The main window's status line; a text stays until the next one replaces it.
    virtual void setStatus(const QString& text) = 0;
    // A fault the link reported while it ran: shown on the status line. Apart from setStatus
    // because the session log names it as a link fault, not as a status text.
    virtual void showLinkFault(const QString& fault) { setStatus(fault); }

    // The site report's dialogs.
    // The SFO number dialog: the edit's whole text on OK, nullopt on Cancel.
    virtual std::optional<QString> sfoNumber() = 0;
    // The comments dialog: its lines on OK (empty when nothing was typed), nullopt on Cancel.
    virtual std::optional<QStringList> comments() = 0;
    // The modal, maximised, read-only preview of a prepared report; returns when it is closed.
    virtual void showPreview(const PagedDocument& document, const QString& title) = 0;

    // The workflows' dialogs. Their rules (key filters, range checks, conversions) are plain
    // functions of the workflows, so the real dialogs, a test's script and q7ctl apply the same.
    // "Site License Dialog": the edit box's text when closed with OK, nullopt otherwise. The text
    // has been through the licence key filter, typed or pasted.
    virtual std::optional<QString> siteLicense() = 0;
    // "Totalisers Input Query", showing initial: the ten values (slot order) when closed with OK
    // and every box converted; nullopt on Cancel or when a box did not convert.
    virtual std::optional<Q7Data::Totalisers> totalisers(const Q7Data::Totalisers& initial) = 0;
    // "ManualCCForm" over the replacement board's calibration: the five fields are edited in
    // record as they are typed (out-of-range values are refused with their message); true when
    // closed with OK.
    virtual bool manualCc(CalRecord& record) = 0;
    // The open-file dialog with several files selectable; empty when cancelled.
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;
    // "COM port configuration" for a link opened on the port name "Com0": the technician's
    // choices are written into comm on OK; on Cancel it keeps what it held.
    virtual void configurePort(TVaComm& comm) = 0;
};

// A button's caption, as a transcript or a log names the answer given.
inline QString answerName(Operator::Answer answer)
{
    switch (answer) {
    case Operator::Answer::Ok:
        return QStringLiteral("OK");
    case Operator::Answer::Cancel:
        return QStringLiteral("Cancel");
    case Operator::Answer::Yes:
        return QStringLiteral("Yes");
    case Operator::Answer::No:
        return QStringLiteral("No");
    case Operator::Answer::Retry:
        return QStringLiteral("Retry");
    }
    return QStringLiteral("?");
}
