#pragma once

#include <QString>
#include <QStringList>

#include <utility>

// A line of a CSV file as a reader takes it apart: quoted fields whole, their doubled quotes
// single. Every field of the summary log is followed by a comma, so a line that ends on its
// last comma gives no empty piece after it.
inline QStringList csvFields(const QString& line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype at = 0; at < line.size(); ++at) {
        const QChar c = line.at(at);
        if (quoted && c == u'"' && at + 1 < line.size() && line.at(at + 1) == u'"')
            field += line.at(++at);
        else if (c == u'"')
            quoted = !quoted;
        else if (c == u',' && !quoted)
            fields << std::exchange(field, QString());
        else
            field += c;
    }
    // A quote left open or text after the last comma: no line of the log.
    if (quoted || !field.isEmpty())
        return {};
    return fields;
}
