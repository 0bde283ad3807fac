// The block protocol that streams a file from the board, against a board played by the test.
#include "tests/link/BoardLink.h"
#include "tests/support/TimeWarp.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
using Frame = ScriptedBoard::Frame;

// Serves blocks in answer to the program's acknowledgements: each acknowledgement that asks
// for more (0x8B, 0x90, 0x92, 0x94, 0x96) gets the next entry of the script.
struct FileBoard
{
    // One script entry: the block type sent, its data, whether its first sending is damaged, and
    // how many copies go out at once.
    struct Block
    {
        std::uint8_t type;
        QByteArray data;
        // When set, the first request for this entry gets a damaged copy and the entry stays
        // current, so only a later request gets the good one.
        bool corruptOnce = false;
        int burst = 1; // blocks of this entry sent in a row (windowed mode)
    };
    FileBoard(BoardLink& l, QList<Block> b) : link(l), blocks(std::move(b)) {}

    BoardLink& link;
    QList<Block> blocks;
    // Index of the next entry to serve; it advances only after a good sending, so afterBlock
    // already sees it pointing past the block just written.
    int next = 0;
    // Called after each good sending, once next has moved on; tests use it to act at a chosen
    // point of the transfer.
    std::function<void()> afterBlock;

    // Installs the handler that plays the board: only Kalder frames from the program are answered,
    // the start request gets an empty reply echoing its first payload byte, and every other frame
    // except the stop (0x8E) draws the next script entry. Once the script runs out the board falls
    // silent.
    void serve()
    {
        link.board.answer([this](const Frame& f) {
            if (!f.kalder)
                return;
            if (f.type == 0x80) { // the request that starts the transfer
                link.board.write(wire::kalderReply(static_cast<std::uint8_t>(f.payload[0]), QByteArray()));
                return;
            }
            // The stop and an exhausted script both leave the program unanswered, which the abort
            // and silence tests rely on.
            if (f.type == 0x8E || next >= blocks.size())
                return;
            Block& b = blocks[next];
            if (b.corruptOnce) {
                b.corruptOnce = false;
                QByteArray bad = wire::kalder(b.type, b.data);
                // Flipping one bit near the end of the frame makes the program reject it; next is
                // left unchanged, so the same entry is served again at the next request.
                bad[bad.size() - 4] = static_cast<char>(bad[bad.size() - 4] ^ 0x01);
                link.board.write(bad);
                return;
            }
            // With a burst above 1, identical copies go out back to back before the program
            // acknowledges any of them.
            for (int i = 0; i < b.burst; ++i)
                link.board.write(wire::kalder(b.type, b.data));
            ++next;
            if (afterBlock)
                afterBlock();
        });
    }
};

// Yields a marker text when the file can't be opened, so a missing file never compares equal to an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// A failed open records a test failure but only returns from this helper, not from the calling
// test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestQ7PortTransfer : public QObject
{
    Q_OBJECT
private:
    // One temporary directory for the whole test object; each test uses its own file names inside
    // it.
    QTemporaryDir m_dir;
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private slots:
    void plainTransfer()
    {
        BoardLink link;
        QVERIFY(link.open());
        // Four entries: a first block, two continuation blocks (one of them two DLE bytes that
        // must reach the file unchanged) and the end block, 6 + 2 + 5 = 13 bytes in all.
        FileBoard board{link,
                        {{0x87, "first-"}, {0x8F, QByteArray("\x10\x10", 2)}, {0x8F, "-last"}, {0x97, {}}}};
        board.serve();
        QList<QList<int>> progress;
        link.port.setOnDownLoadEvent([&](Q7Port&, int size, int done, int temp) {
            progress << QList<int>{size, done, temp};
        });
        QVERIFY(link.port.getLogFile("LOG1.CSV", path("plain.csv"), false));
        QCOMPARE(readFile(path("plain.csv")), QByteArray("first-\x10\x10-last", 13));
        // Each of the four script entries was drawn out by one 0x8B acknowledgement.
        QCOMPARE(link.ackTypes(), (QList<int>{0x8B, 0x8B, 0x8B, 0x8B}));
        // The request payload is a leading byte, the name and a terminating zero byte: 1 + 8 + 1 =
        // 10 bytes.
        QCOMPARE(link.kalderFrames().first().payload, QByteArray("\x02LOG1.CSV", 10));
        // The first acknowledgement, byte for byte, and the progress raised for it.
        QVERIFY(link.board.rawReceived().contains(wire::hex("10 02 01 8B 03 23 10 03")));
        // Progress arrives as {size, done, temp}; the last report carries the 13 bytes written.
        QCOMPARE(progress.first(), (QList<int>{0, 0, 0}));
        QCOMPARE(progress.last(), (QList<int>{0, 13, 13}));
    }

    void windowedTransfer()
    {
        BoardLink link;
        QVERIFY(link.open());
        // The 0x93 entry goes out four times in a row, so the file gets one 'a' followed by four
        // 'b'.
        FileBoard board{link, {{0x91, "a"}, {0x93, "b", false, 4}, {0x97, {}}}};
        board.serve();
        QVERIFY(link.port.getLogFile("LOG2.CSV", path("windowed.csv"), true));
        QCOMPARE(readFile(path("windowed.csv")), QByteArray("abbbb"));
        QCOMPARE(link.ackTypes(), (QList<int>{0x8B, 0x94, 0x92}));
        const auto frames = link.kalderFrames();
        // The request is the first Kalder frame, so index 2 is the 0x94 acknowledgement sent after
        // the burst; its single payload byte is 0x04, matching the four blocks of that burst.
        QCOMPARE(frames[2].payload, QByteArray(1, '\x04'));
        QVERIFY(link.board.rawReceived().contains(wire::hex("10 02 01 94 04 C5 62 10 03")));
    }

    void block89EndsWindowedMode()
    {
        BoardLink link;
        QVERIFY(link.open());
        // An empty 0x89 block in a windowed transfer is acknowledged with 0x96, and the 0x88 block
        // after it with 0x90.
        FileBoard board{link, {{0x89, {}}, {0x88, "x"}, {0x97, {}}}};
        board.serve();
        QVERIFY(link.port.getLogFile("LOG3.CSV", path("mode.csv"), true));
        QCOMPARE(link.ackTypes(), (QList<int>{0x8B, 0x96, 0x90}));
        QCOMPARE(readFile(path("mode.csv")), QByteArray("x"));
    }

    void corruptedBlockIsRecoveredByTheTimedResend()
    {
        BoardLink link;
        QVERIFY(link.open());
        // Only the first sending of the single data block is damaged; the program must ask again
        // by its timer.
        FileBoard board{link, {{0x87, "good", true}, {0x97, {}}}};
        board.serve();
        const TimeWarp warp(link.clock, Q7Port::kFileTransferTimerMs, 150);
        QVERIFY(link.port.getLogFile("LOG4.CSV", path("resent.csv"), false));
        QCOMPARE(readFile(path("resent.csv")), QByteArray("good"));
        QVERIFY(link.faults.contains("file:Q7Port line: 443"));
        QVERIFY(link.faults.contains("file:Q7Port line: 1619"));
        // The resend repeats the first acknowledgement unchanged, so the two leading
        // acknowledgements are both 0x8B.
        QCOMPARE(link.ackTypes().mid(0, 2), (QList<int>{0x8B, 0x8B}));
    }

    // A resend repeats the last acknowledgement as it stood: the bytes counted since that
    // acknowledgement stay counted from it, however often the resend has to be repeated.
    void repeatedResendsReportTheSameCount()
    {
        BoardLink link;
        QVERIFY(link.open());
        // The transfer state is set by hand, as if a 0x94 acknowledgement had gone out and more
        // bytes had been written since, so only the timeout handler runs.
        link.port.fileTransfer().blocks().fileMode = true;
        link.port.fileTransfer().blocks().lastAck = 0x94;
        link.port.fileTransfer().blocks().lastReported = 1;
        link.port.fileTransfer().blocks().bytesWritten = 3;
        link.port.fileTransfer().blocks().fileRetry = 1;
        // Two timeouts in a row, each producing a resend; pump lets both frames reach the board.
        link.port.fileTransferTimeoutTimerEvent();
        link.port.fileTransferTimeoutTimerEvent();
        link.pump(150);
        const auto frames = link.kalderFrames();
        QCOMPARE(frames.size(), 2);
        for (const auto& f : frames) {
            QCOMPARE(int(f.type), 0x94);
            QCOMPARE(f.payload, wire::hex("01 02 00"));
        }
        // lastReported stays at 1, so a resend never moves the reported count forward.
        QCOMPARE(link.port.fileTransfer().blocks().lastReported, 1u);
    }

    void abortAndBoardStop()
    {
        BoardLink link;
        QVERIFY(link.open());
        writeFile(path("kept.csv"), "earlier backup");
        FileBoard board{link, {{0x87, "partial"}}};
        // Once the first block is out, the abort is scheduled 30 ms later, while the program is
        // still waiting inside getLogFile.
        board.afterBlock = [&] { QTimer::singleShot(30, [&] { link.port.abortFileTransfer(); }); };
        board.serve();
        QElapsedTimer t;
        t.start();
        QVERIFY(!link.port.getLogFile("LOG5.CSV", path("kept.csv"), false));
        // The abort must end the wait well before any timeout would.
        QVERIFY(t.elapsed() < 5000);
        // A failed transfer leaves the existing target file as it was.
        QCOMPARE(readFile(path("kept.csv")), QByteArray("earlier backup"));
        // A block that still arrives is answered with the stop.
        link.board.write(wire::kalder(0x8F, "more"));
        // The pump gives the program time to answer; the scripted board ignores the 0x8E it draws,
        // so nothing follows it.
        link.pump(150);
        QCOMPARE(link.ackTypes().last(), 0x8E);

        // The board ends the transfer itself: also a failure, the earlier file stays.
        BoardLink second;
        QVERIFY(second.open());
        // The board sends its own end (0x8D) after one block.
        FileBoard stopping{second, {{0x87, "partial"}, {0x8D, {}}}};
        stopping.serve();
        QVERIFY(!second.port.getLogFile("LOG5.CSV", path("kept.csv"), false));
        QCOMPARE(readFile(path("kept.csv")), QByteArray("earlier backup"));
    }

    void silentBoardEndsTheTransfer()
    {
        BoardLink link;
        QVERIFY(link.open());
        // After its one block the script is exhausted and the board answers nothing more.
        FileBoard board{link, {{0x87, "only"}}};
        board.serve();
        const TimeWarp warp(link.clock, 1000);
        QElapsedTimer t;
        t.start();
        QVERIFY(!link.port.getLogFile("LOG6.CSV", path("silent.csv"), false));
        QVERIFY(t.elapsed() < 5000);
        // No partial file is left behind when no earlier file existed.
        QVERIFY(!QFile::exists(path("silent.csv")));
    }

    void deviceGoneMidTransfer()
    {
        BoardLink link;
        QVERIFY(link.open());
        writeFile(path("unplugged.csv"), "earlier backup");
        FileBoard board{link, {{0x87, "partial"}, {0x8F, "more"}}};
        // Pulled once the second block is on its way; the timer dies with the test's objects.
        QObject timers;
        // afterBlock runs with next already advanced, so 2 means the second block has just been
        // written.
        board.afterBlock = [&] {
            if (board.next == 2)
                QTimer::singleShot(30, &timers, [&] { link.board.peer().hangUp(); });
        };
        board.serve();
        QElapsedTimer t;
        t.start();
        // Without noticing, the transfer would wait out the silent-board countdown.
        QVERIFY(!link.port.getLogFile("LOG5.CSV", path("unplugged.csv"), false));
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(readFile(path("unplugged.csv")), QByteArray("earlier backup"));
        QVERIFY(link.port.linkLost());
    }

    void endOfFileFirst()
    {
        BoardLink link;
        QVERIFY(link.open());
        // The end block comes first: the transfer succeeds and the target exists but is empty,
        // which readFile tells apart from a missing file.
        FileBoard board{link, {{0x97, {}}}};
        board.serve();
        QVERIFY(link.port.getLogFile("EMPTY.CSV", path("empty.csv"), false));
        QCOMPARE(readFile(path("empty.csv")), QByteArray());
    }

    void recordFilesMustHaveTheirExactLength_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("ok");
        // Only the exact length of 158 bytes succeeds; one byte short or one over fails.
        QTest::addRow("158 bytes") << 158 << true;
        QTest::addRow("157 bytes") << 157 << false;
        QTest::addRow("159 bytes") << 159 << false;
    }
    void recordFilesMustHaveTheirExactLength()
    {
        QFETCH(int, size);
        QFETCH(bool, ok);
        BoardLink link;
        QVERIFY(link.open());
        const QByteArray record(size, '\x5A');
        // The record is split into a 100-byte block and a block with the rest (58, 57 or 59
        // bytes).
        FileBoard board{link, {{0x87, record.left(100)}, {0x8F, record.mid(100)}, {0x97, {}}}};
        board.serve();
        // Prefilled with 0x01 so the check below shows whether the received record was loaded into
        // the structure.
        link.port.structures[4].assign(158, 0x01);
        // A good backup from an earlier run is only ever replaced by another good one.
        const QByteArray earlier(158, '\x11');
        writeFile(path("cal.bin"), earlier);
        QCOMPARE(link.port.getCalFile(path("cal.bin")), ok);
        // The request for this file carries a single byte and no name.
        QCOMPARE(link.kalderFrames().first().payload, QByteArray(1, '\x06'));
        QCOMPARE(int(link.port.structures[4][0]), ok ? 0x5A : 0x01);
        QCOMPARE(readFile(path("cal.bin")), ok ? record : earlier);
    }

    // A corrupted frame seen before the transfer (a request that was retried and then
    // succeeded) belongs to that exchange: the transfer that follows starts clean.
    void corruptedFrameBeforeTransferDoesNotHoldItBack()
    {
        BoardLink link;
        QVERIFY(link.open());
        QByteArray bad = wire::kalderReply(0x13, "status");
        bad[bad.size() - 4] = static_cast<char>(bad[bad.size() - 4] ^ 0x01);
        link.board.write(bad);
        QTRY_VERIFY_WITH_TIMEOUT(link.port.receiver().rxFault(), 2000);
        // Leftover acknowledgement state from an earlier exchange, which the new transfer must not
        // reuse.
        link.port.fileTransfer().blocks().lastAck = 0x94;

        FileBoard board{link, {{0x87, "fresh"}, {0x97, {}}}};
        board.serve();
        QElapsedTimer t;
        t.start();
        QVERIFY(link.port.getLogFile("LOG7.CSV", path("after-fault.csv"), false));
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(readFile(path("after-fault.csv")), QByteArray("fresh"));
        // The transfer starts from 0x8B rather than from the leftover 0x94.
        QCOMPARE(link.ackTypes(), (QList<int>{0x8B, 0x8B}));
    }

    void unwritableTargetIsReported()
    {
        BoardLink link;
        QVERIFY(link.open());
        // The target's folder does not exist, so the call fails before anything is sent: one fault
        // and no bytes on the wire.
        QVERIFY(!link.port.getFile(path("no-such-folder/file.bin")));
        QCOMPARE(link.faults, QStringList{"file:Q7Port line: 2661"});
        link.pump(20);
        QVERIFY(link.board.rawReceived().isEmpty());
    }

    void overlongLogNameIsRefused()
    {
        BoardLink link;
        QVERIFY(link.open());
        // A 399-character name is refused before anything reaches the board.
        QVERIFY(!link.port.getLogFile(QByteArray(399, 'n'), path("long.csv"), false));
        link.pump(20);
        QVERIFY(link.board.rawReceived().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestQ7PortTransfer)
#include "TestQ7PortTransfer.moc"
