// q7ctl restore, upgrade and sd-upgrade against simulated boards the way a support engineer's
// script runs them: in this process, and the upgrade once as the program itself, start to end.
#include "archive/Archive.h"
#include "sim/SimulatedBoard.h"
#include "tests/support/ToolRun.h"
#include "tests/tools/CtlRun.h"
#include "workbench/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs q7ctl inside this test process through runCtl.
ToolRun q7ctl(const QStringList& args)
{
    return runCtl(args);
}

// Starts the built q7ctl as a separate program, which upgradeCarriesTheOldBoardOver uses to run an
// upgrade start to end.
ToolRun q7ctlProgram(const QStringList& args)
{
    return runTool(QStringLiteral(Q7_BINARY_DIR "/q7ctl"), args);
}

// A 50 ms reboot silence keeps the simulated reboot short. The tray folder becomes the board's SD
// card directory, so each board gets its own.
sim::BoardModel quick(sim::BoardModel model, const QString& tray)
{
    model.rebootSilenceMs = 50;
    model.sdCardDir = tray;
    return model;
}

// An unreadable or missing file yields an empty array, so a comparison against it fails unless the
// expected bytes are empty too.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestRestoreCommands : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The folder is created before its path is returned; the result of mkpath is not checked.
    QString folder(const QString& name) const
    {
        QDir().mkpath(path(name));
        return path(name);
    }
    // Every test shares the data folder path("data"), so its SummaryLog.csv gathers one line per
    // site as the tests run.
    QStringList site(const QString& licence) const
    {
        return {"--data", path("data"), "--licence", licence, "--operator", "Tom", "--fast"};
    }

private slots:
    // Each row must be rejected with exit status 2. The sd-upgrade row gives nine totals, where
    // sdUpgradeTypesTheTotals passes ten.
    void usage_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addRow("restore without a port") << QStringList{
            "restore", "--data", "d", "--licence", "A", "--operator", "T", "--hw-revision", "R1"};
        QTest::addRow("upgrade without the new port")
            << QStringList{"upgrade", "--port",        "p",  "--old-card",        "o", "--new-card",
                           "n",       "--data",        "d",  "--licence",         "A", "--operator",
                           "T",       "--hw-revision", "R1", "--new-hw-revision", "R2"};
        QTest::addRow("sd-upgrade with nine totals") << QStringList{"sd-upgrade",
                                                                    "--new-port",
                                                                    "p",
                                                                    "--old-card",
                                                                    "o",
                                                                    "--new-card",
                                                                    "n",
                                                                    "--totals",
                                                                    "1,2,3,4,5,6,7,8,9",
                                                                    "--data",
                                                                    "d",
                                                                    "--licence",
                                                                    "A",
                                                                    "--operator",
                                                                    "T",
                                                                    "--hw-revision",
                                                                    "R1",
                                                                    "--new-hw-revision",
                                                                    "R2"};
        QTest::addRow("unknown option")
            << QStringList{"restore", "--port",        "p",  "--data",   "d", "--licence", "A", "--operator",
                           "T",       "--hw-revision", "R1", "--colour", "x"};
    }
    void usage()
    {
        QFETCH(QStringList, words);
        const ToolRun r = q7ctl(words);
        QCOMPARE(r.exitCode, 2);
        // Usage errors are prefixed with the program name.
        QVERIFY(r.err.contains("q7ctl: "));
    }

    void upgradeCarriesTheOldBoardOver()
    {
        sim::SimulatedBoard oldBoard(quick(sim::BoardModel::existing(), folder("old-tray")));
        sim::SimulatedBoard newBoard(quick(sim::BoardModel::replacement(), folder("new-tray")));
        QVERIFY(oldBoard.start() && newBoard.start());
        const QString oldCard = folder("old-card");
        sim::BoardModel withCard = sim::BoardModel::existing();
        withCard.sdCardDir = oldCard;
        // fillCard writes the existing board's card files into oldCard; the upgrade copies them
        // from there to newCard.
        QVERIFY(withCard.fillCard());
        const QString newCard = folder("new-card");

        const ToolRun r = q7ctlProgram(QStringList{"upgrade", "--port", oldBoard.devicePath(), "--new-port",
                                                   newBoard.devicePath(), "--old-card", oldCard, "--new-card",
                                                   newCard, "--hw-revision", "r1", "--new-hw-revision", "r2",
                                                   "--sfo", "S-OLD", "--new-sfo", "S-NEW"} +
                                       site("AB1"));
        // Only the last 2000 characters of standard error are shown on failure, to keep a long
        // run's log readable.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err.right(2000)));
        // The new board must end up with the old board's calibration structure and totals.
        QCOMPARE(newBoard.model().structures[sim::BoardModel::kCal],
                 oldBoard.model().structures[sim::BoardModel::kCal]);
        QCOMPARE(newBoard.model().totals, oldBoard.model().totals);
        // The new card's CSV files, in either case, must have the same names as the old card's
        // upper-case .CSV files.
        QCOMPARE(QDir(newCard).entryList({"*.csv", "*.CSV"}, QDir::Files),
                 QDir(oldCard).entryList({"*.CSV"}));
        QVERIFY(r.out.contains("Restore Record.txt"));
        QVERIFY(fileBytes(path("data/AB1/Restore Record.txt")).endsWith("Read-back: identical\r\n"));
        // One line after the header, written by the flow and not again at the end of the run.
        QCOMPARE(fileBytes(path("data/SummaryLog.csv")).count("\r\n"), 2);
        // The new board's SFO must appear on standard error.
        QVERIFY(r.err.contains("S-NEW"));
        oldBoard.stop();
        newBoard.stop();
    }

    void sdUpgradeTypesTheTotals()
    {
        sim::SimulatedBoard newBoard(quick(sim::BoardModel::replacement(), folder("sd-new-tray")));
        QVERIFY(newBoard.start());
        const QString oldCard = folder("sd-old-card");
        sim::BoardModel withCard = sim::BoardModel::existing();
        withCard.sdCardDir = oldCard;
        QVERIFY(withCard.fillCard());

        // The settings name an archive: the completed upgrade's site goes there before the run ends.
        SettingsFile settings(SettingsFile::defaultPath());
        // The address is saved in the settings file at its default path. The scope guard clears it
        // again when this function returns, even through a failed QVERIFY.
        QVERIFY(settings.saveArchiveAddress(path("archive/Q7.sqlite")));
        const auto forget = qScopeGuard([&settings] { settings.saveArchiveAddress(QString()); });

        const ToolRun r =
            q7ctl(QStringList{"sd-upgrade", "--new-port", newBoard.devicePath(), "--old-card", oldCard,
                              "--new-card", folder("sd-new-card"), "--totals", "1,2,3,4,5,6,7,8,9,10.5",
                              "--hw-revision", "r1", "--new-hw-revision", "r2"} +
                  site("AB2"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err.right(2000)));
        // With no old board in this flow, the calibration comes from CALIB.BIN on the old card.
        QCOMPARE(newBoard.model().structures[sim::BoardModel::kCal], fileBytes(oldCard + "/CALIB.BIN"));
        // 10.5 is exactly representable as a float, so the typed totals compare equal.
        const std::array<float, 10> typed{1, 2, 3, 4, 5, 6, 7, 8, 9, 10.5f};
        QCOMPARE(newBoard.model().totals, typed);
        newBoard.stop();

        QVERIFY2(r.err.contains("sent to the archive"), qPrintable(r.err.right(2000)));
        QString error;
        std::unique_ptr<Archive> archive =
            Archive::open(*ArchiveAddress::parse(path("archive/Q7.sqlite")), &error);
        QVERIFY2(archive, qPrintable(error));
        // Fetching the site AB2 copies its archived files into fetched-AB2.
        QVERIFY2(archive->fetch("AB2", path("fetched-AB2")), qPrintable(archive->lastError()));
        QCOMPARE(fileBytes(path("fetched-AB2/Restore Record.txt")),
                 fileBytes(path("data/AB2/Restore Record.txt")));
        // The data folder's log holds the other tests' sites too; the archive has this site's line.
        const QList<QByteArray> lines = fileBytes(path("fetched-AB2/SummaryLog.csv")).split('\n');
        // The file ends in "\r\n", so splitting on '\n' gives three parts: the header, the AB2
        // line (both still ending in '\r'), and an empty string.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith("Site_License,MeterID,"));
        QVERIFY(lines.at(1).startsWith("AB2,"));
        // The archived AB2 line, '\r' included, must also be in the data folder's log, which uses
        // the same "\r\n" endings.
        QVERIFY(fileBytes(path("data/SummaryLog.csv")).contains(lines.at(1)));
    }

    void restoreAddsThePhotographs()
    {
        sim::SimulatedBoard newBoard(quick(sim::BoardModel::replacement(), folder("r-tray")));
        QVERIFY(newBoard.start());
        const QString siteDir = folder("data/AB3");
        const sim::BoardModel old = sim::BoardModel::existing();
        // The site folder is filled with the old board's configuration and calibration backups and
        // forty zero bytes of totalisers.
        for (const auto& [name, bytes] :
             {std::pair{"backup_conf.bin", old.structures[sim::BoardModel::kConfig]},
              std::pair{"backup_cal.bin", old.structures[sim::BoardModel::kCal]},
              std::pair{"Backup_Totalisers.bin", QByteArray(40, '\0')},
              std::pair{"site.jpg", QByteArray("JPEG")}}) {
            // site.jpg is written outside the site folder, so finding it inside afterwards shows
            // that restore copied it there.
            QFile f(QString(name) == "site.jpg" ? path(name) : siteDir + '/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        // --yes answers the restore's questions, so the run needs no input.
        const ToolRun r = q7ctl(QStringList{"restore", "--port", newBoard.devicePath(), "--hw-revision", "r2",
                                            "--image", path("site.jpg"), "--yes"} +
                                site("AB3"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err.right(2000)));
        QCOMPARE(fileBytes(siteDir + "/site.jpg"), QByteArray("JPEG"));
        // The message counts the images copied; exactly one is expected here.
        QVERIFY(r.err.contains("A total of 1 images were copied to the data folder"));
        newBoard.stop();
    }
};

QTEST_GUILESS_MAIN(TestRestoreCommands)
#include "TestRestoreCommands.moc"
