/*
 * Drives a Workbench with a scripted operator, a clock that moves only when the test sets it, and
 * a temporary roaming folder, then reads the per-site session log byte for byte. Lines logged
 * before a site is chosen wait in memory and go to the file once selectSite gives the workbench a
 * site folder. After that, each workflow, dialog, progress step, link fault, status and file write
 * adds a stamped CRLF line. init rebuilds the folder, the folder service and the script, and
 * resets the clock, before every test. makeBench may be called only after init has set m_dir and
 * m_folders.
 */
#include "platform/AppFolders.h"
#include "platform/Clock.h"
#include "platform/ManualVolumeWatch.h"
#include "link/Ports.h"
#include "link/Q7Port.h"
#include "tests/support/ScriptedOperator.h"
#include "workbench/SessionLog.h"
#include "workbench/SiteSelection.h"
#include "platform/WholeFile.h"
#include "workbench/Workbench.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The wall clock stands still unless the test moves it, so every stamp is known.
class StillClock : public FastClock
{
public:
    // Returns the stored time unchanged, so every line written between two moves of at carries the
    // same stamp.
    QDateTime currentDateTime() const override { return at; }
    QDateTime at = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 11));
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestSessionLog : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedOperator m_op;
    StillClock m_clock;
    SerialPorts m_ports{{}, SerialPorts::System::Excluded};
    ManualVolumeWatch m_volumes;
    std::unique_ptr<AppFolders> m_folders;

    std::unique_ptr<Workbench> makeBench()
    {
        // The settings path points into the temporary folder, so no settings outside the test are
        // read or written.
        return std::make_unique<Workbench>(WorkbenchServices{m_op, m_clock, m_ports, m_volumes, *m_folders,
                                                             m_dir->filePath("Q7UpgradeUtility.ini")});
    }
    // Where the tests expect AppFolders to put site data for the roaming folder given in init;
    // site folders are made under it.
    QString dataRoot() const { return m_dir->filePath("roaming/Q7UpgradeUtility/Data/"); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir().mkpath(m_dir->filePath("roaming")));
        m_folders = std::make_unique<AppFolders>(m_dir->filePath("roaming"));
        // A fresh script for each test, so no answer left over from an earlier test can be used up
        // here.
        m_op = ScriptedOperator();
        m_clock.at = QDateTime(QDate(2024, 3, 5), QTime(9, 7, 11));
    }

    // A short session: what happens before the site is known waits for it, then everything the
    // technician saw and answered, the link's faults and the files written arrive as lines.
    void scriptedSession()
    {
        // The site folder already exists before selection, which is why the overwrite question and
        // its Yes appear in the expected log.
        QVERIFY(QDir().mkpath(dataRoot() + "site_7"));
        auto bench = makeBench();
        bench->setOperatorName("Jo Bloggs");
        Q7Port link(m_clock);
        bench->connectLinkEvents(link);
        const QString logPath = dataRoot() + "site_7/" + SessionLog::kFileName;

        bench->sessionLog().workflowStarted("Backup");
        // The licence text is filtered into the folder name site_7 and upper-cased into the
        // licence; the Yes answers the overwrite question.
        m_op.answerLicense(QStringLiteral("site.7")).answer(Operator::Answer::Yes);
        QVERIFY(selectSite(*bench));
        // The file appears at selection, holding the lines that were waiting until then.
        QVERIFY(QFile::exists(logPath));

        // Moves the clock two seconds, so every line from here on is stamped :13 while the lines
        // written before keep :11.
        m_clock.at = m_clock.at.addSecs(2);
        {
            auto progress = bench->op().createProgress();
            // Three calls give two Step lines. A repeated step text with only a new percent adds
            // nothing, and only a new text adds a line.
            progress->setProgress("Backup", "Reading configuration", 10);
            progress->setProgress("Backup", "Reading configuration", 60);
            progress->setProgress("Backup", "Reading calibration", 80);
        }
        // The link's debug event becomes a Link fault line in the log and also the first status
        // text the operator saw.
        link.onPortDebugEvent()(link, QStringLiteral("file:Q7Port line: 412"));
        bench->op().setStatus(QStringLiteral("Board found"));

        // The bytes of a configuration record would hold the access codes; only the digest of
        // the file may reach the log.
        QByteArray record(332, '\0');
        record[106] = char(0x67);
        record[107] = char(0x12);
        QVERIFY(writeWholeFile(bench->siteDataDir + "CONFIG.BIN", record).ok);
        // Writing the same bytes again adds no second File written line, and the write into a
        // missing folder adds none either.
        QVERIFY(writeWholeFile(bench->siteDataDir + "CONFIG.BIN", record).ok); // the same again
        QVERIFY(!writeWholeFile(bench->siteDataDir + "missing/CONFIG.BIN", record).ok);
        QCOMPARE(bench->op().message("Backup completed."), Operator::Answer::Ok);
        bench->sessionLog().workflowEnded(true);

        // The log names a file by its path under the data root, its size and the SHA-256 of its
        // bytes, never by the bytes themselves.
        const QByteArray digest = QCryptographicHash::hash(record, QCryptographicHash::Sha256).toHex();
        const QByteArray expected =
            "2024-03-05 09:07:11  Program started\r\n"
            "2024-03-05 09:07:11  Operator: \"Jo Bloggs\"\r\n"
            "2024-03-05 09:07:11  Backup started\r\n"
            "2024-03-05 09:07:11  Site licence -> \"site.7\"\r\n"
            "2024-03-05 09:07:11  Message \"Warning\": Directory exists, files will be "
            "over written. / Are you sure you want to continue? -> Yes\r\n"
            "2024-03-05 09:07:11  Site selected: SITE_7\r\n"
            "2024-03-05 09:07:13  Step: Backup - Reading configuration\r\n"
            "2024-03-05 09:07:13  Step: Backup - Reading calibration\r\n"
            "2024-03-05 09:07:13  Link fault: file:Q7Port line: 412\r\n"
            "2024-03-05 09:07:13  Status: Board found\r\n"
            "2024-03-05 09:07:13  File written: site_7/CONFIG.BIN, 332 bytes, SHA-256 " +
            digest +
            "\r\n"
            "2024-03-05 09:07:13  Message: Backup completed. -> OK\r\n"
            "2024-03-05 09:07:13  Backup succeeded\r\n";
        const QByteArray log = readAll(logPath);
        QCOMPARE(log, expected);
        // Every line break must be CRLF: no bare LF counts.
        QCOMPARE(log.count('\n'), log.count("\r\n"));
        QVERIFY(!log.contains("4711"));
        // Nothing is left waiting once the workflow has ended.
        QCOMPARE(bench->sessionLog().pendingLines(), 0);
        // The link fault reached the status line once, as before.
        QCOMPARE(m_op.statusTexts(), QStringList({"file:Q7Port line: 412", "Board found"}));
    }

    // A later run at the same site adds to the log; the earlier lines stay as they were.
    void laterRunAppends()
    {
        const QString logPath = dataRoot() + "site_7/" + SessionLog::kFileName;
        QVERIFY(QDir().mkpath(dataRoot() + "site_7"));
        // A line from an earlier run, with its own CRLF, which must stay first in the file.
        const QByteArray earlier = "2024-03-04 17:00:00  Restore failed\r\n";
        QVERIFY(writeWholeFile(logPath, earlier).ok);

        auto bench = makeBench();
        m_op.answerLicense(QStringLiteral("site_7")).answer(Operator::Answer::Yes);
        QVERIFY(selectSite(*bench));
        // Both calls come after selection, so they are written with the current stamp rather than
        // held back.
        bench->sessionLog().workflowStarted("Restore");
        bench->sessionLog().workflowEnded(false);
        // A routine line waits a moment for company, then reaches the file on its own.
        bench->op().setStatus("No board");
        // The routine status line is pending right after setStatus; QTRY_COMPARE keeps the event
        // loop running until its timeout while the delayed write happens.
        QCOMPARE(bench->sessionLog().pendingLines(), 1);
        QTRY_COMPARE(bench->sessionLog().pendingLines(), 0);

        // Splitting on LF leaves each line ending in its CR and an empty last element after the
        // final CRLF, which is why the tail starts at size - 4.
        const QList<QByteArray> lines = readAll(logPath).split('\n');
        QVERIFY(lines.size() > 4);
        QCOMPARE(lines.first() + '\n', earlier);
        QCOMPARE(lines.at(lines.size() - 4), QByteArray("2024-03-05 09:07:11  Restore started\r"));
        QCOMPARE(lines.at(lines.size() - 3), QByteArray("2024-03-05 09:07:11  Restore failed\r"));
        QCOMPARE(lines.at(lines.size() - 2), QByteArray("2024-03-05 09:07:11  Status: No board\r"));
        QCOMPARE(lines.last(), QByteArray());
    }

    // Without a site nothing is written anywhere; the lines wait in memory.
    void noSiteNoFile()
    {
        auto bench = makeBench();
        // No licence answer stands for a cancelled dialog, so no site is chosen.
        m_op.answerLicense(std::nullopt);
        QVERIFY(!selectSite(*bench));
        bench->op().setStatus("No board");
        // The program start and the status line at least are held in memory; the bound is a floor,
        // so other early lines do not break the test.
        QVERIFY(bench->sessionLog().pendingLines() >= 2);
        // Hidden entries are listed too, so not even a hidden file may appear under the data root
        // before a site exists.
        QCOMPARE(QDir(dataRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(TestSessionLog)
#include "TestSessionLog.moc"
