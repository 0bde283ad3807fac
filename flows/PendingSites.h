#pragma once

#include "platform/WholeFile.h"

#include <QString>
#include <QStringList>

// The sites of a data folder that wait for the archive: a small file in the data folder, so the
// list goes with the sites it names (another data folder, the demo's or a command line's, has
// its own), survives the program's end, and is written whole or not at all. A licence is kept
// once whatever its letter case, as its folder is found.
class PendingSites
{
public:
    explicit PendingSites(const QString& dataFolderRoot);

    QString path() const { return m_path; }

    // In the order they were left. A line that is no folder name of the data folder (a path,
    // "..") is no site of it and is passed over.
    QStringList licences() const;
    bool contains(const QString& licence) const;

    WholeFileResult add(const QStringList& licences);
    // The file goes once no site waits.
    WholeFileResult remove(const QStringList& licences);

private:
    WholeFileResult write(const QStringList& licences) const;

    QString m_path;
};
