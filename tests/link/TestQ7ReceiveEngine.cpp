// The receive engine alone, fed bytes the way a serial line may deliver them: a frame must be
// taken the same whatever pieces it arrives in.
#include "platform/Clock.h"
#include "link/Q7FrameCodec.h"
#include "link/Q7ReceiveEngine.h"
#include "tests/support/WireCodec.h"

#include <QtTest>

namespace {
// Views the array's bytes without copying; the view is valid only while the array lives, which
// holds here because each temporary lasts through the call it is passed to.
std::span<const std::uint8_t> view(const QByteArray& b)
{
    return {reinterpret_cast<const std::uint8_t*>(b.constData()), static_cast<std::size_t>(b.size())};
}

// An engine over its own codec, counting what it hands on.
struct Engine
{
    // The clock and codec are declared before the engine, so they are built first and already
    // exist when the engine's initializer takes them.
    FastClock clock;
    Q7FrameCodec codec;
    // Counts the Kalder frames the engine reports; faults collects the value passed with each
    // fault.
    int kalderFrames = 0;
    QList<int> faults;
    Q7ReceiveEngine engine{clock,
                           codec,
                           {.bytesArrived = {},
                            .kalderFrame = [this] { ++kalderFrames; },
                            .fault = [this](unsigned short line) { faults << line; }}};

    // The silence that ends an RTU frame; harmless after any other.
    void silence()
    {
        for (int i = 0; i < Q7ReceiveEngine::kRtuSilenceTicks; ++i)
            engine.tick();
    }
    QByteArray record() const
    {
        // Copies the first dataLen bytes of the codec's current frame record, the part the table
        // compares.
        return QByteArray(reinterpret_cast<const char*>(codec.frame().data.data()), codec.frame().dataLen);
    }
};

QByteArray rtuReply()
{
    return wire::rtu(wire::hex("01 03 02 12 34"));
}
} // namespace

class TestQ7ReceiveEngine : public QObject
{
    Q_OBJECT
private slots:
    void splitAtEveryPosition_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<int>("kalderFrames");
        QTest::addColumn<bool>("modbusReply");
        QTest::addColumn<QByteArray>("record"); // the frame record's data area after the last frame
        QTest::addRow("Kalder reply")
            << wire::kalderReply(0x13, wire::hex("01 02 03")) << 1 << false << wire::hex("80 13 01 02 03");
        QTest::addRow("Kalder reply with a stuffed DLE")
            << wire::kalderReply(0x13, wire::hex("10 10 AA")) << 1 << false << wire::hex("80 13 10 10 AA");
        QTest::addRow("ASCII reply") << QByteArray(":0103021234B4\r\n") << 0 << true << wire::hex("02 12 34");
        const QByteArray rtu = rtuReply();
        // The expected RTU record is the two data bytes followed by the first of the frame's two
        // trailing bytes.
        QTest::addRow("RTU reply") << rtu << 0 << true << wire::hex("12 34") + rtu.mid(rtu.size() - 2, 1);
        // Two frames in one stream: kalderFrames counts both, and the record holds only the
        // second.
        QTest::addRow("two Kalder frames")
            << wire::kalderReply(0x00, {}) + wire::kalderReply(0x45, wire::hex("00")) << 2 << false
            << wire::hex("80 45 00");
        // A Modbus ASCII reply right after a Kalder frame must still be taken.
        QTest::addRow("ASCII reply behind a Kalder frame")
            << wire::kalderReply(0x00, {}) + QByteArray(":0103021234B4\r\n") << 1 << true
            << wire::hex("02 12 34");
    }
    void splitAtEveryPosition()
    {
        QFETCH(QByteArray, wire);
        QFETCH(int, kalderFrames);
        QFETCH(bool, modbusReply);
        QFETCH(QByteArray, record);
        auto check = [&](Engine& e, const QString& how) {
            // The closing silence ends an RTU frame; in every case the engine must then be idle
            // with no faults.
            e.silence();
            const QByteArray where = how.toLatin1();
            QVERIFY2(e.faults.isEmpty(), where);
            QVERIFY2(e.kalderFrames == kalderFrames, where);
            QVERIFY2(e.codec.frame().frameReceived == modbusReply, where);
            QVERIFY2(e.record() == record, where + " " + e.record().toHex(' '));
            QVERIFY2(e.engine.state() == Q7ReceiveEngine::State::Idle, where);
        };
        // Every split point from 0 to the full size, so either piece may be empty; each split uses
        // a fresh engine.
        for (int at = 0; at <= wire.size(); ++at) {
            Engine e;
            e.engine.receiveBytes(view(wire.left(at)));
            e.engine.receiveBytes(view(wire.mid(at)));
            check(e, QStringLiteral("split at %1").arg(at));
        }
        // Finally the whole stream goes in byte by byte through one engine.
        Engine e;
        for (int at = 0; at < wire.size(); ++at)
            e.engine.receiveBytes(view(wire.mid(at, 1)));
        check(e, QStringLiteral("one byte at a time"));
    }
};

QTEST_GUILESS_MAIN(TestQ7ReceiveEngine)
#include "TestQ7ReceiveEngine.moc"
