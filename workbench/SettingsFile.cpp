/*
 * Finds where the settings INI file lives and reads and writes its keys through an IniProfile that
 * holds the chosen path. defaultPath prefers the executable's own folder and falls back to the
 * per-user configuration folder. Every save first makes the file's folder, then writes its keys
 * with && in turn, so the first failure stops the rest and leaves earlier keys written. load
 * starts from a default-constructed Settings, so any missing key keeps that default.
 */
#include "workbench/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
const QString kSection = QStringLiteral("Defaults");
const QString kArchiveSection = QStringLiteral("Archive");
const QString kArchiveAddress = QStringLiteral("Address");

// A packaged copy lives under /usr, which is the package manager's: even where the account
// (root) could write there, a settings file made beside it would outlive the package's removal
// and be shared by every user of the PC.
bool isSystemFolder(const QString& folder)
{
#ifdef Q_OS_WIN
    // On Windows no folder counts as the system's, so only writability decides.
    Q_UNUSED(folder);
    return false;
#else
    // The prefix includes the slash: "/usr/bin" matches, while "/usr2" or "/usrlocal" does not.
    return folder == QLatin1String("/usr") || folder.startsWith(QLatin1String("/usr/"));
#endif
}
} // namespace

SettingsFile::SettingsFile(QString path) : m_profile(std::move(path)) {}

QString SettingsFile::defaultPath()
{
    return defaultPath(QCoreApplication::applicationFilePath(),
                       QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString SettingsFile::defaultPath(const QString& executablePath, const QString& configFolder)
{
    const QFileInfo executable(executablePath);
    // completeBaseName drops only the last suffix: "q7util.exe" gives "q7util.ini" and "a.b.exe"
    // gives "a.b.ini".
    const QString name = executable.completeBaseName() + QStringLiteral(".ini");
    const QString folder = executable.absolutePath();
    // For "/usr/bin/q7" this is false even when writable, so the file becomes configFolder +
    // "/q7.ini".
    if (QFileInfo(folder).isWritable() && !isSystemFolder(folder))
        return executable.absoluteDir().filePath(name);
    return QDir(configFolder).filePath(name);
}

Settings SettingsFile::load() const
{
    Settings settings;
    // The current field is passed as the fallback, so an absent or unreadable key leaves the
    // struct's default in place.
    settings.autoDetectQ7 =
        m_profile.readBool(kSection, QStringLiteral("AutoDetectQ7"), settings.autoDetectQ7);
    settings.openReportOnCompletion = m_profile.readBool(kSection, QStringLiteral("OpenReportOnCompletion"),
                                                         settings.openReportOnCompletion);
    // A missing OperatorName reads as an empty name, not as absent.
    settings.operatorName =
        m_profile.readString(kSection, QStringLiteral("OperatorName")).value_or(QString());
    return settings;
}

bool SettingsFile::save(const QString& comport, const Settings& settings)
{
    // If the folder cannot be made, nothing is written; if the second key fails, Comport stays
    // written and the last two are not tried.
    return ensureFolder() && m_profile.writeString(kSection, QStringLiteral("Comport"), comport) &&
           m_profile.writeBool(kSection, QStringLiteral("AutoDetectQ7"), settings.autoDetectQ7) &&
           m_profile.writeBool(kSection, QStringLiteral("OpenReportOnCompletion"),
                               settings.openReportOnCompletion) &&
           m_profile.writeString(kSection, QStringLiteral("OperatorName"), settings.operatorName);
}

QString SettingsFile::comport() const
{
    return m_profile.readString(kSection, QStringLiteral("Comport")).value_or(QString());
}

bool SettingsFile::saveComport(const QString& comport)
{
    return ensureFolder() && m_profile.writeString(kSection, QStringLiteral("Comport"), comport);
}

QString SettingsFile::archiveAddress() const
{
    return m_profile.readString(kArchiveSection, kArchiveAddress).value_or(QString());
}

bool SettingsFile::saveArchiveAddress(const QString& address)
{
    return ensureFolder() && m_profile.writeString(kArchiveSection, kArchiveAddress, address);
}

bool SettingsFile::ensureFolder() const
{
    // Only the per-user configuration folder may be missing; beside the executable it exists.
    return QDir().mkpath(QFileInfo(m_profile.path()).absolutePath());
}
