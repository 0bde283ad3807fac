/*
 * Reports drive letters as Windows announces volumes arriving and leaving, by filtering the
 * application's native messages. start installs the filter once and fails only without a
 * QCoreApplication; the destructor takes it out again.
 */
#include "platform/windows/DeviceVolumeWatch.h"

#include "platform/PlatformVolumeWatch.h"

#include <QCoreApplication>

#include <windows.h>

#include <dbt.h>

DeviceVolumeWatch::~DeviceVolumeWatch()
{
    // Removed only when start installed it and the application still exists.
    if (m_started && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool DeviceVolumeWatch::start()
{
    if (!QCoreApplication::instance())
        return false;
    if (!m_started)
        QCoreApplication::instance()->installNativeEventFilter(this);
    m_started = true;
    return true;
}

bool DeviceVolumeWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "windows_generic_MSG")
        return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message != WM_DEVICECHANGE ||
        (msg->wParam != DBT_DEVICEARRIVAL && msg->wParam != DBT_DEVICEREMOVECOMPLETE))
        return false;
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(msg->lParam);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_VOLUME)
        return false;
    const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
    // Each set bit of the unit mask names one letter, bit 0 for A: a mask of 0x18 has bits 3 and
    // 4, so D: and then E: are reported.
    for (int drive = 0; drive < 26; ++drive) {
        if (!(volume->dbcv_unitmask & (DWORD(1) << drive)))
            continue;
        const QString root = QString(QChar(u'A' + drive)) + QLatin1Char(':');
        if (msg->wParam == DBT_DEVICEARRIVAL)
            emit volumeArrived(root);
        else
            emit volumeRemoved(root);
    }
    // Windows' own handling goes on as well.
    return false;
}

std::unique_ptr<VolumeWatch> createPlatformVolumeWatch(QObject* parent)
{
    return std::make_unique<DeviceVolumeWatch>(parent);
}
