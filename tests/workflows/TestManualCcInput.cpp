// The manual CC boxes' rules as the technician meets them, one keystroke at a time.
#include "records/CalRecord.h"
#include "workflows/ManualCcInput.h"

#include <QtTest>

using ManualCcInput::Box;

// Lets Box be a column type in QTest data tables.
Q_DECLARE_METATYPE(Box)

namespace {

// Types text into an empty box; returns the messages shown and leaves the box's text in box.
QStringList type(Box b, const QString& keys, CalRecord& record, QString& box)
{
    // Only OutOfRange changes are collected. Keys the box refuses, such as a stray sign or letter,
    // leave no message.
    QStringList messages;
    for (const QChar key : keys)
        if (const auto change = ManualCcInput::typeKey(b, box, key, record))
            if (change->result == ManualCcInput::Change::Result::OutOfRange)
                messages << change->message;
    return messages;
}

// TubeZero reads tube zero 0 and TubeFactor reads tube factor 3. The TubeFactor case breaks to the
// final return, so every path returns.
float stored(Box b, const CalRecord& r)
{
    switch (b) {
    case Box::MeterId:
        return float(r.meterId());
    case Box::PipeDiameter:
        return float(r.pipeDiameter());
    case Box::CoilCurrent:
        return float(r.coilCurrent());
    case Box::TubeZero:
        return r.tubeZero(0);
    case Box::TubeFactor:
        break;
    }
    return r.tubeFactor(3);
}

CalRecord startingRecord()
{
    // Every field starts at 7, so a value of 7 in the table means the field was never overwritten.
    CalRecord r;
    r.setMeterId(7);
    r.setPipeDiameter(7);
    r.setCoilCurrent(7);
    r.setTubeZero(0, 7);
    r.setTubeFactor(3, 7);
    return r;
}

} // namespace

class TestManualCcInput : public QObject
{
    Q_OBJECT
private slots:
    void typing_data()
    {
        QTest::addColumn<Box>("box");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<float>("value");
        const QString coil = "Value out of range(80 - 300)";
        const QString zero = "Value out of range(-100 - 100)";
        const QString factor = "Value out of range(0.0 - 10000.0)";
        // "1" and "15" are below 80 and each warns. "150" is in range and stored, giving two
        // messages and 150.
        QTest::addRow("coil current 1 5 0") << Box::CoilCurrent << "150"
                                            << "150" << QStringList{coil, coil} << 150.f;
        // "3", "30" and "301" are each outside 80–300, giving three messages. The field keeps its
        // starting 7.
        QTest::addRow("coil current 301") << Box::CoilCurrent << "301"
                                          << "301" << QStringList{coil, coil, coil} << 7.f;
        QTest::addRow("meter id 999999") << Box::MeterId << "999999"
                                         << "999999" << QStringList{} << 999999.f;
        // Each prefix up to "100000" is in range and stored. The seventh digit gives one warning,
        // and the stored value stays at the last good prefix, 100000.
        QTest::addRow("meter id 1000000 keeps the last")
            << Box::MeterId << "1000000"
            << "1000000" << QStringList{"Value out of range(0 - 999999)"} << 100000.f;
        // The first six digits are stored as 999999. Each of the remaining 17 digits gives a
        // warning, and the text keeps every key even beyond what a number type could hold.
        QTest::addRow("meter id with more digits than a number")
            << Box::MeterId << "99999999999999999999999"
            << "99999999999999999999999" << QStringList(17, "Value out of range(0 - 999999)") << 999999.f;
        // "2", "20" and "200" are stored in turn. "2001" exceeds 2000, so one warning and 200
        // remains.
        QTest::addRow("pipe diameter 2001") << Box::PipeDiameter << "2001"
                                            << "2001" << QStringList{"Value out of range(0 - 2000)"} << 200.f;
        // Only the digits are accepted, so "-1.5x\r" leaves "15", with no warning and 15 stored.
        QTest::addRow("whole numbers take no sign, point or letter") << Box::PipeDiameter << "-1.5x\r"
                                                                     << "15" << QStringList{} << 15.f;
        // As the row names say, the range check compares the whole part, so 100.9 and -100.5 pass
        // and are stored in full.
        QTest::addRow("tube zero 100.9 compared as 100") << Box::TubeZero << "100.9"
                                                         << "100.9" << QStringList{} << 100.9f;
        QTest::addRow("tube zero -100.5 compared as -100") << Box::TubeZero << "-100.5"
                                                           << "-100.5" << QStringList{} << -100.5f;
        // "1" and "10" are stored; "101" warns once, leaving 10.
        QTest::addRow("tube zero 101") << Box::TubeZero << "101"
                                       << "101" << QStringList{zero} << 10.f;
        // A lone "-" or "-." is accepted as text, but it neither warns nor changes the field,
        // which stays 7.
        QTest::addRow("tube zero lone sign and point are not numbers yet") << Box::TubeZero << "-."
                                                                           << "-." << QStringList{} << 7.f;
        // The sign is accepted only as the first key and only one point is accepted, so "1-+2..5"
        // becomes "12.5".
        QTest::addRow("sign only first, one point only") << Box::TubeZero << "1-+2..5"
                                                         << "12.5" << QStringList{} << 12.5f;
        QTest::addRow("tube factor 10000") << Box::TubeFactor << "10000"
                                           << "10000" << QStringList{} << 10000.f;
        // The prefixes up to "10000" are stored. Only one warning is expected for the whole
        // string, and the stored value stays 10000.
        QTest::addRow("tube factor 10000.5") << Box::TubeFactor << "10000.5"
                                             << "10000.5" << QStringList{factor} << 10000.f;
        // "-" stores nothing and "-2" is below 0.0, so there is one warning and the field stays 7.
        QTest::addRow("tube factor negative") << Box::TubeFactor << "-2"
                                              << "-2" << QStringList{factor} << 7.f;
        // Typing gives warnings at "1" and "15" and stores 150. Backspacing to "15" and to "1"
        // warns twice more without overwriting 150, and the empty box neither warns nor clears the
        // field.
        QTest::addRow("backspace to empty keeps the last value")
            << Box::CoilCurrent << "150\b\b\b"
            << "" << QStringList{coil, coil, coil, coil} << 150.f;
    }
    void typing()
    {
        QFETCH(Box, box);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(QStringList, messages);
        QFETCH(float, value);
        CalRecord record = startingRecord();
        // A copy of the record before typing, to prove the other boxes' fields were not touched.
        const CalRecord before = record;
        QString boxText;
        QCOMPARE(type(box, keys, record, boxText), messages);
        QCOMPARE(boxText, text);
        QCOMPARE(stored(box, record), value);
        // Nothing but the box's own field changes.
        for (const Box other : ManualCcInput::kBoxes)
            if (other != box)
                QCOMPARE(stored(other, record), stored(other, before));
    }

    // Tube zero is shown with one decimal ("2.0") and tube factor rounded to five decimals
    // ("0.12346"). A coil current of 0 is shown as stored even though it is out of range.
    void boxesShowTheRecord()
    {
        CalRecord r;
        r.setMeterId(123456);
        r.setPipeDiameter(150);
        r.setCoilCurrent(0);
        r.setTubeZero(0, 2.0f);
        r.setTubeFactor(3, 0.123456f);
        QCOMPARE(ManualCcInput::boxText(Box::MeterId, r), "123456");
        QCOMPARE(ManualCcInput::boxText(Box::CoilCurrent, r), "0");
        QCOMPARE(ManualCcInput::boxText(Box::TubeZero, r), "2.0");
        QCOMPARE(ManualCcInput::boxText(Box::TubeFactor, r), "0.12346");
        // A board value out of range is reported by the same check as typing.
        CalRecord copy = r;
        // Run on a copy so the check cannot alter r. The last argument is given as false here, and
        // the check still yields the same range warning the typing path shows.
        const auto change = ManualCcInput::checkText(Box::CoilCurrent, "0", copy, false);
        QCOMPARE(change.message, "Value out of range(80 - 300)");
    }
};

QTEST_GUILESS_MAIN(TestManualCcInput)
#include "TestManualCcInput.moc"
