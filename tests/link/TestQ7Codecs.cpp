// Checksums, hex digits and the three parsers, on frames given as raw bytes.
#include "platform/Clock.h"
#include "tests/link/PtyPeer.h"
#include "link/Q7FrameCodec.h"
#include "link/Q7Port.h"

#include <QtTest>

using Bytes = QByteArray;
// Registers std::uint8_t with Qt's metatype system so it can be carried in QVariant-based test
// data.
Q_DECLARE_METATYPE(std::uint8_t)

namespace {
// A non-owning view of the array's bytes; the array must outlive it.
std::span<const std::uint8_t> view(const QByteArray& b)
{
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}
// Only the first dataLen bytes of the frame's data array count as payload.
QByteArray payloadOf(const Q7Frame& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.data.data()), f.dataLen);
}
// The unstuffed body of a Kalder frame, as the receive engine collects it.
QByteArray body(std::uint8_t type, const QByteArray& payload)
{
    QByteArray b;
    b.append('\x01');
    b.append(static_cast<char>(type));
    b.append(payload);
    // The CRC covers the address 01, the type and the payload, and is appended low byte first.
    const std::uint16_t crc = wire::kermit(b);
    b.append(static_cast<char>(crc & 0xFF));
    b.append(static_cast<char>(crc >> 8));
    return b;
}
} // namespace

class TestQ7Codecs : public QObject
{
    Q_OBJECT
private slots:
    // The nine-digit string is the usual CRC check input. The Modbus CRC is told which byte comes
    // first, while the Kalder CRC simply accumulates in place.
    void checkValues()
    {
        const QByteArray check("123456789");
        std::uint16_t modbus = 0;
        std::uint16_t kalder = 0;
        for (int i = 0; i < check.size(); ++i) {
            Q7FrameCodec::updateCrc16(i == 0, static_cast<std::uint8_t>(check[i]), modbus);
            Q7FrameCodec::updateCcittCrc(kalder, static_cast<std::uint8_t>(check[i]));
        }
        QCOMPARE(modbus, std::uint16_t(0x4B37));
        QCOMPARE(kalder, std::uint16_t(0x2189));
    }

    void lrcOfReadRequest()
    {
        Q7FrameCodec codec;
        codec.frame().function = 3;
        codec.frame().data = {0x00, 0x74, 0x00, 0x28};
        codec.frame().dataLen = 4;
        // The LRC negates the byte sum of address 1, function and data: 1 + 3 + 0x74 + 0x28 =
        // 0xA0, and 256 - 0xA0 = 0x60.
        QCOMPARE(codec.blockCalcLrc(), std::uint8_t(0x60));
        // An exception reply sums the exception code alone, whatever the data area holds.
        codec.frame().function = 0x83;
        codec.frame().exceptionCode = 2;
        // Here the sum is 1 + 0x83 + 2 = 0x86, so the LRC is 0x7A, the same value that closes the
        // exception line in the ASCII table below.
        QCOMPARE(codec.blockCalcLrc(), std::uint8_t((256 - (1 + 0x83 + 2)) & 0xFF));
    }

    void hexDigits()
    {
        std::array<std::uint8_t, 2> pair{};
        // binToHex stores the low nibble's digit first, so 0xA5 becomes '5' then 'A'.
        Q7FrameCodec::binToHex(0xA5, pair);
        QCOMPARE(pair[1], std::uint8_t('A'));
        QCOMPARE(pair[0], std::uint8_t('5'));
        for (const char* digits : {"a5", "A5"}) {
            // hexToBin reads the pair in the same order and accepts either letter case.
            const std::array<std::uint8_t, 2> in{std::uint8_t(digits[1]), std::uint8_t(digits[0])};
            QCOMPARE(Q7FrameCodec::hexToBin(in), std::uint8_t(0xA5));
        }
        std::array<std::uint8_t, 2> be{};
        Q7FrameCodec::breakUnsignedInt16(0x1234, be);
        // Sixteen-bit integers are split high byte first and floats low byte first; 1.0f is
        // 0x3F800000 in IEEE 754.
        QCOMPARE(be, (std::array<std::uint8_t, 2>{0x12, 0x34}));
        std::array<std::uint8_t, 4> le{};
        Q7FrameCodec::breakFloat32(1.0f, le);
        QCOMPARE(le, (std::array<std::uint8_t, 4>{0x00, 0x00, 0x80, 0x3F}));
    }

    // Each raw ASCII line is parsed as if received. The payload is what lands in the data area,
    // which starts with the byte count, so a two-byte read reply gives 02 12 34.
    void asciiReceiver_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("good");
        QTest::addColumn<int>("function");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("exception");
        // Its LRC: 1 + 3 + 2 + 0x12 + 0x34 = 0x4C, and 256 - 0x4C = 0xB4.
        QTest::addRow("read reply") << Bytes(":0103021234B4\r\n") << true << 3 << wire::hex("02 12 34") << 0;
        QTest::addRow("lower-case digits")
            << Bytes(":0103021234b4\r\n") << true << 3 << wire::hex("02 12 34") << 0;
        QTest::addRow("wrong LRC") << Bytes(":0103021234B5\r\n") << false << 3 << wire::hex("02 12 34") << 0;
        QTest::addRow("exception") << Bytes(":0183027A\r\n") << true << 0x83 << wire::hex("02") << 2;
        // With address 2 the sum is 0x4D and B3 is its negation, yet the line is still refused.
        QTest::addRow("other node fails the LRC") << Bytes(":0203021234B3\r\n") << false << 3 << Bytes() << 0;
        QTest::addRow("no LRC pair") << Bytes(":0103\r\n") << false << 3 << Bytes() << 0;
        QTest::addRow("odd digit count") << Bytes(":0103021\r\n") << false << 3 << Bytes() << 0;
        QTest::addRow("CR not followed by LF") << Bytes(":0103021234B4\r\r") << false << 3 << Bytes() << 0;
        QTest::addRow("nothing but the colon") << Bytes(":") << false << 0 << Bytes() << 0;
        // Line noise that turns a digit into a character converting to the same value: the LRC
        // still matches, so only the character check stops these.
        QTest::addRow("';' for 'B' in the LRC") << Bytes(":0103021234;4\r\n") << false << 3 << Bytes() << 0;
        QTest::addRow("':' for 'A' in the LRC") << Bytes(":0183027:\r\n") << false << 0x83 << Bytes() << 2;
        QTest::addRow("'0I' for '12' in the data")
            << Bytes(":0103020I34B4\r\n") << false << 3 << Bytes() << 0;
        QTest::addRow("blank in the address") << Bytes(": 103021234B4\r\n") << false << 3 << Bytes() << 0;
    }
    void asciiReceiver()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, good);
        QFETCH(int, function);
        QFETCH(QByteArray, payload);
        QFETCH(int, exception);
        Q7FrameCodec codec;
        QCOMPARE(codec.frameReceiverAscii(view(raw)), good);
        // The status records the checksum verdict for good and bad lines alike.
        QCOMPARE(codec.frame().status, good ? Q7Frame::kChecksumGood : Q7Frame::kChecksumBad);
        // The decoded fields are checked only for accepted lines.
        if (good) {
            QCOMPARE(codec.frame().address, std::uint8_t(1));
            QCOMPARE(int(codec.frame().function), function);
            QCOMPARE(int(codec.frame().exceptionCode), exception);
            QCOMPARE(payloadOf(codec.frame()), payload);
        }
    }

    // Frames are built here from the bytes before the CRC. A crcFix of 1 corrupts the computed
    // CRC, and the trailer adds bytes after it.
    void rtuReceiver_data()
    {
        QTest::addColumn<QByteArray>("frame"); // without its CRC
        QTest::addColumn<int>("crcFix");       // added to the CRC: 0 keeps it right
        QTest::addColumn<QByteArray>("trailer");
        QTest::addColumn<bool>("good");
        QTest::addColumn<QByteArray>("payload"); // data area up to dataLen, the CRC low byte last
        // Unlike the ASCII parser, the expected data area here leaves out the byte count 04.
        QTest::addRow("read reply") << wire::hex("01 03 04 12 34 56 78") << 0 << Bytes() << true
                                    << wire::hex("12 34 56 78");
        QTest::addRow("bad CRC") << wire::hex("01 03 02 12 34") << 1 << Bytes() << false << Bytes();
        // Function 6 is accepted only with exactly four data bytes; five or three are refused.
        QTest::addRow("write single, 4 bytes")
            << wire::hex("01 06 00 10 00 05") << 0 << Bytes() << true << wire::hex("00 10 00 05");
        QTest::addRow("write single, 5 bytes")
            << wire::hex("01 06 00 10 00 05 07") << 0 << Bytes() << false << Bytes();
        QTest::addRow("write single, 3 bytes")
            << wire::hex("01 06 00 10 00") << 0 << Bytes() << false << Bytes();
        QTest::addRow("write multiple echo")
            << wire::hex("01 10 00 74 00 02") << 0 << Bytes() << true << wire::hex("00 74 00 02");
        QTest::addRow("state reply") << wire::hex("01 45 00 01") << 0 << Bytes() << true
                                     << wire::hex("00 01");
        QTest::addRow("exception") << wire::hex("01 83 02") << 0 << Bytes() << true << Bytes();
        // A byte count of 0xF0 claims more data than the frame carries.
        QTest::addRow("byte count beyond the frame")
            << wire::hex("01 03 F0 12 34") << 0 << Bytes() << false << Bytes();
        QTest::addRow("bytes after the CRC")
            << wire::hex("01 03 02 12 34") << 0 << wire::hex("00") << false << Bytes();
        // One byte is too short for a CRC, so none is appended and the bare address is refused.
        QTest::addRow("lone address") << wire::hex("01") << 0 << Bytes() << false << Bytes();
    }
    void rtuReceiver()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, crcFix);
        QFETCH(QByteArray, trailer);
        QFETCH(bool, good);
        QFETCH(QByteArray, payload);
        QByteArray raw = frame;
        if (frame.size() >= 2) {
            const std::uint16_t crc = static_cast<std::uint16_t>(wire::modbusCrc(frame) + crcFix);
            raw.append(static_cast<char>(crc & 0xFF));
            raw.append(static_cast<char>(crc >> 8));
        }
        raw += trailer;
        Q7FrameCodec codec;
        QCOMPARE(codec.frameReceiverRtu(view(raw)), good);
        // Exception replies have no data area to compare; their code is checked instead.
        if (good && !(codec.frame().function & 0x80)) {
            // The receiver keeps the first CRC byte after the payload.
            QCOMPARE(payloadOf(codec.frame()), payload + raw.mid(raw.size() - 2, 1));
        }
        if (good && (codec.frame().function & 0x80))
            QCOMPARE(codec.frame().exceptionCode, std::uint8_t(2));
    }

    void kalderReceiver_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<bool>("good");
        QTest::addColumn<int>("dataLen");
        // body() builds the unstuffed frame directly, so the parser is tested without any DLE
        // handling.
        QTest::addRow("reply") << body(0x81, wire::hex("80 13 AA BB")) << true << 4;
        QTest::addRow("address and type only") << body(0x8B, Bytes()) << true << 0;
        QByteArray corrupt = body(0x81, wire::hex("80 00"));
        // Changing the first payload byte from 0x80 to 0x81 leaves the stored CRC wrong.
        corrupt[2] = '\x81';
        // A CRC failure still records the payload length.
        QTest::addRow("corrupt payload") << corrupt << false << 2;
        QTest::addRow("three bytes") << wire::hex("01 81 00") << false << 0;
        QTest::addRow("empty") << Bytes() << false << 0;
        // 398 payload bytes make a 402-byte body, the largest accepted; from 399 on nothing is
        // kept and dataLen stays 0.
        QTest::addRow("largest that fits") << body(0x87, Bytes(398, '\x55')) << true << 398;
        QTest::addRow("one byte too long") << body(0x87, Bytes(399, '\x55')) << false << 0;
        // A 512-byte body, 508 payload bytes, is refused the same way.
        QTest::addRow("receive buffer full") << body(0x87, Bytes(508, '\x55')) << false << 0;
    }
    void kalderReceiver()
    {
        QFETCH(QByteArray, raw);
        QFETCH(bool, good);
        QFETCH(int, dataLen);
        Q7FrameCodec codec;
        QCOMPARE(codec.frameReceiverKalder(view(raw)), good);
        QCOMPARE(int(codec.frame().dataLen), dataLen);
        if (good) {
            // The body keeps the type at index 1 and the command byte at index 3, after the
            // payload's leading byte.
            QCOMPARE(codec.frame().kalderType, std::uint8_t(raw[1]));
            QCOMPARE(codec.frame().function, std::uint8_t(raw[3]));
        }
    }

    void crcOverNothingIsAFault()
    {
        FastClock clock;
        Q7Port port(clock);
        QStringList faults;
        port.setOnPortDebugEvent([&](Q7Port&, const QString& text) { faults << text; });
        // A CRC over no bytes returns the seed unchanged and also reports a fault.
        QCOMPARE(port.codec().blockCalcCcittCrc({}, 0x1234), std::uint16_t(0x1234));
        QCOMPARE(faults, QStringList{"file:Q7Port line: 587"});
    }

    void validCommands()
    {
        QList<int> valid;
        for (int f = 0; f < 256; ++f)
            if (Q7FrameCodec::isValidCommand(static_cast<std::uint8_t>(f)))
                valid << f;
        // Of all 256 byte values, only these seven are accepted as commands.
        QCOMPARE(valid, (QList<int>{3, 6, 16, 65, 67, 68, 69}));
    }
};

QTEST_GUILESS_MAIN(TestQ7Codecs)
#include "TestQ7Codecs.moc"
