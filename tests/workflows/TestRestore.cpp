// The restore into a replacement board on the simulated board: what the board ends up holding,
// what the technician is told, and how each kind of failure ends.
#include "workbench/BackupDigests.h"
#include "records/CalRecord.h"
#include "records/ConfigRecord.h"
#include "records/Q7Data.h"
#include "workflows/Restore.h"
#include "workflows/RestoreRecord.h"
#include "records/SiteFiles.h"
#include "tests/support/ReplacementBench.h"

#include <QtTest>

namespace {

// kReady opens every attempt, so failures counts how often it was shown to learn how many attempts
// the workflow made.
const QString kReady = "Power up Q7 and check USB comms cable is securely connected.\nPress OK to continue.";
const QString kSucceeded = "CC information updated in Replacement Q7 board successfully";
const QString kFailed = "Failed to update CC information in Replacement Q7 board";
const QString kComments = "Would you like to add some comments to the report?";
// This prompt and kNoImages come from the photograph step; answerOneAttempt declines it, so no
// images are copied.
const QString kImages = "To Add Photos to the Data Folder.\nPlease first connect camera or insert media card "
                        "containing images.\nOnce media is inserted press OK to continue";
const QString kNoImages = "A total of 0 images were copied to the data folder";

// Three fields hold distinct values, so totals taken from the wrong source or shifted between
// fields fail the comparison with backupTotals().values().
Q7Data::Totalisers backupTotals()
{
    Q7Data::Totalisers t;
    t.ForwardTotal = 1234.5f;
    t.ReverseTotal = 2.25f;
    t.NettYTDTotal = 99.0f;
    return t;
}

// Copies the serialised totals into a QByteArray for writeSiteFile; the length comes from the
// container toBytes returns.
QByteArray bytesOf(const Q7Data::Totalisers& t)
{
    const auto b = t.toBytes();
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

// The existing board's backups in the site folder, as the backup leaves them.
void writeBackups(ReplacementBench& w)
{
    // The backups are taken from the existing-board model, not from the simulated replacement, so
    // the tests can tell whether the restore carried the old board's data across.
    const sim::BoardModel old = sim::BoardModel::existing();
    // The site is selected before any backup is written, because the files are written into that
    // site's folder.
    w.selectSite();
    QVERIFY(w.writeSiteFile("backup_conf.bin", old.structures[sim::BoardModel::kConfig]));
    QVERIFY(w.writeSiteFile("backup_cal.bin", old.structures[sim::BoardModel::kCal]));
    QVERIFY(w.writeSiteFile("backup_BasicCal.bin", old.structures[sim::BoardModel::kBasicCal]));
    QVERIFY(w.writeSiteFile("Backup_Totalisers.bin", bytesOf(backupTotals())));
}

// One successful attempt's answers: OK, the revision, the report's SFO and comments, no photographs.
void answerOneAttempt(ScriptedOperator& op)
{
    // The answers are consumed in prompt order: OK to the ready message, the revision, the SFO, No
    // to comments, then No to photographs. scriptDone later checks that every one was used.
    op.answer(Operator::Answer::Ok)
        .answerText("r1.5")
        .answerSfo("SFO-2")
        .answer(Operator::Answer::No) // no comments
        .answer(Operator::Answer::No);
}

// Sums the board's counts for several command bytes, so a single comparison with zero shows that
// none of them was sent.
int count(const sim::BoardModel& m, std::initializer_list<int> commands)
{
    int n = 0;
    for (int c : commands)
        n += m.count(uint8_t(c));
    return n;
}

} // namespace

class TestRestore : public QObject
{
    Q_OBJECT
private slots:
    // Happy path: configuration merged from the old backup and the replacement, calibration taken
    // from the backup, basic calibration left as the replacement had it, and totals sent exactly
    // once.
    void replacementBoardGetsTheExistingBoardsData()
    {
        ReplacementBench w;
        writeBackups(w);
        // This snapshot is taken before the restore, so it is the reference for what the
        // replacement held: its basic calibration and the settings restoredConfig keeps.
        const sim::BoardModel fresh = w.board().model();
        answerOneAttempt(w.op());

        // sendCcData must return true, and the messages must appear in exactly this order, with
        // nothing extra.
        QVERIFY(sendCcData(w.workbench()));
        QVERIFY(w.op().scriptDone());
        QCOMPARE(w.op().texts(ScriptedOperator::Kind::Message),
                 (QStringList{kReady, kComments, kImages, kNoImages, kSucceeded}));

        const sim::BoardModel now = w.board().model();
        const sim::BoardModel old = sim::BoardModel::existing();
        // restoredConfig computes the expected configuration from the old and fresh records, so
        // the test does not list each kept field.
        QCOMPARE(now.structures[sim::BoardModel::kConfig], restoredConfig(old, fresh));
        QCOMPARE(now.structures[sim::BoardModel::kCal], old.structures[sim::BoardModel::kCal]);
        QCOMPARE(now.structures[sim::BoardModel::kBasicCal], fresh.structures[sim::BoardModel::kBasicCal]);
        QCOMPARE(now.totalsUpdates.size(), 1);
        QCOMPARE(now.totals, backupTotals().values());
        // Each structure write must target configuration or calibration, so basic calibration is
        // never written, and each uses access level 3 and state 0.
        for (const auto& write : now.structureWrites) {
            QVERIFY(write.id == sim::BoardModel::kConfig || write.id == sim::BoardModel::kCal);
            QCOMPARE(write.accessLevel, 3);
            QCOMPARE(write.state, 0);
        }
        // Exact per-command counts fix how often each command was sent in this single successful
        // attempt.
        QCOMPARE(now.count(0x43), 2);
        QCOMPARE(now.count(0x62), 1);
        QCOMPARE(now.count(0x63), 1);

        // The replacement board's own records as they were before anything was written.
        QCOMPARE(w.siteFile("conf.bin"), fresh.structures[sim::BoardModel::kConfig]);
        // The replacement's own records are saved to the site folder with the same values as the
        // fresh snapshot.
        QCOMPARE(w.siteFile("cal.bin"), fresh.structures[sim::BoardModel::kCal]);
        QCOMPARE(w.siteFile("BasicCal.bin"), fresh.structures[sim::BoardModel::kBasicCal]);

        // All three steps must be marked and site data flagged as touched.
        const SiteState& s = w.workbench().siteState;
        QVERIFY(s.stepSet(SiteState::RESTORE_TOTALS) && s.stepSet(SiteState::RESTORE_CC) &&
                s.stepSet(SiteState::FINAL_REPORT));
        QVERIFY(s.siteDataTouched);
        // The typed revision r1.5 is stored upper-cased as R1.5 in slot 1, beside the SFO in the
        // same slot.
        QCOMPARE(w.workbench().hardwareRevision[1], "R1.5");
        QCOMPARE(w.workbench().sfoNumber[1], "SFO-2");
        // The site state's meter ID and coil current are the old board's, parsed from its
        // calibration record.
        QCOMPARE(s.meterId, CalRecord::fromBytes(old.structures[sim::BoardModel::kCal])->meterId());
        QCOMPARE(s.coilCurrent, CalRecord::fromBytes(old.structures[sim::BoardModel::kCal])->coilCurrent());

        // Only the verdict line is checked here; TestRestoreRecord covers the rest of the record.
        const QString record = QString::fromLocal8Bit(w.siteFile(SiteFiles::kRestoreRecord));
        QVERIFY(record.endsWith("\r\nRead-back: identical\r\n"));
    }

    // The simulated board stores one calibration byte differently from what it was sent, so the
    // read-back differs in one field, yet the restore still returns true and ends with the success
    // message.
    void aValueStoredOtherwiseIsNamedAndTheRestoreStillSucceeds()
    {
        ReplacementBench w;
        writeBackups(w);
        auto faults = w.board().faults();
        faults.alterStoredStructure = sim::BoardModel::kCal;
        faults.alterStoredOffset = 14; // "Coil Current"
        w.board().setFaults(faults);
        answerOneAttempt(w.op());

        QVERIFY(sendCcData(w.workbench()));
        const QStringList messages = w.op().texts(ScriptedOperator::Kind::Message);
        QCOMPARE(messages.last(), kSucceeded);
        // The message just before success names the differing field, and Pipe Diameter must be
        // absent, so only the altered field is named.
        const QString told = messages.value(messages.size() - 2);
        QVERIFY2(told.contains("Coil Current") && !told.contains("Pipe Diameter"), qPrintable(told));
        const QString record = QString::fromLocal8Bit(w.siteFile(SiteFiles::kRestoreRecord));
        QVERIFY2(record.endsWith("\r\nRead-back: differs: Coil Current\r\n"), qPrintable(record.right(200)));
    }

    // Each row gives a fault key, the number of attempts (counted by kReady), the ending of the
    // last message, and sendCcData's return value.
    void failures_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("lastMessage");
        QTest::addColumn<bool>("succeeds");
        QTest::addRow("configuration backup missing")
            << "no conf" << 1 << "backup_conf.bin not found" << false;
        QTest::addRow("calibration backup missing") << "no cal" << 1 << "backup_cal.bin not found" << false;
        // The configuration backup is rewritten as 928 bytes, a length the row expects the restore
        // to reject as invalid.
        QTest::addRow("configuration backup of 928 bytes")
            << "928" << 1 << "backup_conf.bin file is invalid" << false;
        QTest::addRow("calibration changed after the backup")
            << "digest" << 1 << "backup_cal.bin file is invalid" << false;
        QTest::addRow("board refuses the reboot") << "refuse 67" << 3 << kFailed << false;
        QTest::addRow("board stops answering the configuration write")
            << "ignore put" << 2 << kSucceeded << true;
        QTest::addRow("cancelled") << "cancel" << 1 << kReady << false;
    }
    void failures()
    {
        QFETCH(QString, fault);
        QFETCH(int, attempts);
        QFETCH(QString, lastMessage);
        QFETCH(bool, succeeds);
        ReplacementBench w;
        writeBackups(w);
        // The unaltered calibration backup is kept, so the ignore put row can compare the board's
        // calibration with it at the end.
        const QByteArray backupCal = w.siteFile("backup_cal.bin");
        if (fault == "no conf")
            QFile::remove(w.sitePath("backup_conf.bin"));
        if (fault == "no cal")
            QFile::remove(w.sitePath("backup_cal.bin"));
        if (fault == "928")
            QVERIFY(w.writeSiteFile("backup_conf.bin", QByteArray(928, '\x01')));
        // Digests are recorded for all three backups first and one calibration byte is changed
        // afterwards, so the stored digest no longer matches and the file is reported invalid.
        if (fault == "digest") {
            for (const char* name : {"backup_conf.bin", "backup_cal.bin", "Backup_Totalisers.bin"})
                QVERIFY(BackupDigests::update(w.workbench().siteDataDir, name));
            QByteArray changed = backupCal;
            // Byte 14 is raised by one; char arithmetic wraps, so any starting value changes.
            changed[14] = char(changed[14] + 1);
            QVERIFY(w.writeSiteFile("backup_cal.bin", changed));
        }
        // Faults are read, changed and set back, so only the field a row chooses differs from the
        // board's current faults.
        auto faults = w.board().faults();
        if (fault == "refuse 67")
            faults.refuse = {0x43};
        if (fault == "ignore put")
            faults.ignore = {0x14};
        w.board().setFaults(faults);

        if (fault == "cancel") {
            w.op().answer(Operator::Answer::Cancel);
        } else if (fault == "refuse 67") {
            // The scripted answers cover three attempts of OK plus a revision; the row expects the
            // workflow to give up after the third and show kFailed.
            for (int i = 0; i < 3; ++i)
                w.op().answer(Operator::Answer::Ok).answerText("R1");
        } else if (fault == "ignore put") {
            w.op().answer(Operator::Answer::Ok).answerText("R1");
            // The technician tries again once the board listens again.
            w.op().before([&w] { w.board().setFaults({}); });
            answerOneAttempt(w.op());
        } else {
            w.op().answer(Operator::Answer::Ok).answerText("R1");
        }

        // The return value must match the row, and every scripted answer must have been consumed,
        // none left over.
        QCOMPARE(sendCcData(w.workbench()), succeeds);
        QVERIFY(w.op().scriptDone());
        const QStringList messages = w.op().texts(ScriptedOperator::Kind::Message);
        QCOMPARE(messages.count(kReady), attempts);
        QVERIFY2(messages.last().endsWith(lastMessage), qPrintable(messages.last()));
        const sim::BoardModel now = w.board().model();
        // Rows that fail on their only attempt must stop before any of these commands reach the
        // board and must not show the failure message of a failed update.
        if (attempts == 1 && !succeeds) {
            // Refused before anything was read from or written to the board.
            QCOMPARE(count(now, {0x04, 0x06, 0x08, 0x13, 0x14, 0x41, 0x43, 0x4B}), 0);
            QVERIFY(!messages.contains(kFailed));
        }
        if (fault == "refuse 67") {
            QVERIFY(w.op().statusTexts().contains("Reboot Command FAILED"));
            // No minute of waiting after a refused reboot, in any of the three attempts.
            QVERIFY(w.clock().skippedMs() < 60000);
            QCOMPARE(now.structureWrites.size(), 0);
        }
        if (fault == "ignore put") {
            // The second attempt read the board's records again before merging.
            QCOMPARE(now.count(0x04), 2);
            // After a failed first attempt and a successful retry, the board's calibration equals
            // the unaltered backup.
            QCOMPARE(now.structures[sim::BoardModel::kCal], backupCal);
        }
    }
};

QTEST_GUILESS_MAIN(TestRestore)
#include "TestRestore.moc"
