/*
 * Drives a simulated board through a probe line on its device path, checking Kalder frames, the
 * Modbus ASCII, RTU and embedded forms, the model's state after each command, and recovery after
 * garbage. init() gives every slot a fresh board with the existing profile, and cleanup() drops
 * the line before the board. exchange() sends one Kalder request and returns the parsed reply, or
 * a default frame when none comes. Replies echo the command in payload byte 1 and carry 0x80 in
 * byte 0 when accepted, and most slots judge acceptance by that byte. editModel() and swapBoard()
 * change the board between requests while the same line stays open.
 */
#include "tests/sim/LineProbe.h"
#include "sim/SimulatedBoard.h"

#include <QRandomGenerator>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using sim::BoardModel;
using sim::SimulatedBoard;

namespace {

// fromHex skips characters that are not hex digits, so the spaced groups in the data rows read as
// one unbroken run of bytes.
QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

// Reads four bytes starting at at as a big-endian float, most significant byte first; for example,
// 3F 80 00 00 gives 1.0. The caller keeps at + 3 inside b.
float beFloat(const QByteArray& b, qsizetype at)
{
    const uint32_t bits = uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
                          uint32_t(uint8_t(b[at + 2])) << 8 | uint8_t(b[at + 3]);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Lays v out low byte first, so 0x01020304 becomes 04 03 02 01; the Kalder payloads built here use
// this order.
QByteArray le32(uint32_t v)
{
    QByteArray a(4, '\0');
    for (int i = 0; i < 4; ++i)
        a[i] = char(v >> (8 * i));
    return a;
}

// Reuses the little-endian layout on a float's bit pattern, so 1.0f becomes 00 00 80 3F.
QByteArray leFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return le32(bits);
}

} // namespace

class TestSimulatedBoard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SimulatedBoard> m_board;
    // The test's end of the board's device; wherever both go, it is reset before m_board.
    std::unique_ptr<probe::Line> m_line;

    // Drops the old line before replacing the board, then opens a new line on the new board's
    // device. A failed start fails the test with the board's own error text. A failing QVERIFY
    // here returns only from this helper, not from the slot that called it.
    void startBoard(BoardModel model = BoardModel::existing())
    {
        m_line.reset();
        m_board = std::make_unique<SimulatedBoard>(std::move(model));
        QString error;
        QVERIFY2(m_board->start(&error), qPrintable(error));
        m_line = std::make_unique<probe::Line>(m_board->devicePath());
        QVERIFY(m_line->isOpen());
    }

    // A missing reply comes back as a default-constructed Frame, not as a failure inside this
    // helper.
    probe::Frame exchange(uint8_t command, const QByteArray& args = {})
    {
        m_line->send(probe::request(command, args));
        const auto f = m_line->kalderFrame();
        if (!f)
            return {};
        return *f;
    }

private slots:
    // Every slot starts from the existing profile, so edits made in one test never reach the next.
    void init() { startBoard(); }
    void cleanup()
    {
        m_line.reset();
        m_board.reset();
    }

    // Each row gives the raw request, the command the reply must echo, and the length of the
    // result after the status and command bytes. The first rows are full wire forms with framing
    // and checksum written out by hand, while later ones come from probe::request, so both the
    // hand-made bytes and the helper are tried.
    void wireExamplesGetWellFormedReplies_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("resultLength");
        QTest::addRow("null command") << hex("10020180001090D61003") << 0x00 << 0;
        QTest::addRow("setState(0)") << hex("100201804500892810 03") << 0x45 << 0;
        QTest::addRow("getStucture(0)") << hex("1002018013 00AEAF1003") << 0x13 << 351;
        QTest::addRow("getStucture(5)") << probe::request(0x13, hex("05")) << 0x13 << 332;
        QTest::addRow("getStucture(1), bounded by the frame")
            << probe::request(0x13, hex("01")) << 0x13 << 396;
        QTest::addRow("setAccessLevel(3)") << probe::request(0x4B, hex("03")) << 0x4B << 0;
        QTest::addRow("reading a channel") << probe::request(0x44, hex("0200000000 00")) << 0x44 << 5;
    }

    void wireExamplesGetWellFormedReplies()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, command);
        QFETCH(int, resultLength);
        m_line->send(request);
        const auto reply = m_line->kalderFrame();
        QVERIFY(reply);
        QVERIFY(reply->crcOk);
        QCOMPARE(reply->type, uint8_t(0x81));
        QCOMPARE(uint8_t(reply->payload[0]), uint8_t(0x80));
        QCOMPARE(uint8_t(reply->payload[1]), uint8_t(command));
        QCOMPARE(reply->payload.size() - 2, resultLength);
        // Re-encoding the reply by hand must give the very bytes that came over the line.
        QCOMPARE(reply->wire, probe::kalder(0x81, reply->payload));
        // A further 50 ms of silence shows the board sent exactly one frame and nothing after it.
        QVERIFY(m_line->read(50).isEmpty());
    }

    void nullReplyIsStuffedWhereItMustBe()
    {
        // Comparing the whole wire form with probe::kalder checks any DLE stuffing byte for byte,
        // not only the decoded payload.
        m_line->send(hex("10020180001090D61003"));
        const auto reply = m_line->kalderFrame();
        QVERIFY(reply);
        // The reply's own CRC, over 01 81 80 00, worked out independently.
        QCOMPARE(reply->wire, probe::kalder(0x81, hex("8000")));
        QVERIFY(reply->crcOk);
    }

    void structureZeroCarriesTheBoardClockAndLiveValues()
    {
        const auto reply = exchange(0x13, hex("00"));
        const QByteArray s = reply.payload.mid(2);
        QCOMPARE(s.size(), 351);
        // Bytes 2 to 7 hold year minus 2000, month, day, hour, minute and second. The board's
        // clock must lead the host's by the model's clockOffsetSecs, within 2 s to cover the
        // exchange itself.
        const QDateTime at(QDate(2000 + uint8_t(s[2]), uint8_t(s[3]), uint8_t(s[4])),
                           QTime(uint8_t(s[5]), uint8_t(s[6]), uint8_t(s[7])));
        QVERIFY(at.isValid());
        const qint64 ahead = QDateTime::currentDateTime().secsTo(at);
        QVERIFY2(qAbs(ahead - m_board->model().clockOffsetSecs) <= 2, qPrintable(QString::number(ahead)));
        // Bytes 16 to 19 carry the live flow rate as a little-endian float.
        QCOMPARE(s.mid(16, 4), leFloat(m_board->model().live.flowRate));
    }

    void structureOneKeepsTheSerialNumberReversedAgainstItsRegisters()
    {
        // The first six bytes of structure 1 must equal the three registers read over Modbus ASCII
        // in reverse order: info[0] matches regs[5], and info[5] matches regs[0].
        const QByteArray info = exchange(0x13, hex("01")).payload.mid(2);
        m_line->send(probe::ascii(hex("0103003800 03")));
        const auto frame = m_line->asciiFrame();
        QVERIFY(frame);
        // mid(1, size - 5) drops the leading colon, the two LRC characters and CR LF. After
        // decoding, mid(3) skips the address, function and byte count.
        const QByteArray regs = QByteArray::fromHex(frame->mid(1, frame->size() - 5)).mid(3);
        QCOMPARE(regs.size(), 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(info[i], regs[5 - i]);
        QCOMPARE(info.mid(130, 4), QByteArray("2500"));
    }

    void structuresOutsideTheTableAreRefused()
    {
        // A refused structure still gets a framed reply with a valid CRC that echoes the command;
        // only its status byte differs from 0x80.
        const auto reply = exchange(0x13, hex("08"));
        QVERIFY(reply.crcOk);
        QVERIFY(uint8_t(reply.payload[0]) != 0x80);
        QCOMPARE(uint8_t(reply.payload[1]), uint8_t(0x13));
    }

    void putStructureIsStoredAndSurvivesAReboot()
    {
        // A second of silence leaves room for the 100 ms read below to fall inside it.
        m_board->editModel([](BoardModel& m) { m.rebootSilenceMs = 1000; });
        QByteArray config = m_board->model().structure(5);
        config[278] = 1;
        config[0] = 0x10; // a byte that needs stuffing on the way
        // Access level 3 is set first, because structureWrites records the level in force when the
        // write arrives.
        exchange(0x4B, hex("03"));
        const auto put = exchange(0x14, hex("05") + config);
        QCOMPARE(uint8_t(put.payload[0]), uint8_t(0x80));
        QCOMPARE(m_board->model().structure(5), config);
        QCOMPARE(m_board->model().structureWrites.size(), 1);
        QCOMPARE(m_board->model().structureWrites[0].accessLevel, uint8_t(3));

        // Command 0x43 is answered before the board goes silent.
        QCOMPARE(uint8_t(exchange(0x43).payload[0]), uint8_t(0x80));
        m_line->send(probe::request(0x00));
        // This request arrives during the silence and must get no answer.
        QVERIFY2(!m_line->kalderFrame(100), "a rebooting board answers nothing");
        QTest::qWait(1000);
        // After the silence ends, the dropped request still brings no late reply, so it was
        // discarded rather than queued.
        QVERIFY(m_line->kalderFrame(100) == std::nullopt);
        // Reading the configuration back after the reboot shows it was kept, including the stuffed
        // byte at index 0.
        QCOMPARE(exchange(0x13, hex("05")).payload.mid(2), config);
        QCOMPARE(m_board->model().resets, uint16_t(BoardModel::existing().resets + 1));
        QCOMPARE(m_board->model().count(0x43), 1);
    }

    void bytesRightBehindTheRebootCommandAreNotHeard()
    {
        m_board->editModel([](BoardModel& m) { m.rebootSilenceMs = 500; });
        // Both requests go in one write, so the null request lands right behind the reboot. Only
        // the first is answered, and the wire log marks the second as ignored.
        m_line->send(probe::request(0x43) + probe::request(0x00));
        const auto reply = m_line->kalderFrame();
        QVERIFY(reply);
        QCOMPARE(reply->payload, hex("8043"));
        QVERIFY(!m_line->kalderFrame(200));
        const auto log = m_board->wireLog();
        QVERIFY(log.last().ignored);
        QCOMPARE(log.last().bytes, probe::request(0x00));
    }

    void putStructureOfTheWrongSizeOrIdIsRefused_data()
    {
        QTest::addColumn<QByteArray>("args");
        // Each length is one off or aimed at a structure that may not be written. Structure 5
        // reads back as 332 bytes, so 331 is short. The status structure is refused by its id even
        // at the 351 bytes that structure 0 returns.
        QTest::addRow("config one byte short") << hex("05") + QByteArray(331, 'x');
        QTest::addRow("calibration one byte long") << hex("04") + QByteArray(159, 'x');
        QTest::addRow("status structure") << hex("00") + QByteArray(351, 'x');
        QTest::addRow("no id") << QByteArray();
    }

    void putStructureOfTheWrongSizeOrIdIsRefused()
    {
        QFETCH(QByteArray, args);
        // The whole model is copied first, so a refused write is shown to leave every structure as
        // it was.
        const BoardModel before = m_board->model();
        const auto reply = exchange(0x14, args);
        QVERIFY(uint8_t(reply.payload[0]) != 0x80);
        QCOMPARE(m_board->model().structures, before.structures);
    }

    void totalsUpdateIsDecodedIntoTenValues()
    {
        QByteArray payload;
        // Each total goes as its integer part in a signed 32-bit word, and after all ten come the
        // fractions times 1000 as floats. For example, 1234567.875 sends 1234567 and 875.0, and
        // -12.5 sends -12 and -500.0 because int32_t truncates toward zero. The 0.1 tolerance
        // absorbs float rounding, as in 99999.999.
        const double values[10] = {1234567.875, 0, -12.5, 3, 4.25, 5, 6, 7, 8, 99999.999};
        for (double v : values)
            payload += le32(uint32_t(int32_t(v)));
        for (double v : values)
            payload += leFloat(float((v - double(int32_t(v))) * 1000.0));
        QCOMPARE(uint8_t(exchange(0x41, payload).payload[0]), uint8_t(0x80));
        const auto totals = m_board->model().totals;
        for (int k = 0; k < 10; ++k)
            QVERIFY2(qAbs(double(totals[size_t(k)]) - values[k]) < 0.1, qPrintable(QString::number(k)));
        QCOMPARE(m_board->model().totalsUpdates.size(), 1);
        // The full payload is ten words plus ten floats, 80 bytes, so 79 must be refused.
        QVERIFY(uint8_t(exchange(0x41, payload.left(79)).payload[0]) != 0x80);
    }

    void asciiReadOfTheTotalsMatchesTheModel()
    {
        m_line->send("\x3A"
                     "01030074002860\r\n");
        const auto frame = m_line->asciiFrame();
        QVERIFY(frame);
        // Re-encoding the decoded body must give back the received frame, which checks the board's
        // LRC.
        QCOMPARE(*frame, probe::ascii(QByteArray::fromHex(frame->mid(1, frame->size() - 5))));
        const QByteArray bytes = QByteArray::fromHex(frame->mid(1, frame->size() - 5));
        QCOMPARE(bytes.left(3), hex("010350"));
        const auto totals = BoardModel::existing().totals;
        // Each total is read from the first four bytes of an 8-byte stride after the three header
        // bytes.
        for (int k = 0; k < 10; ++k)
            QCOMPARE(beFloat(bytes, 3 + 8 * k), totals[size_t(k)]);
    }

    void modbusRequestsInEveryFraming_data()
    {
        // Rows hold bare Modbus PDUs with address, function and data, without framing or checksum,
        // and the slot wraps them in each form. Exception rows expect the function with its high
        // bit set plus an exception code, as Modbus defines.
        QTest::addColumn<QByteArray>("request"); // address, function, data
        QTest::addColumn<QByteArray>("reply");   // address, function, data
        QTest::addRow("resets, uptime") << hex("010300000001") << hex("01030200") + QByteArray(1, 17);
        QTest::addRow("uptime in days and hours") << hex("010300010002") << hex("010304019C0007");
        // Builds a float's bytes most significant first, the order the registers carry; the coil
        // current row scales by 10 to match the register's unit.
        const auto be = [](float f) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            QByteArray a;
            for (int shift : {24, 16, 8, 0})
                a.append(char(bits >> shift));
            return a;
        };
        const auto live = BoardModel::existing().live;
        QTest::addRow("flow rate") << hex("010300680002") << hex("010304") + be(live.flowRate);
        QTest::addRow("coil current in tens of mA")
            << hex("0103009C0002") << hex("010304") + be(live.coilCurrent * 10.0f);
        QTest::addRow("simulation mode") << hex("01030BBB0001") << hex("0103020000");
        QTest::addRow("firmware characters") << hex("0103003E0002") << hex("01030430303532");
        QTest::addRow("signal states and self-test") << hex("010300370001") << hex("010302007F");
        QTest::addRow("a register the board lacks") << hex("010300030001") << hex("018302");
        QTest::addRow("a block running into a gap") << hex("0103009B0004") << hex("018302");
        QTest::addRow("too many registers") << hex("0103000000 7E") << hex("018303");
        QTest::addRow("write simulation mode") << hex("01060BBB0001") << hex("01060BBB0001");
        QTest::addRow("write a read-only register") << hex("010600000001") << hex("018602");
        QTest::addRow("write several") << hex("01100BBB00010200 02") << hex("01100BBB0001");
        QTest::addRow("login with an access code") << hex("01441A2B") << hex("0144021A2B");
        QTest::addRow("unknown function") << hex("012B0000") << hex("01AB01");
    }

    void modbusRequestsInEveryFraming()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, reply);
        // The same request must get the same reply in all three forms.
        for (const char* framing : {"ascii", "rtu", "embedded"}) {
            const QString context = QString::fromLatin1(framing);
            if (qstrcmp(framing, "ascii") == 0) {
                m_line->send(probe::ascii(request));
                const auto frame = m_line->asciiFrame();
                QVERIFY2(frame, qPrintable(context));
                QCOMPARE(*frame, probe::ascii(reply));
            } else if (qstrcmp(framing, "rtu") == 0) {
                m_line->send(probe::rtu(request));
                // The RTU reply is read to exactly the reply's length plus its two CRC bytes, and
                // the next 60 ms must stay quiet.
                const QByteArray got = m_line->read(1000, reply.size() + 2);
                QCOMPARE(got, probe::rtu(reply));
                QVERIFY(m_line->read(60).isEmpty());
            } else {
                QByteArray args = request;
                // An embedded read also carries room for the answer: a byte count of twice the
                // register count in request[5], then that many zeros. A two-register read
                // therefore adds 04 and four zero bytes.
                if (request[1] == 3) // the embedded read carries a byte count and zeros
                    args += QByteArray(1, char(2 * request[5])) + QByteArray(2 * request[5], '\0');
                const auto frame = exchange(0x51, args);
                QVERIFY(frame.crcOk);
                // The embedded reply is the bare Modbus reply behind the 80 51 status and command
                // bytes.
                QCOMPARE(frame.payload, hex("8051") + reply);
            }
        }
    }

    void setTimeAndResetTotalsTakeEffect()
    {
        // 2016-03-07 14:05:09 over the embedded form, as the PC sends it.
        const auto set = exchange(0x51, hex("0141 10 03 07 0E 05 09"));
        QCOMPARE(set.payload, hex("80510141 06 100307 0E0509"));
        m_line->send(probe::ascii(hex("010300400003")));
        // Only six register bytes are taken, so the LRC that mid(1) leaves in the hex text never
        // reaches regs.
        const QByteArray regs = QByteArray::fromHex(m_line->asciiFrame()->mid(1)).mid(3, 6);
        QCOMPARE(regs.mid(2), hex("0E07 0310"));
        // The seconds register is checked loosely, because wall time moves on after the clock is
        // set.
        QVERIFY(uint8_t(regs[0]) <= 12); // seconds since 09, give or take a slow machine
        // An impossible date must come back as a Modbus exception inside a reply that the Kalder
        // layer still accepts with 0x80.
        const auto bad = exchange(0x51, hex("0141 10 02 1E 00 00 00")); // 30 February
        QCOMPARE(bad.payload, hex("805101C103"));

        m_line->send(probe::rtu(hex("01430001")));
        QCOMPARE(m_line->read(1000, 7), probe::rtu(hex("0143020001")));
        // The RTU request in this step resets the totals, so the first total must read zero
        // afterwards.
        QCOMPARE(m_board->model().totals[0], 0.0f);
    }

    void loginOpensTheLevelOfTheCodeAndLogoutCloses()
    {
        exchange(0x51, hex("01443E4F"));
        // After login, the level register must read the value in the row, and logging in with a
        // zero code sets the model's level back to 0.
        QCOMPARE(exchange(0x51, hex("01030058000102 0000")).payload, hex("80510103020003"));
        exchange(0x51, hex("01440000"));
        QCOMPARE(m_board->model().accessLevel, uint8_t(0));
    }

    void kalderCommandsAreAnsweredAndRecorded_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QByteArray>("args");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("jump to boot code") << 0x0C << QByteArray() << true;
        QTest::addRow("set id") << 0x3E << hex("07") << true;
        QTest::addRow("LCD plus") << 0x3F << QByteArray() << true;
        QTest::addRow("LCD minus") << 0x40 << QByteArray() << true;
        QTest::addRow("modem power") << 0x42 << hex("01") << true;
        QTest::addRow("coil current") << 0x46 << hex("01C800") << true;
        QTest::addRow("input signal") << 0x47 << QByteArray() << true;
        QTest::addRow("PNF signal") << 0x49 << QByteArray() << true;
        QTest::addRow("EC signal") << 0x4A << QByteArray() << true;
        QTest::addRow("date-time bounds") << 0x01 << hex("00") << true;
        QTest::addRow("date-time bounds of a missing log") << 0x01 << hex("09") << false;
        QTest::addRow("factory defaults") << 0x62 << QByteArray() << true;
        QTest::addRow("SD backup without a card") << 0x63 << QByteArray() << false;
        QTest::addRow("clear a log") << 0x65 << hex("01") << true;
        QTest::addRow("clear all logs") << 0x66 << QByteArray() << true;
        QTest::addRow("a command the board lacks") << 0x7F << QByteArray() << false;
    }

    void kalderCommandsAreAnsweredAndRecorded()
    {
        QFETCH(int, command);
        QFETCH(QByteArray, args);
        QFETCH(bool, accepted);
        // Acceptance is judged only by status byte 0x80; refused commands still echo the command
        // in a valid 0x81 frame.
        const auto reply = exchange(uint8_t(command), args);
        QVERIFY(reply.crcOk);
        QCOMPARE(reply.type, uint8_t(0x81));
        QCOMPARE(uint8_t(reply.payload[1]), uint8_t(command));
        QCOMPARE(uint8_t(reply.payload[0]) == 0x80, accepted);
    }

    void commands98And99KeepTheCalibrationOnTheCard()
    {
        QTemporaryDir card;
        // The card points at a temporary folder, so the files the commands write can be read back
        // and are removed with the folder.
        m_board->editModel([&](BoardModel& m) { m.sdCardDir = card.path(); });
        const QByteArray cal = m_board->model().structure(4);
        QCOMPARE(uint8_t(exchange(0x62).payload[0]), uint8_t(0x80));
        QCOMPARE(uint8_t(exchange(0x63).payload[0]), uint8_t(0x80));
        // 0x62 followed by 0x63 must keep structure 4 as the factory copy and write it and
        // structure 5 to the card as CALIB.BIN and CONFIG.BIN.
        QCOMPARE(m_board->model().factoryCal, cal);
        QFile calib(card.filePath("CALIB.BIN"));
        QVERIFY(calib.open(QIODevice::ReadOnly));
        QCOMPARE(calib.readAll(), cal);
        QFile config(card.filePath("CONFIG.BIN"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        QCOMPARE(config.readAll(), m_board->model().structure(5));
        QCOMPARE(m_board->model().count(0x62), 1);
        QCOMPARE(m_board->model().count(0x63), 1);
        // Command 103 puts the data-flash logs on the card as well.
        QCOMPARE(uint8_t(exchange(0x67).payload[0]), uint8_t(0x80));
        QFile log(card.filePath("FLOWLOG.CSV"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), m_board->model().logs[0].content());
    }

    void swappedBoardAnswersOnTheSameLine()
    {
        const QByteArray before = exchange(0x13, hex("01")).payload.mid(2, 6);
        // The swap keeps the device path, so the open line talks to the new board without
        // reopening.
        m_board->swapBoard(BoardModel::replacement());
        const QByteArray after = exchange(0x13, hex("01")).payload.mid(2, 6);
        QVERIFY(before != after);
        const auto replacement = BoardModel::replacement().esn;
        // The new identity bytes must be the first six raw bytes of the replacement's esn.
        QCOMPARE(after, QByteArray(reinterpret_cast<const char*>(replacement.data()), 6));
    }

    void profilesDifferWhereTheRestoreMerges()
    {
        const QByteArray a = BoardModel::existing().structure(5);
        const QByteArray b = BoardModel::replacement().structure(5);
        // The profiles must differ at configuration bytes 278 to 285 and in structure 4, and no
        // existing total may be zero, so each value can be traced to the profile it came from.
        QVERIFY(a.mid(278, 2) != b.mid(278, 2));
        QVERIFY(a.mid(280, 2) != b.mid(280, 2));
        QVERIFY(a.mid(282, 4) != b.mid(282, 4));
        QVERIFY(BoardModel::existing().structure(4) != BoardModel::replacement().structure(4));
        for (float t : BoardModel::existing().totals)
            QVERIFY(t != 0.0f);
    }

    void blankBoardAnswersWithoutProfile()
    {
        // A board model built field by field, with areas never filled, must still serve.
        m_board->swapBoard(BoardModel());
        QCOMPARE(exchange(0x13, hex("05")).payload.size(), 2 + 332);
        QCOMPARE(exchange(0x51, hex("01440000")).payload, hex("8051014402 0000"));
        m_line->send(probe::ascii(hex("010300000003")));
        QVERIFY(m_line->asciiFrame());
    }

    void firmwareTextSelectsTheRegisters()
    {
        // Changing the firmware text changes what the register read returns, so the reply follows
        // the model and not a fixed table.
        m_board->editModel([](BoardModel& m) { m.firmware = QStringLiteral("0051"); });
        m_line->send(probe::ascii(hex("0103003E0002")));
        QCOMPARE(*m_line->asciiFrame(), probe::ascii(hex("01030430303531")));
    }

    void theLineSurvivesTheProgramClosingItsPort()
    {
        m_line.reset();
        // The new line opens on the same path after the old one closed, and the board still
        // answers.
        m_line = std::make_unique<probe::Line>(m_board->devicePath());
        QCOMPARE(uint8_t(exchange(0x00).payload[0]), uint8_t(0x80));
    }

    void boardFindsTheNextFrameAfterGarbage_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        // pauseMs gives an RTU fragment a quiet gap to end in. The 1500-byte row is longer than
        // any frame the board accepts.
        QTest::addColumn<int>("pauseMs");
        QTest::addRow("half a Kalder frame") << hex("1002018013") << 0;
        QTest::addRow("DLE followed by junk") << hex("10FF10AB") << 0;
        QTest::addRow("bad stuffing") << hex("1002011010") << 0;
        QTest::addRow("half an ASCII frame") << QByteArray(":0103007") << 0;
        QTest::addRow("ASCII frame with a bad end") << QByteArray(":010300740028600D0D") << 0;
        QTest::addRow("an RTU frame cut short") << hex("0103") << 100;
        QTest::addRow("a Kalder frame too long to be one") << hex("100201") + QByteArray(1500, 'x') << 0;
        QByteArray random(4096, '\0');
        // A fixed seed sends the same random bytes on every run, so a failure can be repeated.
        QRandomGenerator rng(7);
        for (auto& c : random)
            c = char(rng.bounded(256));
        QTest::addRow("random bytes") << random << 100;
    }

    void boardFindsTheNextFrameAfterGarbage()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(int, pauseMs);
        m_line->send(garbage);
        QTest::qWait(pauseMs);
        // Whatever the garbage provoked is drained before the null request, so the reply read next
        // belongs to it.
        m_line->read(50); // whatever the garbage provoked
        const auto reply = exchange(0x00);
        QVERIFY(reply.crcOk);
        QCOMPARE(reply.payload, hex("8000"));
    }

    void serialPortOpensClosesAndReopensTheLine()
    {
        // The program's own serial class on the simulator's device, as a cable would be used:
        // opened, closed between workflows, opened again.
        m_line.reset();
        // Two rounds show the device can be opened again after QSerialPort closes it.
        for (int round = 0; round < 2; ++round) {
            QSerialPort port(m_board->devicePath());
            port.setBaudRate(9600);
            QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
            port.write(hex("10020180001090D61003"));
            QVERIFY(port.waitForBytesWritten(1000));
            QByteArray got;
            // Reads until ten bytes have come or a second passes with no new data.
            while (got.size() < 10 && port.waitForReadyRead(1000))
                got += port.readAll();
            QCOMPARE(got, probe::kalder(0x81, hex("8000")));
            port.close();
        }
    }

    void wireLogHoldsBothDirections()
    {
        // The log is cleared first, so the indexes below count from this exchange: the request,
        // the board's reply, then the bad frame marked checksumOk false.
        m_board->clearWireLog();
        exchange(0x00);
        m_line->send(hex("1002018000 0000 1003")); // bad CRC: logged, not answered
        QVERIFY(!m_line->kalderFrame(200));
        const auto log = m_board->wireLog();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[0].bytes, hex("10020180001090D61003"));
        QCOMPARE(log[1].direction, sim::WireRecord::Direction::FromBoard);
        QVERIFY(!log[2].checksumOk);
    }
};

QTEST_GUILESS_MAIN(TestSimulatedBoard)
#include "TestSimulatedBoard.moc"
