#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <utility>

#include <unistd.h>

// Mounts for the tests of the volume watch and the card transfers. Each undoes itself when it
// goes out of scope, a failed test included, so no loop device or mount outlives the test.

namespace cardimage {

inline bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return false;
    if (out)
        *out = process.readAllStandardOutput().trimmed();
    return process.exitCode() == 0;
}

} // namespace cardimage

// A mount over a folder that the test made, undone when it goes out of scope; when it could not
// be made, skipReason() says why.
class ScopedMount
{
public:
    explicit ScopedMount(QString point) : m_point(std::move(point)) { QDir().mkpath(m_point); }
    virtual ~ScopedMount() { unmount(); }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;

    bool mounted() const { return m_skip.isEmpty() && !m_unmounted; }
    const QString& skipReason() const { return m_skip; }
    const QString& point() const { return m_point; }
    void unmount()
    {
        if (mounted())
            m_unmounted = cardimage::run("umount", {m_point});
    }

protected:
    QString m_point;
    QString m_skip;
    bool m_unmounted = false;
};

// A tmpfs: a mount that is no card.
class TmpfsMount : public ScopedMount
{
public:
    explicit TmpfsMount(QString at) : ScopedMount(std::move(at))
    {
        if (::geteuid() != 0)
            m_skip = QStringLiteral("mounting a tmpfs needs root");
        else if (!cardimage::run("mount", {"-t", "tmpfs", "none", m_point}))
            m_skip = QStringLiteral("mount -t tmpfs is refused here");
    }
};

// A card as a PC sees one: an image file with a card's file system on a loop device, mounted
// over a folder. FAT goes through the FUSE driver (the kernel here has no vfat), ext2 through
// the kernel.
class CardImage : public ScopedMount
{
public:
    enum class Kind
    {
        Fat,
        Ext2
    };

    CardImage(const QString& folder, Kind kind, int kib)
        : ScopedMount(folder + "/media/SDCARD"), m_image(folder + "/card.img")
    {
        m_skip = unavailable(kind);
        if (!m_skip.isEmpty())
            return;
        QFile image(m_image);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(kib) * 1024)) {
            m_skip = "the image file could not be made";
            return;
        }
        image.close();
        const QString mkfs = kind == Kind::Fat ? "mkfs.fat" : "mkfs.ext2";
        const QStringList mkfsArgs =
            kind == Kind::Fat ? QStringList{m_image} : QStringList{"-q", "-F", m_image};
        QByteArray device;
        if (!cardimage::run(mkfs, mkfsArgs) ||
            !cardimage::run("losetup", {"-f", "--show", m_image}, &device)) {
            m_skip = "no loop device could carry the image here";
            return;
        }
        m_device = QString::fromLocal8Bit(device);
        // The device as the mount's source and the driver's name as its subtype, as a desktop's
        // automounter shows a FUSE-mounted card.
        const bool mounted = kind == Kind::Fat
                                 ? cardimage::run("fusefat", {"-o", "rw+,subtype=fusefat,fsname=" + m_device,
                                                              m_device, m_point})
                                 : cardimage::run("mount", {"-t", "ext2", m_device, m_point});
        if (!mounted)
            m_skip = "the card image could not be mounted here";
    }
    // Why no card image of that kind can be made here; empty when one can be tried.
    static QString unavailable(Kind kind)
    {
        if (::geteuid() != 0)
            return "a card image needs root (loop devices and mounts)";
        const QString mkfs = kind == Kind::Fat ? "mkfs.fat" : "mkfs.ext2";
        if (QStandardPaths::findExecutable(mkfs, {"/usr/sbin", "/sbin", "/usr/bin"}).isEmpty() ||
            (kind == Kind::Fat && QStandardPaths::findExecutable("fusefat").isEmpty()))
            return mkfs + " or fusefat is missing (scripts/setup installs them)";
        if (kind == Kind::Fat && !QFileInfo::exists("/dev/fuse"))
            return "no /dev/fuse here";
        return {};
    }

    ~CardImage()
    {
        unmount();
        if (!m_device.isEmpty())
            cardimage::run("losetup", {"-d", m_device});
    }

private:
    QString m_image;
    QString m_device;
};
