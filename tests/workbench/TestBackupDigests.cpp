#include "workbench/BackupDigests.h"
#include "records/SiteFiles.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

// The digest list beside the backups, when the disk under it is full.
class TestBackupDigests : public QObject
{
    Q_OBJECT

private slots:
    // A backup rewritten on a full disk gets new bytes, but its list cannot take the new digest:
    // left as it was, the list would make every later restore refuse the good backup.
    void aListThatCannotTakeTheNewDigestNoLongerVouches()
    {
        if (::geteuid() != 0)
            QSKIP("needs root, to mount a small tmpfs as a disk that fills up");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString site = dir.path() + "/";
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16k", "q7-full-disk", dir.path()}) != 0)
            QSKIP("tmpfs cannot be mounted here");
        const auto unmount = qScopeGuard([&dir] { QProcess::execute("umount", {dir.path()}); });

        QVERIFY(writeWholeFile(site + "backup_conf.bin", "old bytes").ok);
        QVERIFY(BackupDigests::update(site, "backup_conf.bin"));
        QCOMPARE(BackupDigests::matches(site, "backup_conf.bin"), std::optional<bool>(true));

        QVERIFY(writeWholeFile(site + "backup_conf.bin", "new bytes").ok);
        QFile filler(site + "filler");
        QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        while (filler.write(QByteArray(4096, 'x')) > 0) {
        }
        filler.close();

        QVERIFY(!BackupDigests::update(site, "backup_conf.bin"));
        QVERIFY(!QFile::exists(site + SiteFiles::kBackupDigests));
        // No list: the restore goes by the backup's length alone, as for an older folder.
        QCOMPARE(BackupDigests::matches(site, "backup_conf.bin"), std::optional<bool>());
    }
};

QTEST_GUILESS_MAIN(TestBackupDigests)
#include "TestBackupDigests.moc"
