/*
 * Finds the serial ports a board search may try, and says why one cannot be opened. candidates()
 * merges the system's ports (with System::Included) with the extra device names. availablePorts()
 * keeps the candidates that open read-write, and accessProblems() gathers a permission message for
 * each candidate. Both walk the same list, so a port the first leaves out can be explained by the
 * second; off Unix portAccessProblem returns empty, so accessProblems() does too.
 */
#include "link/Ports.h"

#include <QSerialPort>
#include <QSerialPortInfo>

#include <QFile>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

QString platformName(const QSerialPortInfo& info)
{
#ifdef Q_OS_WIN
    return info.portName();
#else
    return info.systemLocation();
#endif
}

// Opens read-write and closes at once; any failure to open, such as a port another program holds
// or one the user may not use, drops the port from availablePorts().
bool opensExclusively(const QString& name)
{
    QSerialPort port;
    port.setPortName(name);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

} // namespace

SerialPorts::SerialPorts(QStringList extraDevices, System system)
    : m_extra(std::move(extraDevices)), m_system(system)
{
}

// A name already listed is not added again.
void SerialPorts::addExtraDevice(const QString& device)
{
    if (!m_extra.contains(device))
        m_extra << device;
}

QStringList SerialPorts::candidates() const
{
    QStringList names;
    // Without System::Included only the extra devices are candidates.
    if (m_system == System::Included) {
        auto infos = QSerialPortInfo::availablePorts();
        // COM2 before COM10, as a technician counts them.
        std::sort(infos.begin(), infos.end(), [](const QSerialPortInfo& a, const QSerialPortInfo& b) {
            return a.portName().size() != b.portName().size() ? a.portName().size() < b.portName().size()
                                                              : a.portName() < b.portName();
        });
        for (const auto& info : infos)
            names << platformName(info);
    }
    // Extra devices follow the system's ports, each once, so a device the system also reports
    // keeps its sorted place.
    for (const QString& extra : m_extra)
        if (!names.contains(extra))
            names << extra;
    return names;
}

QStringList SerialPorts::availablePorts() const
{
    QStringList open;
    for (const QString& name : candidates())
        if (opensExclusively(name))
            open << name;
    return open;
}

QStringList SerialPorts::accessProblems() const
{
    QStringList problems;
    for (const QString& name : candidates())
        if (const QString problem = portAccessProblem(name); !problem.isEmpty())
            problems << problem;
    return problems;
}

QString portAccessProblem(const QString& device)
{
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(device);
    struct stat st
    {
    };
    // A path that does not exist or cannot be examined reports no problem.
    if (::stat(path.constData(), &st) != 0)
        return {};
    // Checked with the effective ids, as open() checks them; a device another program holds
    // passes this test and is not a permission problem.
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) == 0 || errno != EACCES)
        return {};
    const QString text = QStringLiteral("Permission denied: %1 may not be opened by this user. ").arg(device);
    // The group advice is given only when the group may both read and write the device, its name
    // resolves and it is not group 0; otherwise the request to the administrator follows.
    const bool groupMayOpen = (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    const passwd* user = ::getpwuid(::geteuid());
    // Without a password entry the message names the numeric effective user id.
    const QString userName = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(::geteuid());
    if (const group* g = ::getgrgid(st.st_gid); groupMayOpen && g && st.st_gid != 0)
        return text + QStringLiteral("Members of the group %1 may open it: add the user %2 to that group "
                                     "(sudo adduser %2 %1), log out and in.")
                          .arg(QString::fromLocal8Bit(g->gr_name), userName);
    return text + QStringLiteral("Ask the administrator to give the user access to it.");
#else
    Q_UNUSED(device);
    return {};
#endif
}
