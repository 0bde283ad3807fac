/*
 * Keeps the pending licences as UTF-8 lines ending in CRLF, and reads the whole file on every
 * call, so each query and change sees what is on disk. add() and remove() read the list, change
 * it, hand the whole list to writeWholeFile, and skip the write when nothing changed.
 */
#include "flows/PendingSites.h"

#include "records/SiteFiles.h"

#include <QDir>
#include <QFile>

namespace {

// The file is read back into folder names under the data folder: nothing in it may climb out.
bool isSiteName(const QString& name)
{
    // A licence such as "../x" or "C:\x" would name a folder outside the data folder, so any
    // separator or drive colon rules it out.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

bool containsLicence(const QStringList& list, const QString& licence)
{
    return list.contains(licence, Qt::CaseInsensitive);
}

} // namespace

PendingSites::PendingSites(const QString& dataFolderRoot)
    : m_path(QDir(dataFolderRoot).filePath(QString::fromLatin1(SiteFiles::kArchivePending)))
{
}

QStringList PendingSites::licences() const
{
    QFile file(m_path);
    // A missing file is the normal empty state, since remove() deletes the file once the list is
    // empty.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList list;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // trimmed() also drops the \r of the CRLF line ends that write() puts down.
        const QString licence = QString::fromUtf8(line).trimmed();
        // The first spelling of a licence wins; later ones that differ only in case are dropped.
        if (isSiteName(licence) && !containsLicence(list, licence))
            list << licence;
    }
    return list;
}

bool PendingSites::contains(const QString& licence) const
{
    return containsLicence(licences(), licence);
}

WholeFileResult PendingSites::add(const QStringList& licences)
{
    QStringList list = this->licences();
    const qsizetype before = list.size();
    for (const QString& licence : licences)
        if (isSiteName(licence) && !containsLicence(list, licence))
            list << licence;
    // Nothing new means no write, so an empty or already pending list never creates the file.
    if (list.size() == before)
        return {true, {}};
    return write(list);
}

WholeFileResult PendingSites::remove(const QStringList& licences)
{
    QStringList list = this->licences();
    const qsizetype before = list.size();
    list.removeIf([&licences](const QString& licence) { return containsLicence(licences, licence); });
    if (list.size() == before)
        return {true, {}};
    if (list.isEmpty()) {
        QFile file(m_path);
        if (!file.remove())
            return {false, file.errorString()};
        return {true, {}};
    }
    return write(list);
}

WholeFileResult PendingSites::write(const QStringList& licences) const
{
    QByteArray bytes;
    for (const QString& licence : licences)
        bytes += licence.toUtf8() + "\r\n";
    return writeWholeFile(m_path, bytes);
}
