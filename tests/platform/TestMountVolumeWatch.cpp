/*
 * Tests the Linux mount watcher at three levels. parseMountInfo turns mountinfo text into point,
 * type and source with octal escapes undone; isCardFileSystem and isCard decide which mounts count
 * as cards; and a started watch reports real mounts through volumeArrived and volumeRemoved. The
 * live tests mount a tmpfs and a card image of their own and are skipped when the machine refuses
 * the mounts. The last one runs collectSdLogFiles on a FilesBench built on the watch, with
 * scripted operator answers and the card appearing during the program's wait.
 */
#include "tests/support/CardImage.h"
#include "tests/files/FilesBench.h"
#include "platform/linux/MountVolumeWatch.h"
#include "files/SdCardTransfer.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

class TestMountVolumeWatch : public QObject
{
    Q_OBJECT

private:
    // Other programs (a parallel test) may mount and unmount meanwhile: only the test's own
    // mount points count.
    static qsizetype reportsOf(const QSignalSpy& spy, const QString& point)
    {
        // A spy holds one argument list per emission, and the mount point is the first argument,
        // so this counts the reports for that one point.
        return std::count_if(spy.begin(), spy.end(), [&point](const QList<QVariant>& args) {
            return args.at(0).toString() == point;
        });
    }

private slots:
    // Each row gives a whole mountinfo line and the point, type and source expected from it, plus
    // whether the type counts as a card's file system. The type is the first field after the " - "
    // separator and the source is the second.
    void mountInfoLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("fsType");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("cardFileSystem");
        // The optional fields before " - " vary in number; the escapes apply to every field.
        QTest::addRow("root disk") << QByteArray("22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw")
                                   << "/"
                                   << "ext4"
                                   << "/dev/sda1" << true;
        // In the line, \040 is the octal escape for a blank, so the point comes back as "SD CARD".
        QTest::addRow("card with a blank in its name")
            << QByteArray("40 22 8:17 / /media/ann/SD\\040CARD rw - vfat /dev/sdb1 rw,fmask=0022")
            << "/media/ann/SD CARD"
            << "vfat"
            << "/dev/sdb1" << true;
        QTest::addRow("two optional fields")
            << QByteArray("41 22 8:17 / /media/c rw shared:7 master:2 - exfat /dev/mmcblk0p1 rw")
            << "/media/c"
            << "exfat"
            << "/dev/mmcblk0p1" << true;
        // msdos and ntfs3 count as card file systems by type, as do vfat, exfat and ext4 in the
        // rows above.
        QTest::addRow("msdos") << QByteArray("42 22 8:17 / /mnt/a rw - msdos /dev/sdb1 rw") << "/mnt/a"
                               << "msdos"
                               << "/dev/sdb1" << true;
        QTest::addRow("ntfs3") << QByteArray("43 22 8:17 / /mnt/b rw - ntfs3 /dev/sdb1 rw") << "/mnt/b"
                               << "ntfs3"
                               << "/dev/sdb1" << true;
        // Under FUSE, the type name decides: fuseblk, fuse.fusefat and fuse.exfat count, while
        // fuse.gvfsd-fuse and fuse.sshfs below do not.
        QTest::addRow("ntfs through FUSE")
            << QByteArray("44 22 0:50 / /media/n rw - fuseblk /dev/sdc1 rw,user_id=0") << "/media/n"
            << "fuseblk"
            << "/dev/sdc1" << true;
        QTest::addRow("FAT through FUSE")
            << QByteArray("45 22 0:51 / /media/f rw - fuse.fusefat /dev/loop3 rw") << "/media/f"
            << "fuse.fusefat"
            << "/dev/loop3" << true;
        QTest::addRow("exFAT through FUSE")
            << QByteArray("46 22 0:52 / /media/x rw - fuse.exfat /dev/sdd1 rw") << "/media/x"
            << "fuse.exfat"
            << "/dev/sdd1" << true;
        QTest::addRow("ext3") << QByteArray("47 22 8:33 / /mnt/e rw - ext3 /dev/sde1 rw") << "/mnt/e"
                              << "ext3"
                              << "/dev/sde1" << true;
        // \134 is the escape for a backslash; the expected C++ literal holds a single backslash.
        QTest::addRow("tmpfs with a backslash")
            << QByteArray("48 22 0:42 / /tmp/back\\134slash rw - tmpfs none rw") << "/tmp/back\\slash"
            << "tmpfs"
            << "none" << false;
        QTest::addRow("network share")
            << QByteArray("49 22 0:53 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw")
            << "/run/user/1000/gvfs"
            << "fuse.gvfsd-fuse"
            << "gvfsd-fuse" << false;
        QTest::addRow("sshfs with an escaped source")
            << QByteArray("50 22 0:54 / /home/ann/srv rw - fuse.sshfs ann@host:/my\\040files rw")
            << "/home/ann/srv"
            << "fuse.sshfs"
            << "ann@host:/my files" << false;
        QTest::addRow("snap") << QByteArray("51 22 7:1 / /snap/core/1 ro - squashfs /dev/loop1 ro")
                              << "/snap/core/1"
                              << "squashfs"
                              << "/dev/loop1" << false;
        QTest::addRow("nfs") << QByteArray("52 22 0:55 / /net rw - nfs4 srv:/export rw") << "/net"
                             << "nfs4"
                             << "srv:/export" << false;
        // A bare "fuse" type carries no file system name, so it is not taken for a card's.
        QTest::addRow("a FUSE file system without its name")
            << QByteArray("53 22 0:56 / /mnt/u rw - fuse /dev/sdf1 rw") << "/mnt/u"
            << "fuse"
            << "/dev/sdf1" << false;
    }
    // A newline is appended so the line stands as it would in the table, and exactly one mount
    // must come from it. isCardFileSystem is checked on the type alone, regardless of the source.
    void mountInfoLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, point);
        QFETCH(QString, fsType);
        QFETCH(QString, source);
        QFETCH(bool, cardFileSystem);
        const QList<MountVolumeWatch::Mount> mounts = MountVolumeWatch::parseMountInfo(line + "\n");
        QCOMPARE(mounts.size(), 1);
        QCOMPARE(mounts.first().point, point);
        QCOMPARE(mounts.first().fsType, fsType);
        QCOMPARE(mounts.first().source, source);
        QCOMPARE(MountVolumeWatch::isCardFileSystem(fsType), cardFileSystem);
    }

    // Each line lacks something: too few fields, no " - " separator, or nothing after it. The
    // empty last line also yields nothing, so the whole table parses to an empty list.
    void linesThatAreNoMountAreLeftOut()
    {
        const QByteArray table = "truncated line\n"
                                 "60 22 0:41 / /no/separator rw shared:1 vfat /dev/sdb1 rw\n"
                                 "61 22 0:41 / /no/type rw -\n"
                                 "\n";
        QCOMPARE(MountVolumeWatch::parseMountInfo(table).size(), 0);
    }

    // A card's file system on something else than a block device is no card.
    void aCardIsMountedFromABlockDevice_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addRow("no device") << "none";
        QTest::addRow("a character device") << "/dev/null";
        QTest::addRow("a regular file") << "/proc/self/mountinfo";
        QTest::addRow("a path that does not exist") << "/dev/q7-no-such-device";
    }
    // A vfat type under a card-like point is not enough; every source in the rows fails the
    // block-device test.
    void aCardIsMountedFromABlockDevice()
    {
        QFETCH(QString, source);
        QVERIFY(!MountVolumeWatch::isCard({"/media/SDCARD", "vfat", source}));
    }

    // A card's image is reported as it comes and goes; a tmpfs mounted and unmounted around it
    // is no card, so neither its coming nor its going is reported.
    void onlyACardIsReported_data()
    {
        QTest::addColumn<bool>("fat");
        QTest::addRow("FAT through FUSE") << true;
        QTest::addRow("ext2 through the kernel") << false;
    }
    // The spies are attached right after start and before either mount exists, so every report
    // about the two mounts is caught. QTRY_COMPARE keeps the event loop running while it polls,
    // which gives the watch time to notice the mounts.
    void onlyACardIsReported()
    {
        QFETCH(bool, fat);
        QTemporaryDir dir;
        MountVolumeWatch watch;
        QVERIFY(watch.start());
        QSignalSpy arrived(&watch, &VolumeWatch::volumeArrived);
        QSignalSpy removed(&watch, &VolumeWatch::volumeRemoved);

        // When a mount cannot be made, the test is skipped with the reason the mount gives, rather
        // than failing.
        TmpfsMount other(dir.filePath("other"));
        if (!other.mounted())
            QSKIP(qPrintable(other.skipReason()));
        // The row chooses between a FAT image and an ext2 image.
        CardImage card(dir.path(), fat ? CardImage::Kind::Fat : CardImage::Kind::Ext2, 4096);
        if (!card.mounted())
            QSKIP(qPrintable(card.skipReason()));
        QTRY_COMPARE(reportsOf(arrived, card.point()), 1);
        // The tmpfs was mounted first, so by the time the card is reported, a report for the tmpfs
        // would have arrived too if the watch took it for a card.
        QCOMPARE(reportsOf(arrived, other.point()), 0);

        // The tmpfs goes first, so a report of its removal would come before the card's. The last
        // check shows that the unmount brought no second arrival for the card.
        other.unmount();
        QVERIFY(!other.mounted());
        card.unmount();
        QTRY_COMPARE(reportsOf(removed, card.point()), 1);
        QCOMPARE(reportsOf(removed, other.point()), 0);
        QCOMPARE(reportsOf(arrived, card.point()), 1);
    }

    // A tmpfs mounted while the program waits for the card is not taken for it: the card that
    // follows is copied.
    void aCardMountedDuringTheWaitIsCollected()
    {
        // Skips up front when an ext2 image cannot be mounted on this machine.
        if (const QString why = CardImage::unavailable(CardImage::Kind::Ext2); !why.isEmpty())
            QSKIP(qPrintable(why));
        MountVolumeWatch watch;
        QVERIFY(watch.start());
        FilesBench b(&watch);
        // A real card holds its files when it is mounted; this one is filled just after, so the
        // copy keeps the settle time the program gives a card rather than the bench's shortcut.
        b.realCopyDelay();
        // Both mounts are made inside the wait callbacks, so they are held here to outlive those
        // callbacks and the checks that follow.
        std::unique_ptr<TmpfsMount> other;
        std::unique_ptr<CardImage> card;
        QString skip;
        b.op()
            .before([&] {
                // The callback runs while collectSdLogFiles waits for a card. The tmpfs is mounted
                // first, and the card image is mounted 200 ms later from a timer.
                b.duringWait(0, [&] {
                    other = std::make_unique<TmpfsMount>(b.path("other"));
                    // Well after a copy step the tmpfs would have started.
                    QTimer::singleShot(200, [&] {
                        card = std::make_unique<CardImage>(b.path("image"), CardImage::Kind::Ext2, 4096);
                        // skip takes the tmpfs's reason if it failed to mount, otherwise the
                        // card's reason, which is empty when the card mounted.
                        skip = !other->mounted() ? other->skipReason() : card->skipReason();
                        // Without a card the attempt ends at once, not after half a minute.
                        if (!skip.isEmpty()) {
                            b.clock().advance(31000);
                            return;
                        }
                        // Five files are written, but only the three csv names, in any letter
                        // case, are expected at the site.
                        for (const QString name :
                             {"LOG1.CSV", "log2.csv", "Log3.csv", "CONFIG.BIN", "readme.txt"})
                            FilesBench::write(card->point() + "/" + name, name.toUtf8());
                    });
                });
            })
            .answer(Operator::Answer::Ok);
        // The attempts after one that found no card, when the mounts were refused after all.
        b.op().answer(Operator::Answer::Cancel).answer(Operator::Answer::Cancel);

        const bool collected = collectSdLogFiles(b.workbench());
        // skip is only set inside the callback that runs during collectSdLogFiles, so it can be
        // read only once that call returns.
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY(collected);
        // The expected list is in byte order: LOG1 comes before Log3 because 'O' sorts before 'o',
        // and both come before log2.
        QCOMPARE(FilesBench::files(b.site()), QStringList({"LOG1.CSV", "Log3.csv", "log2.csv"}));
        // Exactly one message reports a total, and it counts the three copied files.
        QCOMPARE(b.op().texts(ScriptedOperator::Kind::Message).filter("Copied a total"),
                 QStringList{"Copied a total of 3 data files from the SD Card."});
    }
};

QTEST_GUILESS_MAIN(TestMountVolumeWatch)
#include "TestMountVolumeWatch.moc"
