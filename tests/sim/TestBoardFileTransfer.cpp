/*
 * Pulls records, logs and card files from a SimulatedBoard through the block protocol, with
 * PcReceiver playing the PC's side and collecting the data it is sent. Each test starts a fresh
 * board whose SD card folder is a temporary directory. It then sends one command through exchange
 * and either lets PcReceiver run the whole transfer or feeds acknowledgements by hand to provoke
 * resends and stops. The collected bytes are compared one for one with the board model's own data.
 */
#include "tests/sim/LineProbe.h"
#include "sim/SimulatedBoard.h"

#include <QTemporaryDir>
#include <QtTest>

using sim::BoardModel;
using sim::SimulatedBoard;

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

QByteArray ack(uint8_t type, const QByteArray& payload = {})
{
    return probe::kalder(type, payload);
}

// The PC's half of the block protocol, acknowledging the way the program does: every block
// at once in plain mode, once per window of four in windowed mode.
struct PcReceiver
{
    // Windowed mode changes how data blocks are acknowledged; an empty block, 0x89 or 0x95,
    // switches it off.
    bool fileMode = false;
    // Counts down the blocks still to come before the next windowed acknowledgement.
    int fileRetry = 0;
    QByteArray file;
    QList<uint8_t> blockTypes;
    // Every acknowledgement is kept exactly as sent, so tests can check its wire bytes.
    QList<QByteArray> acksSent;
    bool done = false;
    bool failed = false;

    // Opens with 0x8B and then handles one frame per loop until done or failed. A timeout or a bad
    // CRC marks failure, and maxFrames caps a transfer that never ends.
    void run(probe::Line& line, int maxFrames = 10000)
    {
        send(line, 0x8B, {});
        for (int i = 0; i < maxFrames && !done && !failed; ++i) {
            const auto f = line.kalderFrame(2000);
            if (!f || !f->crcOk) {
                failed = true;
                return;
            }
            onBlock(line, *f);
        }
    }

    void onBlock(probe::Line& line, const probe::Frame& f)
    {
        blockTypes.append(f.type);
        uint8_t a = 0;
        switch (f.type) {
        // In windowed mode a 0x88 block is answered as a window block, with 0x92.
        case 0x88:
            a = fileMode ? 0x92 : 0x90;
            file += f.payload;
            break;
        case 0x87:
        case 0x8F:
            a = 0x8B;
            file += f.payload;
            break;
        case 0x91:
            a = 0x92;
            file += f.payload;
            break;
        case 0x93:
            a = 0x94;
            file += f.payload;
            break;
        // Empty blocks carry no data to keep; they are answered with 0x96 and take the receiver
        // out of windowed mode.
        case 0x89:
        case 0x95:
            a = 0x96;
            fileMode = false;
            break;
        // 0x8D reports failure and 0x97 marks the end; neither is acknowledged, and any unknown
        // type also counts as failure.
        case 0x8D:
            failed = true;
            return;
        case 0x97:
            done = true;
            return;
        default:
            failed = true;
            return;
        }
        QByteArray payload;
        // A trace starting from fileRetry 0: the first windowed block is acknowledged and sets
        // fileRetry to 4, and the next three only count it down to 1. The fourth block is
        // acknowledged again, so each window of four gets one acknowledgement, with payload byte
        // 4.
        if (fileMode && (a == 0x92 || a == 0x94)) {
            if (fileRetry > 1) {
                --fileRetry;
                return;
            }
            fileRetry = 4;
            payload = QByteArray(1, char(4));
            // The type is swapped, so a 0x91 block is answered with 0x94 and a 0x93 block with
            // 0x92; in the log test this brings a window of 0x93 blocks next.
            a = a == 0x92 ? 0x94 : 0x92;
        }
        send(line, a, payload);
    }

    void send(probe::Line& line, uint8_t type, const QByteArray& payload)
    {
        const QByteArray bytes = ack(type, payload);
        acksSent.append(bytes);
        line.send(bytes);
    }
};

} // namespace

class TestBoardFileTransfer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimulatedBoard> m_board;
    std::unique_ptr<probe::Line> m_line;
    QTemporaryDir m_card;

    // Returns a default-constructed Frame when no reply arrives within the probe's default 2000
    // ms.
    probe::Frame exchange(uint8_t command, const QByteArray& args = {})
    {
        m_line->send(probe::request(command, args));
        const auto f = m_line->kalderFrame();
        return f ? *f : probe::Frame{};
    }

private slots:
    void init()
    {
        m_board = std::make_unique<SimulatedBoard>(BoardModel::existing());
        QVERIFY(m_board->start());
        // Points the model's card at this test's temporary folder before the line is opened, so
        // card commands see only files the test creates.
        m_board->editModel([&](BoardModel& m) { m.sdCardDir = m_card.path(); });
        m_line = std::make_unique<probe::Line>(m_board->devicePath());
    }

    void cleanup()
    {
        m_line.reset();
        m_board.reset();
    }

    void recordsStreamPlainByteForByte_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("structure");
        QTest::addRow("configuration") << 4 << 5;
        QTest::addRow("calibration") << 6 << 4;
        QTest::addRow("basic calibration") << 8 << 6;
    }

    void recordsStreamPlainByteForByte()
    {
        QFETCH(int, command);
        QFETCH(int, structure);
        const auto reply = exchange(uint8_t(command));
        // The reply payload is the 0x80 success byte followed by the command, echoed back.
        QCOMPARE(reply.payload, QByteArray(1, char(0x80)) + char(command));
        PcReceiver pc;
        pc.run(*m_line);
        QVERIFY(pc.done);
        QCOMPARE(pc.acksSent.first(), hex("1002018B03231003"));
        QCOMPARE(pc.file, m_board->model().structure(structure));
        // Data blocks alternate, so the board can tell a repeated acknowledgement from a new one.
        for (int i = 0; i + 1 < pc.blockTypes.size(); ++i)
            QCOMPARE(pc.blockTypes[i], uint8_t(i % 2 == 0 ? 0x88 : 0x8F));
        // The last frame is the end marker 0x97, whose payload is not collected.
        QCOMPARE(pc.blockTypes.last(), uint8_t(0x97));
    }

    void logStreamsWindowedByteForByte()
    {
        const QByteArray log = m_board->model().logs[0].content();
        // The log must exceed 8 × 128 = 1024 bytes, so the transfer needs several windows.
        QVERIFY(log.size() > 8 * 128); // several windows
        const auto reply = exchange(0x02, "FLOWLOG.CSV" + QByteArray(1, '\0'));
        QCOMPARE(reply.payload.left(2), hex("8002"));
        const auto size = uint32_t(log.size());
        // Bytes 6 to 9 of the reply hold the file size, low byte first; for example, 1500 (0x05DC)
        // arrives as DC 05 00 00.
        QCOMPARE(reply.payload.mid(6, 4), QByteArray(1, char(size & 0xFF)) + char((size >> 8) & 0xFF) +
                                              char((size >> 16) & 0xFF) + char(size >> 24));
        PcReceiver pc;
        pc.fileMode = true;
        pc.run(*m_line);
        QVERIFY(pc.done);
        QCOMPARE(pc.file, log);
        QCOMPARE(pc.acksSent[1], hex("1002019404C5621003"));
        // After the first 0x91 block the PC answers with 0x94, and the board sends four 0x93
        // blocks and then four 0x91 blocks, so the block type alternates by window.
        QCOMPARE(pc.blockTypes.mid(0, 9),
                 (QList<uint8_t>{0x91, 0x93, 0x93, 0x93, 0x93, 0x91, 0x91, 0x91, 0x91}));
    }

    void windowedBoardFollowsAPlainPc()
    {
        // The PC here stays in plain mode, acknowledging each block with 0x90 or 0x8B, yet the
        // board still delivers the whole second log.
        const auto reply = exchange(0x02, "DIAGLOG.CSV" + QByteArray(1, '\0'));
        QCOMPARE(uint8_t(reply.payload[0]), uint8_t(0x80));
        PcReceiver pc;
        pc.run(*m_line);
        QVERIFY(pc.done);
        QCOMPARE(pc.file, m_board->model().logs[1].content());
    }

    void cardFilesAndLogRangesStream_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<QByteArray>("expected");
        const BoardModel m = BoardModel::existing();
        // Entries 10 and 20 of the first log bound the range, and the same two times give the
        // expected bytes through between.
        const QDateTime first = m.logs[0].entries[10].at;
        const QDateTime last = m.logs[0].entries[20].at;
        // Packs a time into six bytes: year minus 2000, month, day, hour, minute and second, each
        // in one byte.
        const auto ts = [](const QDateTime& t) {
            QByteArray a;
            for (int v : {t.date().year() - 2000, t.date().month(), t.date().day(), t.time().hour(),
                          t.time().minute(), t.time().second()})
                a.append(char(v));
            return a;
        };
        // Names on the wire end with a NUL that the explicit length counts, so 12 characters plus
        // 1 gives 13.
        QTest::addRow("file on the card")
            << 0x02 << QByteArray("DATA0001.CSV\0", 13) << QByteArray("a,b\r\n1,2\r\n");
        QTest::addRow("empty file on the card") << 0x02 << QByteArray("EMPTY.CSV\0", 10) << QByteArray();
        QTest::addRow("log between two times")
            << 0x64 << QByteArray(1, '\0') + ts(first) + ts(last) << m.logs[0].between(first, last);
        QTest::addRow("log index") << 0x50 << QByteArray(1, '\0') << m.logs[0].index();
    }

    void cardFilesAndLogRangesStream()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, args);
        QFETCH(QByteArray, expected);
        QFile f(m_card.filePath("DATA0001.CSV"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a,b\r\n1,2\r\n");
        f.close();
        QFile e(m_card.filePath("EMPTY.CSV"));
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        const auto reply = exchange(uint8_t(command), args);
        QCOMPARE(uint8_t(reply.payload[0]), uint8_t(0x80));
        PcReceiver pc;
        pc.run(*m_line);
        QVERIFY(pc.done);
        QCOMPARE(pc.file, expected);
        // An empty file still gets a success reply, and its transfer is the end marker 0x97 alone.
        QVERIFY(expected.size() > 0 || pc.blockTypes == QList<uint8_t>{0x97});
    }

    void namesFromTheWireStayOnTheCard_data()
    {
        QTest::addColumn<QByteArray>("args");
        // Each name either leaves the card folder or lacks its closing NUL. The board must answer
        // with a valid reply that is not 0x80 and send no block after it.
        QTest::addRow("parent folder") << QByteArray("../secret.csv\0", 14);
        QTest::addRow("absolute path") << QByteArray("/etc/passwd\0", 12);
        QTest::addRow("dot-dot") << QByteArray("..\0", 3);
        QTest::addRow("no terminating NUL") << QByteArray("FLOWLOG.CSV");
    }

    void namesFromTheWireStayOnTheCard()
    {
        QFETCH(QByteArray, args);
        QFile outside(m_card.filePath("../secret.csv"));
        const auto reply = exchange(0x02, args);
        QVERIFY(reply.crcOk);
        QVERIFY(uint8_t(reply.payload[0]) != 0x80);
        QVERIFY(!m_line->kalderFrame(100));
    }

    void blocksWithoutDataComeFirstWhenAsked_data()
    {
        QTest::addColumn<bool>("fileMode");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("emptyType");
        QTest::addRow("plain record") << false << 4 << 0x89;
        QTest::addRow("windowed log") << true << 2 << 0x95;
    }

    void blocksWithoutDataComeFirstWhenAsked()
    {
        QFETCH(bool, fileMode);
        QFETCH(int, command);
        QFETCH(int, emptyType);
        // emptyBlocks 2 makes the board send two blocks without data ahead of the data; the
        // receiver answers them with 0x96 and still gets the whole file.
        m_board->editModel([](BoardModel& m) { m.emptyBlocks = 2; });
        exchange(uint8_t(command), command == 2 ? QByteArray("FLOWLOG.CSV\0", 12) : QByteArray());
        PcReceiver pc;
        pc.fileMode = fileMode;
        pc.run(*m_line);
        QVERIFY(pc.done);
        QCOMPARE(pc.blockTypes.mid(0, 2), (QList<uint8_t>{uint8_t(emptyType), uint8_t(emptyType)}));
        QCOMPARE(pc.file, command == 2 ? m_board->model().logs[0].content() : m_board->model().structure(5));
    }

    void repeatedPlainAcknowledgementResendsTheBlock()
    {
        // Drives a plain transfer of structure 5 by hand; the reply to 0x04 is read and not
        // checked.
        exchange(0x04);
        m_line->send(ack(0x8B));
        const auto b0 = m_line->kalderFrame();
        QCOMPARE(b0->type, uint8_t(0x88));
        m_line->send(ack(0x8B)); // the PC missed block 0 and repeats its first acknowledgement
        const auto again = m_line->kalderFrame();
        // The resend must match the earlier frame byte for byte, block type included.
        QCOMPARE(again->wire, b0->wire);
        m_line->send(ack(0x90));
        const auto b1 = m_line->kalderFrame();
        QCOMPARE(b1->type, uint8_t(0x8F));
        m_line->send(ack(0x90)); // block 1 lost: 0x90 again
        QCOMPARE(m_line->kalderFrame()->wire, b1->wire);
        PcReceiver pc;
        // The receiver takes over partway through: it already holds block 0 and is handed the
        // resent block 1 to acknowledge.
        pc.file = b0->payload;
        pc.onBlock(*m_line, *b1);
        for (int i = 0; i < 10 && !pc.done; ++i)
            pc.onBlock(*m_line, *m_line->kalderFrame());
        QVERIFY(pc.done);
        QCOMPARE(pc.file, m_board->model().structure(5));
    }

    void windowedResendStartsWhereThePcLeftOff()
    {
        const QByteArray log = m_board->model().logs[0].content();
        exchange(0x02, QByteArray("FLOWLOG.CSV\0", 12));
        m_line->send(ack(0x8B));
        QByteArray file = m_line->kalderFrame()->payload;
        // 0x94 with payload 4 asks for a window of four blocks; two are kept, and the other two
        // are read and treated as lost.
        m_line->send(ack(0x94, hex("04")));
        const auto w1 = m_line->kalderFrame();
        const auto w2 = m_line->kalderFrame();
        QVERIFY(m_line->kalderFrame() && m_line->kalderFrame()); // the other two are lost
        file += w1->payload + w2->payload;
        const int got = int(w1->payload.size() + w2->payload.size());
        // The PC's timer repeats 0x94 with the bytes it got since it last acknowledged.
        m_line->send(ack(0x94, QByteArray(1, char(1)) + char(got & 0xFF) + char(got >> 8)));
        const auto resent = m_line->kalderFrame();
        QCOMPARE(resent->type, uint8_t(0x93));
        // The resent block starts at the first byte the PC has not yet got, which is offset
        // file.size() in the log.
        QCOMPARE(resent->payload, log.mid(file.size(), resent->payload.size()));
        PcReceiver pc;
        pc.fileMode = true;
        pc.file = file;
        pc.onBlock(*m_line, *resent);
        for (int i = 0; i < 1000 && !pc.done && !pc.failed; ++i)
            pc.onBlock(*m_line, *m_line->kalderFrame());
        QVERIFY(pc.done);
        QCOMPARE(pc.file, log);
    }

    void stopEndsTheTransfer()
    {
        exchange(0x02, QByteArray("FLOWLOG.CSV\0", 12));
        m_line->send(ack(0x8B));
        QVERIFY(m_line->kalderFrame());
        // After 0x8E no further block arrives, and the board answers ordinary commands again
        // afterwards.
        m_line->send(ack(0x8E));
        QVERIFY(!m_line->kalderFrame(300));
        m_line->send(ack(0x94, hex("04")));
        QVERIFY2(!m_line->kalderFrame(300), "a stopped transfer does not restart on a late acknowledgement");
        QCOMPARE(uint8_t(exchange(0x00).payload[0]), uint8_t(0x80));
    }
};

QTEST_GUILESS_MAIN(TestBoardFileTransfer)
#include "TestBoardFileTransfer.moc"
