// The pieces of the site archive below the window: the pending list a failed push leaves in the
// data folder, and a consignment delivered site by site.
#include "flows/ArchiveCourier.h"
#include "flows/PendingSites.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestSiteArchiving : public QObject
{
    Q_OBJECT

private slots:
    // The file is read back into folder names under the data folder: a line that would name
    // anything else is no site.
    void pendingListKeepsOnlySiteNames()
    {
        QTemporaryDir root;
        PendingSites pending(root.path());
        QVERIFY(
            writeFile(pending.path(), "AB1\r\n../../etc\r\n/home/x\r\nC:\\x\r\n..\r\n\r\nab1\r\n s2 \r\n"));
        QCOMPARE(pending.licences(), (QStringList{"AB1", "s2"}));
        QVERIFY(pending.contains("S2"));
    }

    // Added once whatever the letter case, removed in any case; the file goes with the last.
    void pendingListAddsAndRemoves()
    {
        QTemporaryDir root;
        PendingSites pending(root.path());
        QVERIFY(pending.add({"AB1", "s2", "ab1", "../x"}).ok);
        QCOMPARE(pending.licences(), (QStringList{"AB1", "s2"}));
        QVERIFY(pending.remove({"S2"}).ok);
        QCOMPARE(pending.licences(), QStringList{"AB1"});
        QVERIFY(pending.remove({"ab1"}).ok);
        QVERIFY(!QFile::exists(pending.path()));
        QVERIFY(pending.remove({"AB1"}).ok);
    }

    void deliverySiteBySite_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("notSent");
        QTest::addColumn<QString>("error");
        // A site whose folder went leaves the next one to go.
        QTest::addRow("reachable") << true << QStringList{"S2"} << QStringList{"S1"} << "does not exist";
        QTest::addRow("unreachable") << false << QStringList{} << QStringList{"S1", "S2"}
                                     << "cannot open the archive";
    }
    void deliverySiteBySite()
    {
        QFETCH(bool, reachable);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, notSent);
        QFETCH(QString, error);
        QTemporaryDir root;
        QVERIFY(writeFile(root.filePath("S2/backup_conf.bin"), "two"));
        const ArchiveAddress address = *ArchiveAddress::parse(
            reachable ? root.filePath("a.sqlite") : "postgresql://%2Ftmp%2Fnothing-here/q7");
        const Delivery delivery = deliver({address,
                                           {{"S1", root.filePath("S1")}, {"S2", root.filePath("S2")}},
                                           root.filePath("SummaryLog.csv"),
                                           ArchivedBy::thisPc("Jo")});
        QStringList licences;
        for (const SitePush& push : delivery.sent)
            licences << push.licence;
        QCOMPARE(licences, sent);
        QCOMPARE(delivery.notSent, notSent);
        QVERIFY2(delivery.error.contains(error), qPrintable(delivery.error));
    }

    // Ended before it begins, a delivery sends nothing and touches no archive.
    void stoppedDeliverySendsNothing()
    {
        QTemporaryDir root;
        QVERIFY(writeFile(root.filePath("S1/backup_conf.bin"), "one"));
        const std::atomic<bool> stop{true};
        const Delivery delivery = deliver({*ArchiveAddress::parse(root.filePath("a.sqlite")),
                                           {{"S1", root.filePath("S1")}},
                                           root.filePath("SummaryLog.csv"),
                                           ArchivedBy::thisPc("Jo")},
                                          &stop);
        QCOMPARE(delivery.notSent, QStringList{"S1"});
        QVERIFY(!QFile::exists(root.filePath("a.sqlite")));
    }
};

QTEST_MAIN(TestSiteArchiving)
#include "TestSiteArchiving.moc"
