/*
 * Follows the Linux mount table to report card volumes as they appear and vanish. start opens the
 * table once, records every current mount as already seen and every current card so its removal
 * can still be told, and has a socket notifier fire on the table's exceptional condition. Each
 * change reads the whole table again through the same descriptor, parses each line into a Mount
 * with a key, and compares the keys with the last read: a card key gone means volumeRemoved, a new
 * key that is a card means volumeArrived.
 */
#include "platform/linux/MountVolumeWatch.h"

#include "platform/PlatformVolumeWatch.h"

#include <QFile>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Undoes the kernel's backslash escapes of three octal digits: "\040" becomes (0<<6)|(4<<3)|0 =
// 32, a blank; a backslash not followed by three octal digits is kept as it is.
QString decodeField(const QByteArray& field)
{
    QByteArray path;
    path.reserve(field.size());
    for (qsizetype at = 0; at < field.size(); ++at) {
        const auto isOctal = [&field](qsizetype i) { return field.at(i) >= '0' && field.at(i) <= '7'; };
        if (field.at(at) == '\\' && at + 3 < field.size() && isOctal(at + 1) && isOctal(at + 2) &&
            isOctal(at + 3)) {
            path += char(((field.at(at + 1) - '0') << 6) | ((field.at(at + 2) - '0') << 3) |
                         (field.at(at + 3) - '0'));
            at += 3;
        } else {
            path += field.at(at);
        }
    }
    return QString::fromLocal8Bit(path);
}

} // namespace

MountVolumeWatch::MountVolumeWatch(QObject* parent, QString mountInfoPath)
    : VolumeWatch(parent), m_path(std::move(mountInfoPath))
{
}

MountVolumeWatch::~MountVolumeWatch()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool MountVolumeWatch::start()
{
    // A second start keeps the open table and everything recorded from it.
    if (m_fd >= 0)
        return true;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    // What is mounted already is no card that arrived, but a card among it may still go.
    for (const Mount& mount : parseMountInfo(readMountInfo())) {
        m_seen.insert(mount.key);
        if (isCard(mount))
            m_cards.insert(mount.key, mount.point);
    }
    // Exception is how Qt watches a descriptor for POLLPRI.
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountVolumeWatch::mountsChanged);
    return true;
}

QList<MountVolumeWatch::Mount> MountVolumeWatch::parseMountInfo(const QByteArray& mountInfo)
{
    QList<Mount> mounts;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // "id parent major:minor root mount-point options [optional...] - fstype source super"
        // with single blanks between; the optional fields vary in number.
        const QList<QByteArray> fields = line.split(' ');
        // Optional fields begin at index 6, so the search for the lone "-" starts there; a line
        // without it, or without both fstype and source after it, such as the empty piece after
        // the last newline, is skipped.
        const qsizetype separator = fields.indexOf("-", 6);
        if (separator < 0 || separator + 2 >= fields.size())
            continue;
        Mount mount{decodeField(fields.at(4)), decodeField(fields.at(separator + 1)),
                    decodeField(fields.at(separator + 2))};
        // The key uses the raw, still escaped fields: "41 29 179:1 / /media/sd rw shared:5 - vfat
        // /dev/mmcblk0p1 rw" gives separator 7, fstype vfat and key "41 179:1 /media/sd
        // /dev/mmcblk0p1".
        mount.key = fields.at(0) + ' ' + fields.at(2) + ' ' + fields.at(4) + ' ' + fields.at(separator + 2);
        if (!mount.point.isEmpty())
            mounts << mount;
    }
    return mounts;
}

bool MountVolumeWatch::isCardFileSystem(const QString& fsType)
{
    // FAT, exFAT, NTFS and ext2/3/4. A FUSE driver shows as "fuse.<driver>"; "fuseblk" is a FUSE
    // driver on a block device (ntfs-3g). A bare "fuse" may be anything.
    static const QStringList kCardTypes{
        QStringLiteral("vfat"),  QStringLiteral("msdos"), QStringLiteral("fat"),   QStringLiteral("fusefat"),
        QStringLiteral("exfat"), QStringLiteral("ntfs"),  QStringLiteral("ntfs3"), QStringLiteral("ntfs-3g"),
        QStringLiteral("ext2"),  QStringLiteral("ext3"),  QStringLiteral("ext4"),  QStringLiteral("fuse2fs"),
    };
    if (fsType == QLatin1String("fuseblk"))
        return true;
    QStringView type(fsType);
    // A FUSE prefix decides alone: "fuse.exfat" is a card's type, "fuse.sshfs" is not, and neither
    // falls back to the bare name.
    for (const QLatin1String fuse : {QLatin1String("fuse."), QLatin1String("fuseblk.")})
        if (type.startsWith(fuse))
            return kCardTypes.contains(type.mid(fuse.size()));
    return kCardTypes.contains(type);
}

bool MountVolumeWatch::isCard(const Mount& mount)
{
    if (!isCardFileSystem(mount.fsType))
        return false;
    struct stat status;
    // A source that is no block device node, such as a share's "host:/path", fails stat or
    // S_ISBLK.
    return ::stat(QFile::encodeName(mount.source).constData(), &status) == 0 && S_ISBLK(status.st_mode);
}

QByteArray MountVolumeWatch::readMountInfo() const
{
    // Read again from the start through the watched descriptor: the table is generated on read.
    QByteArray text;
    // Without the rewind the read would start where the previous one ended and return nothing.
    if (::lseek(m_fd, 0, SEEK_SET) < 0)
        return text;
    char chunk[4096];
    for (;;) {
        // Reads to end of file in 4 KiB pieces; an interrupted read is retried, any other error
        // stops with what was read so far.
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0)
            text.append(chunk, qsizetype(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return text;
}

void MountVolumeWatch::mountsChanged()
{
    const QList<Mount> table = parseMountInfo(readMountInfo());
    QSet<QByteArray> seen;
    for (const Mount& mount : table)
        seen.insert(mount.key);
    QStringList removed;
    // A card is gone when its key is missing from the new table; the point stored when it arrived
    // is what is reported.
    for (auto card = m_cards.begin(); card != m_cards.end();) {
        if (seen.contains(card.key())) {
            ++card;
        } else {
            removed << card.value();
            card = m_cards.erase(card);
        }
    }
    QList<const Mount*> arrived;
    for (const Mount& mount : table) {
        // Only a key absent from the last read can arrive, so a mount already present is never
        // reported twice, and a remount that keeps its key is not reported at all.
        if (!m_seen.contains(mount.key) && isCard(mount)) {
            m_cards.insert(mount.key, mount.point);
            // The pointer stays valid: table is not changed again before the signals are emitted.
            arrived << &mount;
        }
    }
    m_seen = std::move(seen);
    // Removals go first, so a card pulled and put back between two reads is reported gone before
    // it is reported back.
    for (const QString& point : removed)
        emit volumeRemoved(point);
    for (const Mount* mount : arrived)
        emit volumeArrived(mount->point);
}

std::unique_ptr<VolumeWatch> createPlatformVolumeWatch(QObject* parent)
{
    return std::make_unique<MountVolumeWatch>(parent);
}
