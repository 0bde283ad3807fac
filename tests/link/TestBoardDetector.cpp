// Finding the board's port among the ports of the PC.
#include "link/BoardDetector.h"
#include "link/Ports.h"
#include "platform/Clock.h"
#include "tests/link/OtherUser.h"
#include "link/Q7Port.h"
#include "tests/support/ScriptedOperator.h"
#include "sim/SimulatedBoard.h"

#include <QtTest>

using Kind = ScriptedOperator::Kind;

class TestBoardDetector : public QObject
{
    Q_OBJECT
private slots:
    // Both simulated boards answer the probe, and the detector reports the second, the last one it
    // tried.
    void lastAnsweringPortWins()
    {
        sim::SimulatedBoard first;
        sim::SimulatedBoard second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        FastClock clock;
        ScriptedOperator op;
        // The detector sees just these two paths, as the comPortNames check below confirms.
        const SerialPorts ports({first.devicePath(), second.devicePath()}, SerialPorts::System::Excluded);
        BoardDetector detector(clock, op, ports);
        int rx = 0;
        int tx = 0;
        detector.onRxEvent = [&](Q7Port&) { ++rx; };
        detector.onTxEvent = [&](Q7Port&) { ++tx; };
        // A sentinel that shows detectBoard overwrites the name on success.
        QString portName = "unchanged";
        QVERIFY(detector.detectBoard(nullptr, portName));
        QCOMPARE(portName, second.devicePath());
        QCOMPARE(detector.comPortNames, (QStringList{first.devicePath(), second.devicePath()}));
        // At least one receive event per port, since both boards reply.
        QVERIFY(rx >= 2);
        QCOMPARE(tx, 20); // one null command of ten bytes on each port
        // A successful search shows the operator nothing.
        QVERIFY(op.shown().isEmpty());
    }

    // A port already opened by another Q7Port is left out of the list, and so is a path with no
    // device behind it, so the list ends up empty.
    void heldPortIsNeitherListedNorProbed()
    {
        sim::SimulatedBoard board;
        QVERIFY(board.start());
        FastClock clock;
        Q7Port holder(clock);
        QVERIFY(holder.OpenPort(board.devicePath(), 9600));
        ScriptedOperator op;
        const SerialPorts ports({board.devicePath(), "/dev/q7-no-such-port"}, SerialPorts::System::Excluded);
        BoardDetector detector(clock, op, ports);
        detector.listComPorts();
        QVERIFY(detector.comPortNames.isEmpty());
    }

    void portThisUserMayNotOpenIsNamed()
    {
        sim::SimulatedBoard board;
        QVERIFY(board.start());
        FastClock clock;
        ScriptedOperator op;
        const SerialPorts ports({board.devicePath()}, SerialPorts::System::Excluded);
        BoardDetector detector(clock, op, ports);
        QString portName;
        bool found = true;
        {
            // The search runs as a user outside the dialout group only inside this block; the test
            // is skipped where that cannot be arranged.
            AsNobodyOutsideDialout nobody(board.devicePath());
            if (!nobody.ok())
                QSKIP(AsNobodyOutsideDialout::skipReason());
            found = detector.detectBoard(nullptr, portName);
        }
        QVERIFY(!found);
        // The refusal gives one message plus one status line naming both the port and the dialout
        // group.
        QCOMPARE(op.texts(ScriptedOperator::Kind::Message).size(), 1);
        const QStringList status = op.statusTexts();
        QCOMPARE(status.size(), 1);
        QVERIFY2(status[0].contains(board.devicePath()) && status[0].contains("group dialout"),
                 qPrintable(status[0]));
    }

    void noBoardSaysSo()
    {
        FastClock clock;
        ScriptedOperator op;
        const SerialPorts ports({}, SerialPorts::System::Excluded);
        BoardDetector detector(clock, op, ports);
        // With no ports at all the search fails, leaves the name as given and shows exactly this
        // text.
        QString portName = "Com4";
        QVERIFY(!detector.detectBoard(nullptr, portName));
        QCOMPARE(portName, QStringLiteral("Com4"));
        QCOMPARE(
            op.texts(Kind::Message),
            QStringList{"No Q7 boards detected.\nPlease make sure Comms cable is connected between PC and "
                        "Powered Q7 board."});
    }
};

QTEST_GUILESS_MAIN(TestBoardDetector)
#include "TestBoardDetector.moc"
