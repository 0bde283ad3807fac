/*
 * Drives collectSdLogFiles and sendSdLogFiles, plus the three menu flows, on a FilesBench where a
 * card is a folder reported through b->volumes() while a transfer waits. Each test scripts the
 * technician's answers first: an OK to the insert prompt carries an action that runs inside the
 * wait, moving the fast clock and inserting or removing cards, and Cancel answers end the attempts
 * that follow a failure. The checks then read the message sequence, which shows how many attempts
 * ran and how each ended, the files in the site or card folder, and the site step set on success.
 */
#include "workbench/BackupDigests.h"
#include "tests/support/CardImage.h"
#include "tests/files/FilesBench.h"
#include "flows/FileFlows.h"
#include "files/SdCardTransfer.h"
#include "platform/WholeFile.h"

#include <QFileInfo>
#include <QtTest>

namespace {

// Compared verbatim: a collection shows kPowerDown at every attempt, while sending shows
// kRemoveTray only once before its attempts.
const QString kPowerDown = "Please power down the Existing Q7 board.\nRemove SD Card from tray.\nOnce "
                           "completed press OK to continue.";
const QString kRemoveTray =
    "Remove SD Card from tray of Replacement board.\nOnce completed press OK to continue.";
const QString kInsert = "Press OK button and immediately insert SD Card into PC";
const QString kBackInExisting = "Remove SD Card from PC and insert back into Existing Q7 board.";
const QString kBackInUpgrade = "Remove SD Card from PC and insert back into Upgrade board.";
const QString kNotDetected = "Failed to detect SDCARD";
const QString kCopyFailed = "Failed to read/copy files";

QString collected(int n)
{
    return QString("Copied a total of %1 data files from the SD Card.").arg(n);
}

} // namespace

class TestSdCardTransfer : public QObject
{
    Q_OBJECT

private:
    // Fresh for each test; menuActionsNeedASite also replaces it once per action.
    std::unique_ptr<FilesBench> b;

    // Answers the next OK/Cancel box with OK and runs action once the wait has begun.
    void insertOnOk(std::int64_t atMs, std::function<void()> action)
    {
        // before() runs its hook ahead of the OK answer, and the hook only posts the action
        // through duringWait, so the action runs once the transfer spins the event loop in its
        // wait, not while the prompt is answered.
        b->op().before([this, atMs, action] { b->duringWait(atMs, action); }).answer(Operator::Answer::Ok);
    }
    // A fresh insertion: a card left in from an earlier attempt is taken out first.
    void insertOnOk(const QString& card)
    {
        insertOnOk(0, [this, card] {
            // Removing first makes a card left in by an earlier attempt arrive again, so each of
            // several queued attempts sees a new arrival.
            b->volumes().remove(card);
            b->volumes().insert(card);
        });
    }
    QStringList messages() const { return b->op().texts(ScriptedOperator::Kind::Message); }
    // Nothing acts on a card while no transfer runs: it is not remembered, and no copy step
    // follows it, now or later.
    void verifyCardsIgnored()
    {
        // Counted first so that any prompt or progress raised by a stray copy step would show as
        // growth.
        const qsizetype shown = b->op().shown().size();
        b->volumes().insert(b->card("late", {"late.csv"}));
        // Well past the copy step's shortened delay.
        QTest::qWait(50);
        // late.csv would land in the site folder if the card had been remembered.
        QVERIFY(!QFile::exists(b->site() + "late.csv"));
        QCOMPARE(b->op().shown().size(), shown);
    }

private slots:
    void init() { b = std::make_unique<FilesBench>(); }
    void cleanup() { b.reset(); }

    void collectionTakesTheCsvFilesOfTheCardRoot()
    {
        // Only files at the card root with a .csv extension in any letter case count: .hidden.csv,
        // sub/d.csv, the folder named folder.csv and the other extensions are all left, giving 3.
        const QString card =
            b->card("E", {"b.csv", "A.CSV", "c.Csv", "notes.txt", "CONFIG.BIN", ".hidden.csv", "sub/d.csv"});
        QDir().mkdir(card + "/folder.csv");
        // An earlier c.Csv in the site folder is overwritten by the card's, as the read below
        // shows.
        FilesBench::write(b->site() + "c.Csv", "earlier copy");
        insertOnOk(card);

        QVERIFY(collectSdLogFiles(b->workbench()));

        QCOMPARE(FilesBench::files(b->site()), QStringList({"A.CSV", "b.csv", "c.Csv"}));
        QCOMPARE(FilesBench::read(b->site() + "c.Csv"), QByteArray("c.Csv"));
        QCOMPARE(messages(), QStringList({kPowerDown, kInsert, collected(3), kBackInExisting}));
        // The second thing shown, right after the power-down message, carries the transfer's
        // caption.
        QCOMPARE(b->op().shown().at(1).caption, QString("Transfering Data files to SD Card"));
        QVERIFY(b->workbench().siteState.stepSet(SiteState::BACKUP_DATAFILES));
        // Run after a successful transfer, showing that the finished transfer no longer acts on
        // cards.
        verifyCardsIgnored();
        // The copy step's window keeps the window's first position until a file is done, then
        // the files in alphabetical order without regard to letter case, a third of the bar each.
        const QList<ScriptedOperator::Shown> shown = b->op().shown(ScriptedOperator::Kind::Progress);
        // Entries from the first one titled with the file text onward belong to the copy step; the
        // entry just before it is where the window started.
        const auto firstFile = std::find_if(shown.begin(), shown.end(),
                                            [](const auto& s) { return s.text == "Tranferring Files"; });
        QVERIFY(firstFile != shown.begin() && firstFile != shown.end());
        QCOMPARE(std::prev(firstFile)->caption, QString("File Transfer"));
        QCOMPARE(std::prev(firstFile)->text, QString());
        QCOMPARE(std::prev(firstFile)->percent, 20);
        QList<int> bar;
        for (auto at = firstFile; at != shown.end(); ++at)
            bar << at->percent;
        // Three files share the bar: 1×100/3 gives 33, 2×100/3 gives 66 and 3×100/3 gives 100,
        // consistent with integer division.
        QCOMPARE(bar, QList<int>({33, 66, 100}));
    }

    void collectionWithoutTheBoardTakesTheCardsRecords_data()
    {
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("backups");
        // CONFIG.BIN and config.bin in the two rows both become backup_conf.bin, so record names
        // are matched without regard to letter case.
        QTest::addRow("both") << QStringList{"CONFIG.BIN", "calib.bin"}
                              << QStringList{"backup_cal.bin", "backup_conf.bin"};
        QTest::addRow("no calibration") << QStringList{"config.bin"} << QStringList{"backup_conf.bin"};
    }
    void collectionWithoutTheBoardTakesTheCardsRecords()
    {
        QFETCH(QStringList, records);
        QFETCH(QStringList, backups);
        const QString card = b->card("E", QStringList{"a.csv", "b.csv", "c.csv"} + records);
        insertOnOk(card);

        // FromCard makes this collection take the card's records as the site's backups, alongside
        // the csv logs.
        QVERIFY(collectSdLogFiles(b->workbench(), RecordBackups::FromCard));

        QStringList found;
        for (const QString& name : FilesBench::files(b->site()))
            if (name.endsWith(".bin"))
                found << name;
        // Only .bin names are kept from the site listing, which puts backup_cal before
        // backup_conf.
        QCOMPARE(found, backups);
        for (const QString& record : records) {
            const QString backup =
                record.startsWith("config", Qt::CaseInsensitive) ? "backup_conf.bin" : "backup_cal.bin";
            QCOMPARE(FilesBench::read(b->site() + backup), record.toUtf8());
            // Each backup also gets an entry in BackupDigests that agrees with the copied bytes.
            QCOMPARE(BackupDigests::matches(b->site(), backup), std::optional<bool>(true));
        }
        // The records are not counted: the total stays at the three csv logs.
        QVERIFY(messages().contains(collected(3)));
    }

    // Only the transfer told so takes the card's records: a later collection, with the board's
    // backups made meanwhile, leaves them, however the earlier one ended.
    void aLaterCollectionKeepsTheBoardsBackups_data()
    {
        QTest::addColumn<bool>("earlierCopied");
        QTest::addRow("after one that took the card's records") << true;
        QTest::addRow("after one that found no card") << false;
    }
    void aLaterCollectionKeepsTheBoardsBackups()
    {
        QFETCH(bool, earlierCopied);
        const QString card = b->card("E", {"a.csv", "CONFIG.BIN", "CALIB.BIN"});
        // Either a first collection that takes the card's records, or one whose three attempts are
        // all cancelled without a card.
        if (earlierCopied)
            insertOnOk(card);
        else
            b->op()
                .answer(Operator::Answer::Cancel)
                .answer(Operator::Answer::Cancel)
                .answer(Operator::Answer::Cancel);
        // The first collection's result must match how it was scripted, which confirms the case
        // the row sets up.
        QCOMPARE(collectSdLogFiles(b->workbench(), RecordBackups::FromCard), earlierCopied);
        // The board's backups, written between the two collections; the later default collection
        // must leave them even though the card still holds CONFIG.BIN and CALIB.BIN.
        FilesBench::write(b->site() + "backup_conf.bin", "from the board");
        FilesBench::write(b->site() + "backup_cal.bin", "from the board");
        insertOnOk(card);

        QVERIFY(collectSdLogFiles(b->workbench()));

        QCOMPARE(FilesBench::read(b->site() + "backup_conf.bin"), QByteArray("from the board"));
        QCOMPARE(FilesBench::read(b->site() + "backup_cal.bin"), QByteArray("from the board"));
    }

    void sendingWritesTheSiteCsvFilesOntoTheCard_data()
    {
        QTest::addColumn<QStringList>("siteFiles");
        QTest::addColumn<int>("count");
        // log2.CSV goes too, so the extension is matched without regard to letter case;
        // backup_conf.bin stays behind.
        QTest::addRow("two, one replacing the card's")
            << QStringList{"log1.csv", "log2.CSV", "backup_conf.bin"} << 2;
        // With no logs to send, the transfer still succeeds, sets its step and reports zero.
        QTest::addRow("none") << QStringList{"backup_conf.bin"} << 0;
    }
    void sendingWritesTheSiteCsvFilesOntoTheCard()
    {
        QFETCH(QStringList, siteFiles);
        QFETCH(int, count);
        for (const QString& name : siteFiles)
            FilesBench::write(b->site() + name, name.toUtf8());
        const QString card = b->card("F", {"old.txt"});
        // The card already holds a log1.csv, which the site's copy replaces.
        FilesBench::write(card + "/log1.csv", "the card's own");
        insertOnOk(card);

        QVERIFY(sendSdLogFiles(b->workbench()));

        QCOMPARE(messages(),
                 QStringList({kRemoveTray, kInsert,
                              QString("Copied a total of %1 data files to the SD Card.").arg(count),
                              kBackInUpgrade}));
        QCOMPARE(b->op().shown().at(1).caption, QString("Transfering Data files"));
        QVERIFY(b->workbench().siteState.stepSet(SiteState::RESTORE_DATAFILES));
        if (count) {
            QCOMPARE(FilesBench::read(card + "/log1.csv"), QByteArray("log1.csv"));
            QCOMPARE(FilesBench::read(card + "/log2.CSV"), QByteArray("log2.CSV"));
        }
        QVERIFY(!QFile::exists(card + "/backup_conf.bin"));
    }

    void twoDrivesInOneWaitAreBothCopied()
    {
        const QString e = b->card("E", {"e.csv"});
        const QString f = b->card("F", {"f1.csv", "f2.csv"});
        // Both cards are reported in one callback within one wait; each gets its own copy step and
        // count message, in insertion order.
        insertOnOk(0, [this, e, f] {
            b->volumes().insert(e);
            b->volumes().insert(f);
        });

        QVERIFY(collectSdLogFiles(b->workbench()));

        QCOMPARE(FilesBench::files(b->site()), QStringList({"e.csv", "f1.csv", "f2.csv"}));
        QCOMPARE(messages(), QStringList({kPowerDown, kInsert, collected(1), collected(2), kBackInExisting}));
    }

    void aCardRemovedDuringTheWaitIsForgotten()
    {
        const QString pulled = b->card("E", {"pulled.csv"});
        const QString kept = b->card("F", {"kept.csv"});
        // Insertion and removal happen in one callback, before the first copy step can run, so the
        // pulled card is dropped without a message.
        insertOnOk(0, [this, pulled, kept] {
            b->volumes().insert(pulled);
            b->volumes().remove(pulled);
            b->volumes().insert(kept);
        });

        QVERIFY(collectSdLogFiles(b->workbench()));

        QCOMPARE(FilesBench::files(b->site()), QStringList({"kept.csv"}));
        QCOMPARE(messages(), QStringList({kPowerDown, kInsert, collected(1), kBackInExisting}));
    }

    // The technician pulls the second card and puts it back while the first is being copied:
    // it is copied by a step after the running one, before the attempt ends.
    void aCardPutBackWhileAStepCopiesIsCopiedAfterIt()
    {
        const QString e = b->card("E", {"e1.csv", "e2.csv"});
        const QString f = b->card("F", {"f1.csv", "f2.csv", "f3.csv"});
        bool putBack = false;
        // Called after each whole file is written; on the first one ending in e1.csv, while card E
        // is still being copied, F is pulled and reported again, only once because of putBack.
        const int observer = addWholeFileObserver([&](const QString& path, const QByteArray&) {
            if (putBack || !path.endsWith("e1.csv"))
                return;
            putBack = true;
            b->volumes().remove(f);
            b->volumes().insert(f);
        });
        insertOnOk(0, [this, e, f] {
            b->volumes().insert(e);
            b->volumes().insert(f);
        });

        const bool ok = collectSdLogFiles(b->workbench());
        // Removed right after the call and before any check can return early, so it cannot act on
        // later writes.
        removeWholeFileObserver(observer);

        QVERIFY(putBack);
        QVERIFY(ok);
        QCOMPARE(FilesBench::files(b->site()),
                 QStringList({"e1.csv", "e2.csv", "f1.csv", "f2.csv", "f3.csv"}));
        // F is counted once, at 3, so being reported again neither dropped nor doubled it.
        QCOMPARE(messages(), QStringList({kPowerDown, kInsert, collected(2), collected(3), kBackInExisting}));
        // Reporting F again during copying leaves no pending step once the transfer ends.
        verifyCardsIgnored();
    }

    // The copy step begins about 3 s after the card is reported; it must begin before the 30 s
    // are up.
    void theCardMustBeReportedWellBeforeTheDeadline_data()
    {
        QTest::addColumn<int>("reportedAtMs");
        QTest::addColumn<bool>("taken");
        // With the real 3 s delay, a report at 20 s starts copying near 23 s, inside the 30 s; a
        // report at 29 s would start near 32 s, past the deadline.
        QTest::addRow("20 s") << 20000 << true;
        QTest::addRow("29 s") << 29000 << false;
    }
    void theCardMustBeReportedWellBeforeTheDeadline()
    {
        QFETCH(int, reportedAtMs);
        QFETCH(bool, taken);
        // Keeps the 3 s on the clock: the bench's arrival handler moves the clock only when the
        // delay is shorter.
        b->realCopyDelay();
        const QString card = b->card("E", {"a.csv"});
        insertOnOk(reportedAtMs, [this, card] { b->volumes().insert(card); });
        // The late case fails its first attempt as not detected, and two Cancels end the rest.
        if (!taken)
            b->op().answer(Operator::Answer::Cancel).answer(Operator::Answer::Cancel);

        QCOMPARE(collectSdLogFiles(b->workbench()), taken);

        QCOMPARE(QFile::exists(b->site() + "a.csv"), taken);
        QCOMPARE(messages().contains(kNotDetected), !taken);
        // scriptDone confirms every scripted answer, the Cancels included, was used.
        QVERIFY(b->op().scriptDone());
    }

    void aCardThatCannotBeReadIsWaitedForAMinute_data()
    {
        QTest::addColumn<bool>("secondCard");
        QTest::addRow("nothing else") << false;
        QTest::addRow("a readable card within the minute") << true;
    }
    void aCardThatCannotBeReadIsWaitedForAMinute()
    {
        QFETCH(bool, secondCard);
        // A path that is never created, reported as a card that cannot be read.
        const QString gone = b->path("cards/not-mounted");
        const QString card = b->card("F", {"a.csv"});
        insertOnOk(0, [this, gone, card, secondCard] {
            b->volumes().insert(gone);
            // Well after the copy step found nothing to read.
            QTimer::singleShot(300, [this, card, secondCard] {
                // 50 s is past the 30 s deadline yet inside a minute, so the readable card is
                // still taken; 61 s passes the minute, and the attempt fails as not detected.
                b->clock().advance(secondCard ? 50000 : 61000);
                if (secondCard)
                    b->volumes().insert(card);
            });
        });
        if (!secondCard)
            b->op().answer(Operator::Answer::Cancel).answer(Operator::Answer::Cancel);

        QCOMPARE(collectSdLogFiles(b->workbench()), secondCard);

        QStringList expected{kPowerDown, kInsert, collected(1), kBackInExisting};
        if (!secondCard)
            expected =
                QStringList{kPowerDown, kInsert, kNotDetected, kPowerDown, kInsert, kPowerDown, kInsert};
        QCOMPARE(messages(), expected);
    }

    // A log that cannot be read fails the attempt at once: the card was there, so it is no
    // "not detected", and nothing is counted as copied. The next attempt asks again.
    void aSourceThatCannotBeReadFailsTheAttempt()
    {
        const QString card = b->card("E", {"a.csv", "c.csv"});
        // Reading the process's own memory file from its start fails with an I/O error.
        QVERIFY(QFile::link("/proc/self/mem", card + "/b.csv"));
        // The earlier site copy of b.csv must survive the failed read untouched.
        FilesBench::write(b->site() + "b.csv", "copied on an earlier day");
        insertOnOk(card);
        // Two Cancels end the attempts after the failed one.
        b->op().answer(Operator::Answer::Cancel).answer(Operator::Answer::Cancel);

        QVERIFY(!collectSdLogFiles(b->workbench()));

        // a.csv, which comes before the failing b.csv, was copied and c.csv after it was not, so
        // copying stops at the first unreadable file.
        QCOMPARE(FilesBench::files(b->site()), QStringList({"a.csv", "b.csv"}));
        QCOMPARE(FilesBench::read(b->site() + "b.csv"), QByteArray("copied on an earlier day"));
        QCOMPARE(messages(),
                 QStringList({kPowerDown, kInsert, kCopyFailed, kPowerDown, kInsert, kPowerDown, kInsert}));
        QVERIFY(!b->workbench().siteState.stepSet(SiteState::BACKUP_DATAFILES));
    }

    // A replacement card that cannot take the logs fails each attempt at its first file that
    // does not fit, at once, and keeps what it held: no partial file, no count, no success.
    void aCardThatCannotTakeTheLogsFailsEachAttempt_data()
    {
        QTest::addColumn<bool>("fullImage");
        QTest::addRow("full card") << true;
        QTest::addRow("read-only card") << false;
    }
    void aCardThatCannotTakeTheLogsFailsEachAttempt()
    {
        QFETCH(bool, fullImage);
        // Held by the card beforehand and checked unchanged at the end.
        const QByteArray earlier(3000, 'e');
        FilesBench::write(b->site() + "log1.csv", QByteArray(1000, '1'));
        // With the image, log2 is the log that does not fit, and log3 after it is never written.
        FilesBench::write(b->site() + "log2.csv", QByteArray(100000, '2'));
        FilesBench::write(b->site() + "log3.csv", QByteArray(10, '3'));
        std::unique_ptr<CardImage> image;
        std::unique_ptr<ReadOnlyFolder> locked;
        QString card;
        QStringList expected{"EARLIER.CSV"};
        if (fullImage) {
            // Room for the first log, not for the second.
            image = std::make_unique<CardImage>(b->path("image"), CardImage::Kind::Fat, 64);
            // If a card image cannot be mounted here, the row is skipped.
            if (!image->mounted())
                QSKIP(qPrintable(image->skipReason()));
            card = image->point();
            FilesBench::write(card + "/EARLIER.CSV", earlier);
            expected << "log1.csv";
        } else {
            card = b->card("F");
            FilesBench::write(card + "/EARLIER.CSV", earlier);
            // locked lives until the test ends, so the card stays unwritable through all three
            // attempts.
            locked = std::make_unique<ReadOnlyFolder>(card);
            if (!locked->ok())
                QSKIP("the card folder could not be made read-only here");
        }
        // One OK per attempt; each re-inserts the card so that every attempt sees it arrive.
        for (int attempt = 0; attempt < 3; ++attempt)
            insertOnOk(card);

        QVERIFY(!sendSdLogFiles(b->workbench()));

        // Sending shows kRemoveTray once; each attempt then prompts for insertion and fails to
        // copy.
        QCOMPARE(messages(), QStringList({kRemoveTray, kInsert, kCopyFailed, kInsert, kCopyFailed, kInsert,
                                          kCopyFailed}));
        QVERIFY(!b->workbench().siteState.stepSet(SiteState::RESTORE_DATAFILES));
        // Copying stopped at the log that did not fit: the small one after it is not there.
        QCOMPARE(FilesBench::files(card), expected);
        QCOMPARE(FilesBench::read(card + "/EARLIER.CSV"), earlier);
        if (fullImage)
            QCOMPARE(FilesBench::read(card + "/log1.csv"), QByteArray(1000, '1'));
    }

    void cancelEndsEachAttempt_data()
    {
        QTest::addColumn<bool>("sending");
        QTest::addColumn<QStringList>("expected");
        // Collection repeats the power-down message at each attempt; sending shows the tray
        // message only once.
        QTest::addRow("collection") << false << QStringList{kPowerDown, kInsert,    kPowerDown,
                                                            kInsert,    kPowerDown, kInsert};
        QTest::addRow("sending") << true << QStringList{kRemoveTray, kInsert, kInsert, kInsert};
    }
    void cancelEndsEachAttempt()
    {
        QFETCH(bool, sending);
        QFETCH(QStringList, expected);
        // Three Cancels, one for each attempt's insert prompt.
        for (int i = 0; i < 3; ++i)
            b->op().answer(Operator::Answer::Cancel);

        QVERIFY(!(sending ? sendSdLogFiles(b->workbench()) : collectSdLogFiles(b->workbench())));

        QCOMPARE(messages(), expected);
        verifyCardsIgnored();
        QVERIFY(!b->workbench().siteState.stepSet(sending ? SiteState::RESTORE_DATAFILES
                                                          : SiteState::BACKUP_DATAFILES));
    }

    void noCardWithinTheWaitFailsTheAttempt()
    {
        // The wait's clock moves 31 s forward with nothing inserted, just past the 30 s deadline.
        b->op().before([this] { b->duringWait(31000, [] {}); }).answer(Operator::Answer::Ok);
        b->op().answer(Operator::Answer::Cancel).answer(Operator::Answer::Cancel);

        QVERIFY(!collectSdLogFiles(b->workbench()));

        QCOMPARE(messages(),
                 QStringList({kPowerDown, kInsert, kNotDetected, kPowerDown, kInsert, kPowerDown, kInsert}));
        // While it looks for a card, the wait shows a progress window with this text.
        QVERIFY(b->op().texts(ScriptedOperator::Kind::Progress).contains("Waiting to detect SDCard"));
    }

    void cardsOutsideATransferAreIgnored() { verifyCardsIgnored(); }

    // The menu's actions select the site first and stop quietly when there is none.
    void menuActionsNeedASite_data()
    {
        QTest::addColumn<bool>("folderBlocked");
        QTest::addColumn<QStringList>("errors");
        QTest::addRow("licence cancelled") << false << QStringList{};
        QTest::addRow("folder cannot be made") << true << QStringList{"Cannot create data directory."};
    }
    void menuActionsNeedASite()
    {
        QFETCH(bool, folderBlocked);
        QFETCH(QStringList, errors);
        using Action = void (*)(Workbench&);
        // The three flows run in turn, each on a fresh bench that replaces b; cleanup resets the
        // last one.
        for (Action action : {Action(Flows::collectLogFiles), Action(Flows::sendLogFiles),
                              Action(Flows::addImagesToFolder)}) {
            b = std::make_unique<FilesBench>();
            // Clearing the licence makes the action ask for a site instead of using SITE1.
            b->workbench().siteLicense.clear();
            if (folderBlocked) {
                // A plain file named BLOCKED sits where the site folder would be made, so creating
                // the folder fails.
                FilesBench::write(b->workbench().dataFolderRoot + "BLOCKED",
                                  "a file where the folder would be");
                b->op().answerLicense("BLOCKED");
            } else {
                // nullopt answers the licence prompt as cancelled: no error and no messages.
                b->op().answerLicense(std::nullopt);
            }
            action(b->workbench());
            QCOMPARE(b->op().texts(ScriptedOperator::Kind::Error), errors);
            QCOMPARE(messages(), QStringList());
            // Neither case leaves a licence selected.
            QVERIFY(b->workbench().siteLicense.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestSdCardTransfer)
#include "TestSdCardTransfer.moc"
