/*
 * Parses a command's words by removing them: each option or flag lookup deletes what it matched.
 * positional() and unknownOption() are therefore only meaningful once every option has been asked
 * for. fail and openFailure build the tool's error lines.
 */
#include "tools/q7ctl/CtlCommand.h"

#include "link/Q7Port.h"

namespace q7ctl {

std::optional<QString> Args::option(const QString& name)
{
    const qsizetype at = m_words.indexOf(name);
    // A trailing name with no value stays in the words, where unknownOption() later reports it.
    if (at < 0 || at + 1 >= m_words.size())
        return std::nullopt;
    const QString value = m_words.at(at + 1);
    m_words.remove(at, 2);
    return value;
}

QStringList Args::options(const QString& name)
{
    QStringList values;
    // Each call removes one pair, so the loop ends once no "--name VALUE" pair is left.
    while (auto v = option(name))
        values << *v;
    return values;
}

bool Args::flag(const QString& name)
{
    return m_words.removeOne(name);
}

std::optional<QString> Args::unknownOption() const
{
    for (const QString& w : m_words)
        if (w.startsWith("--"))
            return w;
    return std::nullopt;
}

int fail(Io& io, const QString& text, int status)
{
    io.err << "q7ctl: " << text << Qt::endl;
    return status;
}

QString openFailure(const QString& name, const Q7Port& link)
{
    const QString reason = link.openError();
    return QStringLiteral("cannot open port ") + name + (reason.isEmpty() ? QString() : ": " + reason);
}

} // namespace q7ctl
