#include "tests/support/ScriptedOperator.h"

#include "link/TVaComm.h"

#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Ends the test process with the failure in the test log. Not a failure the test function carries
// on from: the caller is production code that would go on with a made-up answer, and may ask
// again forever (the operator name is asked until one is given). Not an abort either: that
// would spend seconds on the test library's stack dump.
[[noreturn]] void failTest(const QString& why)
{
    // Records the failure with the test library first, so the log names the unanswered question.
    QTest::qFail(qPrintable(QStringLiteral("ScriptedOperator: ") + why), __FILE__, __LINE__);
    // std::_Exit does not flush stdio buffers, so the test log would otherwise lose its last
    // lines.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

// Turns progress calls into Shown records on the operator, so steps appear in m_shown between the
// dialogs around them.
class ScriptedProgress : public Progress
{
public:
    explicit ScriptedProgress(ScriptedOperator& op) : m_op(op) {}
    void setProgress(const QString& caption, const QString& stepText, int percent) override
    {
        // Kept so show() and hide() records carry the last caption; before the first setProgress
        // they record an empty one.
        m_caption = caption;
        // Out-of-range percentages are pinned to the ends: 130 records 100 and -5 records 0.
        m_op.record({ScriptedOperator::Kind::Progress, caption, stepText, std::clamp(percent, 0, 100)});
    }
    void show() override { m_op.record({ScriptedOperator::Kind::ProgressShown, m_caption, {}}); }
    void hide() override { m_op.record({ScriptedOperator::Kind::ProgressHidden, m_caption, {}}); }
    void repaint() override {}

private:
    ScriptedOperator& m_op;
    QString m_caption;
};

QString ScriptedOperator::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Message:
        return QStringLiteral("message");
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Input:
        return QStringLiteral("input");
    case Kind::Sfo:
        return QStringLiteral("sfo");
    case Kind::Comments:
        return QStringLiteral("comments");
    case Kind::Port:
        return QStringLiteral("port");
    case Kind::PortConfig:
        return QStringLiteral("port configuration");
    case Kind::Preview:
        return QStringLiteral("preview");
    case Kind::Progress:
        return QStringLiteral("progress");
    case Kind::ProgressShown:
        return QStringLiteral("progress shown");
    case Kind::ProgressHidden:
        return QStringLiteral("progress hidden");
    case Kind::Status:
        return QStringLiteral("status");
    case Kind::License:
        return QStringLiteral("license");
    case Kind::Totals:
        return QStringLiteral("totals");
    case Kind::ManualCc:
        return QStringLiteral("manualcc");
    case Kind::Files:
        return QStringLiteral("files");
    }
    // Reached only for a value outside the enumerators: a cast 99 prints "kind 99".
    return QStringLiteral("kind %1").arg(static_cast<int>(kind));
}

ScriptedOperator& ScriptedOperator::queue(Entry entry)
{
    // Moves the pending before() callback onto this entry and clears it. In
    // before(f).answer(Yes).answer(No), f runs when the Yes is taken and not again for the No.
    entry.before = std::exchange(m_pendingBefore, {});
    m_script.append(std::move(entry));
    return *this;
}

ScriptedOperator& ScriptedOperator::answer(Answer a)
{
    // The answer is stored as an int; showMessage casts it back.
    return queue({Kind::Message, QVariant::fromValue(static_cast<int>(a))});
}

ScriptedOperator& ScriptedOperator::answerText(std::optional<QString> text)
{
    // nullopt is queued as an empty text with present false, which inputText turns back into
    // nullopt.
    return queue({Kind::Input, text.value_or(QString()), text.has_value()});
}

ScriptedOperator& ScriptedOperator::answerSfo(std::optional<QString> text)
{
    return queue({Kind::Sfo, text.value_or(QString()), text.has_value()});
}

ScriptedOperator& ScriptedOperator::answerComments(std::optional<QStringList> lines)
{
    return queue({Kind::Comments, lines.value_or(QStringList()), lines.has_value()});
}

ScriptedOperator& ScriptedOperator::answerPort(QString port, bool accepted)
{
    return queue({Kind::Port, port, accepted});
}

ScriptedOperator& ScriptedOperator::answerLicense(std::optional<QString> text)
{
    return queue({Kind::License, text.value_or(QString()), text.has_value()});
}

ScriptedOperator& ScriptedOperator::answerTotals(std::optional<Q7Data::Totalisers> values)
{
    // Totals travel in their own field; the value stays empty.
    return queue({Kind::Totals, QVariant(), values.has_value(), {}, values});
}

ScriptedOperator& ScriptedOperator::answerManualCc(std::function<bool(CalRecord&)> edit)
{
    // Always present; the edit function's result decides between OK and Cancel.
    return queue({Kind::ManualCc, QVariant(), true, {}, {}, std::move(edit)});
}

ScriptedOperator& ScriptedOperator::answerFiles(QStringList files)
{
    // present is false for an empty list, but openFiles returns the value list either way, so
    // Cancel reads as an empty selection.
    const bool chosen = !files.isEmpty();
    return queue({Kind::Files, files, chosen});
}

ScriptedOperator& ScriptedOperator::before(std::function<void()> action)
{
    // A second call before any answer is queued replaces the first callback.
    m_pendingBefore = std::move(action);
    return *this;
}

QList<ScriptedOperator::Shown> ScriptedOperator::shown(Kind kind) const
{
    QList<Shown> out;
    std::copy_if(m_shown.begin(), m_shown.end(), std::back_inserter(out),
                 [kind](const Shown& s) { return s.kind == kind; });
    return out;
}

QStringList ScriptedOperator::texts(Kind kind) const
{
    QStringList out;
    for (const Shown& s : m_shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}

// Returns only an entry of the asked kind; any mismatch ends the process in failTest.
ScriptedOperator::Entry ScriptedOperator::take(Kind kind, const QString& what)
{
    if (m_script.isEmpty())
        failTest(QStringLiteral("the script has no answer left for a %1 question: \"%2\"")
                     .arg(kindName(kind), what));
    Entry e = m_script.takeFirst();
    if (e.kind != kind)
        failTest(QStringLiteral(
                     "the script's next answer is for a %1 question, but a %2 question was asked: \"%3\"")
                     .arg(kindName(e.kind), kindName(kind), what));
    // Runs after the kind check and after the caller has already recorded the question, so the
    // callback sees the dialog in m_shown.
    if (e.before)
        e.before();
    return e;
}

Operator::Answer ScriptedOperator::showMessage(Question question, const QString& text, const QString& caption,
                                               Buttons buttons, Icon)
{
    // Recorded even for plain OK boxes, so tests see every message.
    record({Kind::Message, caption, text, -1, QString(), question});
    // An OK-only box takes no script entry, so the script lists only real choices.
    if (buttons == Buttons::Ok)
        return Answer::Ok;
    return static_cast<Answer>(take(Kind::Message, text).value.toInt());
}

void ScriptedOperator::error(const QString& text)
{
    record({Kind::Error, QString(), text});
}

std::optional<QString> ScriptedOperator::inputText(const QString& caption, const QString& prompt,
                                                   const QString& initial)
{
    record({Kind::Input, caption, prompt, -1, initial});
    const Entry e = take(Kind::Input, prompt);
    // present false stands for Cancel.
    return e.present ? std::optional<QString>(e.value.toString()) : std::nullopt;
}

std::optional<QString> ScriptedOperator::sfoNumber()
{
    record({Kind::Sfo, "SFO Number Dialog", QString()});
    const Entry e = take(Kind::Sfo, "SFO number");
    return e.present ? std::optional<QString>(e.value.toString()) : std::nullopt;
}

std::optional<QStringList> ScriptedOperator::comments()
{
    record({Kind::Comments, "Memo Dialog", QString()});
    const Entry e = take(Kind::Comments, "comments");
    return e.present ? std::optional<QStringList>(e.value.toStringList()) : std::nullopt;
}

Operator::PortChoice ScriptedOperator::selectPort(const QStringList& ports, const QString& preselected)
{
    record({Kind::Port, preselected, ports.join(',')});
    const Entry e = take(Kind::Port, ports.join(','));
    // The port comes back together with the accepted flag, so a rejected choice still carries the
    // scripted port text.
    return {e.value.toString(), e.present};
}

void ScriptedOperator::showPreview(const PagedDocument&, const QString& title)
{
    record({Kind::Preview, title, QString()});
}

std::unique_ptr<Progress> ScriptedOperator::createProgress()
{
    return std::make_unique<ScriptedProgress>(*this);
}

void ScriptedOperator::setStatus(const QString& text)
{
    record({Kind::Status, QString(), text});
}

std::optional<QString> ScriptedOperator::siteLicense()
{
    record({Kind::License, "Site License Dialog", "Enter Site License"});
    const Entry e = take(Kind::License, "site licence");
    return e.present ? std::optional<QString>(e.value.toString()) : std::nullopt;
}

std::optional<Q7Data::Totalisers> ScriptedOperator::totalisers(const Q7Data::Totalisers&)
{
    record({Kind::Totals, "Totalisers Input Query", "Totaliser values in Kilo Litres"});
    const Entry e = take(Kind::Totals, "totalisers");
    // The dialog's starting values are ignored; only the scripted totals come back.
    return e.present ? e.totals : std::nullopt;
}

bool ScriptedOperator::manualCc(CalRecord& record)
{
    // this-> is needed because the parameter named record hides the member function.
    this->record({Kind::ManualCc, "ManualCCForm", QString()});
    const Entry e = take(Kind::ManualCc, "manual CC");
    // With no edit function the dialog counts as cancelled.
    return e.edit ? e.edit(record) : false;
}

QStringList ScriptedOperator::openFiles(const QString& title, const QString& filter)
{
    record({Kind::Files, title, filter});
    return take(Kind::Files, title).value.toStringList();
}

void ScriptedOperator::configurePort(TVaComm& comm)
{
    record({Kind::PortConfig, "COM port configuration", comm.PortName});
    // Takes a Port entry, not a PortConfig one, so answerPort scripts this dialog too. When the
    // entry is not present, the port name stays unchanged.
    const Entry e = take(Kind::Port, "port configuration");
    if (e.present)
        comm.PortName = e.value.toString();
}
