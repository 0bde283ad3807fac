// "Restore Record.txt" as a support engineer reads it: four values a field, the kept settings,
// the totals, and a verdict line a script can grep.
#include "records/CalRecord.h"
#include "records/ConfigRecord.h"
#include "workflows/RestoreRecord.h"

#include <QtTest>

namespace {

// Fills bytes with seed, seed+3, seed+6 and so on, wrapping past 255 (seed 1 gives 1, 4, 7), so
// records with different seeds differ at nearly every offset and a field taken from the wrong
// record shows.
QByteArray filled(std::size_t size, char seed)
{
    QByteArray bytes(static_cast<qsizetype>(size), 0);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(seed + i * 3);
    return bytes;
}

// Builds a restore in which everything read back equals what was sent: the old configuration with
// the replacement's own settings kept, the old calibration, and matching totals.
RestoreRecordInput cleanRestore()
{
    RestoreRecordInput in;
    in.siteLicense = "AB1";
    in.written = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
    in.oldConfig = filled(ConfigRecord::kSize, 1);
    in.beforeConfig = filled(ConfigRecord::kSize, 9);
    // keepBoardOwnSettings copies the kept settings from beforeConfig, so the record must show
    // those values, not the backup's.
    ConfigRecord sent = *ConfigRecord::fromBytes(*in.oldConfig);
    sent.keepBoardOwnSettings(*ConfigRecord::fromBytes(*in.beforeConfig));
    in.sentConfig = sent.toByteArray();
    in.readConfig = in.sentConfig;
    in.oldCal = filled(CalRecord::kSize, 2);
    in.beforeCal = filled(CalRecord::kSize, 5);
    in.sentCal = in.oldCal;
    in.readCal = in.oldCal;
    Q7Data::Totalisers totals;
    totals.ForwardTotal = 1234.5f;
    in.totalsSent = totals;
    in.totalsRead = totals;
    return in;
}

// Returns an empty list when the text breaks the line-ending rule, so the checks that follow fail
// rather than read a malformed record.
QStringList lines(const RestoreRecord& record)
{
    QString text = QString::fromLocal8Bit(record.text);
    // Every line ends with CR LF, the last one included.
    if (!text.endsWith("\r\n") || text.count("\r\n") != text.count('\n'))
        return {};
    // The final CR LF is dropped so split yields no trailing empty line.
    text.chop(2);
    return text.split("\r\n");
}

} // namespace

class TestRestoreRecord : public QObject
{
    Q_OBJECT
private slots:
    void cleanRestoreIsIdentical()
    {
        const RestoreRecord record = buildRestoreRecord(cleanRestore());
        QVERIFY(record.identical());
        const QStringList text = lines(record);
        QVERIFY(!text.isEmpty());
        QCOMPARE(text.last(), "Read-back: identical");
        // No row may start with "* ", the mark the next test shows is put on a differing field.
        QCOMPARE(text.filter(QRegularExpression("^\\* ")), QStringList{});
        // The kept settings come from the replacement board, whatever the backup held.
        QCOMPARE(text.filter("Gate Control").size(), 2);
        // The regex allows any run of spaces between the label and "=", since labels are padded to
        // a common width.
        QCOMPARE(text.filter(QRegularExpression("^Site License += AB1$")).size(), 1);
        // Sent and read totals stand side by side with three decimals.
        QVERIFY(text.filter("ForwardTotal").value(0).contains("1234.500 | 1234.500"));
    }

    void aCalibrationByteStoredOtherwiseNamesItsField()
    {
        RestoreRecordInput in = cleanRestore();
        (*in.readCal)[14] = static_cast<char>((*in.readCal)[14] ^ 0x01);
        const RestoreRecord record = buildRestoreRecord(in);
        // Flipping the low bit of byte 14 in the read calibration changes only Coil Current; its
        // row still holds four values, joined by three " | ".
        QCOMPARE(record.differing, QStringList{"Coil Current"});
        const QStringList text = lines(record);
        QCOMPARE(text.last(), "Read-back: differs: Coil Current");
        const QString row = text.filter("Coil Current").value(0);
        QVERIFY2(row.startsWith("* Coil Current"), qPrintable(row));
        QCOMPARE(row.count(" | "), 3);
    }

    // A record that could not be read back is said to be unread, not listed field by field as
    // holding other values: nobody knows what the board holds.
    void aRecordNotReadBackIsUnreadNotDifferent()
    {
        RestoreRecordInput in = cleanRestore();
        in.readConfig.reset();
        (*in.readCal)[14] = static_cast<char>((*in.readCal)[14] ^ 0x01);
        const RestoreRecord record = buildRestoreRecord(in);
        QVERIFY(!record.identical());
        QCOMPARE(record.unread, QStringList{"Configuration"});
        QCOMPARE(record.differing, QStringList{"Coil Current"});
        QCOMPARE(lines(record).last(),
                 "Read-back: failed: the board could not be read back: Configuration; differs: Coil Current");

        // With calibration unread as well, nothing is left to compare, so differing is empty and
        // both records are named as unread.
        in.readCal.reset();
        QCOMPARE(buildRestoreRecord(in).differing, QStringList{});
        QCOMPARE(buildRestoreRecord(in).verdict(),
                 "Read-back: failed: the board could not be read back: Configuration, Calibration");
    }

    void accessCodesAreMasked()
    {
        RestoreRecordInput in = cleanRestore();
        // The code bytes are set in all four configuration copies, so every column of the masked
        // row must hide them.
        for (auto* config : {&in.oldConfig, &in.beforeConfig, &in.sentConfig, &in.readConfig}) {
            (**config)[106] = 0x39; // 12345 = 0x3039
            (**config)[107] = 0x30;
        }
        const QString text = QString::fromLocal8Bit(buildRestoreRecord(in).text);
        QVERIFY(!text.contains("12345"));
        QVERIFY(text.contains("Access Codes                  = (masked) | (masked) | (masked) | (masked)"));
    }
};

QTEST_GUILESS_MAIN(TestRestoreRecord)
#include "TestRestoreRecord.moc"
