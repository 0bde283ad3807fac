// q7ctl archive push as separate programs against one archive: PCs pushing the same sites at
// once, and a push killed while it sends large photographs. The archive stays consistent: no
// version twice, every site absent or whole, and the next push finishes what was cut off.

#include "tests/support/FolderSnapshot.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/ArchiveBench.h"
#include "tests/tools/CtlRun.h"
#include "workbench/SettingsFile.h"
#include "workflows/RestoreRecord.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kQ7ctl = QStringLiteral(Q7_BINARY_DIR "/q7ctl");

// What the archive holds of a site, fetched into a fresh folder; empty when it holds none.
FolderSnapshot fetchedSite(const QString& address, const QString& licence, const QString& folder)
{
    const ToolRun run = runCtl({"archive", "fetch", "--to", address, "--licence", licence, "--out", folder});
    if (run.exitCode != 0)
        return {};
    FolderSnapshot files = snapshotFolder(folder);
    files.remove(QStringLiteral("SummaryLog.csv"));
    return files;
}

// Each site's row of archive list: licence → files and versions.
QMap<QString, QPair<QString, QString>> listed(const QString& address, bool* ok)
{
    const ToolRun run = runCtl({"archive", "list", "--to", address});
    *ok = run.exitCode == 0;
    QMap<QString, QPair<QString, QString>> sites;
    const QStringList rows = run.out.split('\n', Qt::SkipEmptyParts);
    if (rows.isEmpty())
        return sites;
    const QString header = rows.first();
    const auto column = [&header](const QString& row, const char* name) {
        return row.mid(header.indexOf(name)).section(QLatin1String("  "), 0, 0).trimmed();
    };
    for (const QString& row : rows.mid(1))
        sites.insert(column(row, "Licence"), {column(row, "Files"), column(row, "Versions")});
    return sites;
}

} // namespace

class TestArchivePushes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QFile::remove(SettingsFile::defaultPath()); }

    void concurrentPushes_data() { ArchiveBench::engineRows(); }

    // Two PCs holding the same four sites push each site at the same moment: eight programs,
    // one archive.
    void concurrentPushes()
    {
        QFETCH(QString, engine);
        QTemporaryDir dir;
        ArchiveBench bench;
        if (!bench.start(engine, dir.path()))
            QSKIP(qPrintable(bench.why()));
        const QStringList sites = {"S1", "S2", "S3", "S4"};
        const QStringList pcs = {dir.filePath("pc1"), dir.filePath("pc2")};
        QStringList summary;
        for (const QString& site : sites)
            summary << SiteData::summaryLine(site, "Ann", QDateTime(QDate(2025, 5, 6), QTime(8, 0)), true);
        for (const QString& pc : pcs) {
            for (int s = 0; s < sites.size(); ++s)
                QVERIFY(SiteData::writeSite(pc + '/' + sites.at(s), RestoreRecord{}.verdict(), 1, 200'000,
                                            quint32(s)));
            QVERIFY(SiteData::writeSummaryLog(pc, summary));
        }

        std::vector<std::unique_ptr<QProcess>> pushes;
        for (const QString& pc : pcs) {
            for (const QString& site : sites) {
                auto push = std::make_unique<QProcess>();
                push->start(kQ7ctl,
                            {"archive", "push", "--data", pc, "--licence", site, "--to", bench.address()});
                pushes.push_back(std::move(push));
            }
        }
        for (auto& push : pushes) {
            QVERIFY(push->waitForFinished(120'000));
            QVERIFY2(push->exitStatus() == QProcess::NormalExit && push->exitCode() == 0,
                     push->readAllStandardError().constData());
        }

        bool ok = false;
        const auto rows = listed(bench.address(), &ok);
        QVERIFY(ok);
        QCOMPARE(rows.keys(), sites);
        for (const QString& site : sites) {
            // Both PCs sent the same bytes: one version of each file, whoever came second.
            QCOMPARE(rows.value(site), qMakePair(QString("10"), QString("10")));
            QCOMPARE(fetchedSite(bench.address(), site, dir.filePath("fetched/" + site)),
                     snapshotFolder(pcs.at(0) + '/' + site));
        }
    }

    void killedPush_data() { ArchiveBench::engineRows(); }

    // SIGKILL while the photographs are on their way: the archive holds the site whole or not
    // at all, and the next push completes it.
    void killedPush()
    {
        QFETCH(QString, engine);
        QTemporaryDir dir;
        ArchiveBench bench;
        if (!bench.start(engine, dir.path()))
            QSKIP(qPrintable(bench.why()));
        const QString data = dir.filePath("Data");
        const QString site = data + "/K1LL";
        QVERIFY(SiteData::writeSite(site, RestoreRecord{}.verdict(), 20, 5 << 20, 9));

        // Writing has begun when SQLite's journal appears, or when the server is storing bytes.
        std::function<bool()> writing;
        if (engine == "sqlite") {
            // Made beforehand, so the journal is the push's and not that of the tables' creation.
            const ToolRun init = runCtl({"archive", "init", "--to", bench.address()});
            QVERIFY2(init.exitCode == 0, qPrintable(init.err));
            const QString journal = bench.address() + "-journal";
            writing = [journal] { return QFile::exists(journal); };
        } else {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "watch");
            db.setHostName(bench.postgres()->socketFolder());
            db.setUserName("postgres");
            db.setDatabaseName("q7");
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            // The site's lock is the push's first step inside its transaction; the photographs
            // follow the small files a moment later.
            writing = [] {
                QSqlQuery query(QSqlDatabase::database("watch"));
                if (!query.exec("SELECT 1 FROM pg_locks WHERE locktype = 'advisory'") || !query.next())
                    return false;
                QTest::qWait(300);
                return true;
            };
        }
        QProcess push;
        push.start(kQ7ctl, {"archive", "push", "--data", data, "--to", bench.address()});
        QVERIFY(push.waitForStarted(10'000));
        QElapsedTimer waited;
        waited.start();
        bool seen = false;
        while (!(seen = writing()) && push.state() == QProcess::Running && waited.elapsed() < 60'000)
            QTest::qWait(5);
        QVERIFY2(seen, "the push never started writing");
        push.kill();
        QVERIFY(push.waitForFinished(10'000));
        QCOMPARE(push.exitStatus(), QProcess::CrashExit);
        if (engine != "sqlite")
            QSqlDatabase::removeDatabase("watch");

        const FolderSnapshot whole = snapshotFolder(site);
        bool ok = false;
        const auto rows = listed(bench.address(), &ok);
        QVERIFY(ok);
        if (rows.contains("K1LL"))
            QCOMPARE(fetchedSite(bench.address(), "K1LL", dir.filePath("after-kill")), whole);

        const ToolRun again = runCtl({"archive", "push", "--data", data, "--to", bench.address()});
        QVERIFY2(again.exitCode == 0, qPrintable(again.err));
        QCOMPARE(fetchedSite(bench.address(), "K1LL", dir.filePath("after-push")), whole);
        QCOMPARE(listed(bench.address(), &ok).value("K1LL"), qMakePair(QString("29"), QString("29")));
    }
};

QTEST_GUILESS_MAIN(TestArchivePushes)
#include "TestArchivePushes.moc"
