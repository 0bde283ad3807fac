// The retrying block read the backup, the totalisers and the report share, against a board
// played by the test over a pty.
#include "tests/link/BoardLink.h"
#include "link/RegisterBlock.h"

#include <QtTest>

namespace {
using Frame = ScriptedBoard::Frame;

const QByteArray kRegisterBytes = wire::hex("11 22 33 44 55 66");

// One reply per attempt, the last repeated for any further attempt.
QByteArray reply(const QString& kind)
{
    if (kind == "whole")
        return wire::ascii(wire::hex("01 03 06") + kRegisterBytes);
    if (kind == "short") // two of the six bytes asked for
        return wire::ascii(wire::hex("01 03 02 12 34"));
    return QByteArray(":0183027A\r\n"); // exception: illegal address
}
} // namespace

class TestRegisterBlock : public QObject
{
    Q_OBJECT
private slots:
    void retriesUntilAWholeReply_data()
    {
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("read");
        QTest::addRow("first reply whole") << QStringList{"whole"} << 4 << 1 << true;
        QTest::addRow("short, then whole") << QStringList{"short", "whole"} << 4 << 2 << true;
        QTest::addRow("exception, then whole") << QStringList{"exception", "whole"} << 4 << 2 << true;
        QTest::addRow("whole at the last attempt")
            << QStringList{"short", "short", "short", "whole"} << 4 << 4 << true;
        QTest::addRow("short every time") << QStringList{"short"} << 4 << 4 << false;
        QTest::addRow("exception every time") << QStringList{"exception"} << 7 << 7 << false;
    }
    void retriesUntilAWholeReply()
    {
        QFETCH(QStringList, replies);
        QFETCH(int, attempts);
        QFETCH(int, reads);
        QFETCH(bool, read);
        BoardLink link;
        QVERIFY(link.open());
        int asked = 0;
        link.board.answer([&](const Frame& f) {
            if (f.ascii.isEmpty())
                return;
            link.board.write(reply(replies[std::min<qsizetype>(asked, replies.size() - 1)]));
            ++asked;
        });
        const auto bytes = readRegisterBlock(link.port, 56, 3, attempts);
        QCOMPARE(asked, reads);
        QCOMPARE(bytes.has_value(), read);
        if (bytes)
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes->data()), qsizetype(bytes->size())),
                     kRegisterBytes);
        // Every attempt asks for the same block.
        for (const Frame& f : link.board.received())
            QCOMPARE(f.ascii, wire::ascii(wire::hex("01 03 00 38 00 03")));
    }
};

QTEST_GUILESS_MAIN(TestRegisterBlock)
#include "TestRegisterBlock.moc"
