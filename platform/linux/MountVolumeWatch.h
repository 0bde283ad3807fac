#pragma once

#include "platform/VolumeWatch.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

class QSocketNotifier;

// Volumes as the kernel mounts them: /proc/self/mountinfo signals every change of the mount
// table as an exceptional condition (POLLPRI), and the table read again is compared with the
// one read before. Only a mount that an SD card can be is reported, as it comes and as it goes:
// a desktop mounts and unmounts many other things (network shares, FUSE and snap mounts) while
// the technician inserts the card, and none of them may be taken for it.
class MountVolumeWatch : public VolumeWatch
{
    Q_OBJECT

public:
    explicit MountVolumeWatch(QObject* parent = nullptr,
                              QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"));
    ~MountVolumeWatch() override;

    // False when the mount table cannot be opened.
    bool start() override;

    struct Mount
    {
        QString point;
        QString fsType;
        QString source;
        // Tells one mount from another at the same point; the rest of the line changes with a
        // remount.
        QByteArray key = {};
    };
    // The mounts of a mountinfo text, in its order, with the kernel's octal escapes (\040 for a
    // blank and the like) decoded.
    static QList<Mount> parseMountInfo(const QByteArray& mountInfo);
    // A file system a card carries, through the kernel's driver or a FUSE one.
    static bool isCardFileSystem(const QString& fsType);
    // A card's file system mounted from a block device.
    static bool isCard(const Mount& mount);

private:
    QByteArray readMountInfo() const;
    void mountsChanged();

    QString m_path;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSet<QByteArray> m_seen;
    // Decided when a mount is first seen: by its unmount the card's device may be gone.
    QHash<QByteArray, QString> m_cards;
};
