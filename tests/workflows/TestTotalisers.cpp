/*
 * Exercises the totalisers workflow on a simulated replacement board: how a totals payload splits
 * each float, when a backup file is sent or refused, how the query dialog is prefilled and what it
 * writes, and the dialog's key filter and text conversion. startSite builds a fresh WorkflowBench
 * with an InitialsOperator and an empty site folder, and the tests that call it drive that bench
 * until cleanup releases the port and then the bench. link opens a new port on the bench's device
 * path on every call, replacing any earlier one.
 */
#include "records/ByteOrder.h"
#include "link/Q7Port.h"
#include "workflows/Totalisers.h"
#include "platform/WholeFile.h"
#include "tests/workflows/WorkflowBench.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <limits>

using Answer = Operator::Answer;

namespace {

// Records the values the totalisers dialog was opened with.
class InitialsOperator : public ScriptedOperator
{
public:
    // Records each initial value, then returns the scripted answer, so tests can see what the
    // dialog was prefilled with.
    std::optional<Q7Data::Totalisers> totalisers(const Q7Data::Totalisers& initial) override
    {
        initials << initial;
        return ScriptedOperator::totalisers(initial);
    }
    QList<Q7Data::Totalisers> initials;
};

// Ten consecutive values starting at first, so 100 gives 100 to 109 and every slot is distinct.
Q7Data::Totalisers slotValues(float first)
{
    std::array<float, 10> v{};
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = first + static_cast<float>(i);
    return Q7Data::Totalisers::fromValues(v);
}

} // namespace

class TestTotalisers : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkflowBench> m_wb;
    // Non-owning; it points at the operator moved into m_wb and is valid only while m_wb lives.
    InitialsOperator* m_op = nullptr;
    std::unique_ptr<Q7Port> m_link;

    // A selected site with an empty folder.
    void startSite()
    {
        auto op = std::make_unique<InitialsOperator>();
        m_op = op.get();
        m_wb = std::make_unique<WorkflowBench>(sim::BoardModel::replacement(), std::move(op));
        QString error;
        QVERIFY2(m_wb->start(&error), qPrintable(error));
        Workbench& bench = m_wb->bench();
        // QDir::mkdir returns false when the folder exists, so this check also requires S1 to be
        // new.
        QVERIFY(QDir().mkdir(bench.dataFolderRoot + "S1"));
        bench.siteLicense = "S1";
        // The trailing slash matters because siteFile appends a file name directly.
        bench.siteDataDir = bench.dataFolderRoot + "S1/";
    }
    QString siteFile(const QString& name) const { return m_wb->bench().siteDataDir + name; }
    void writeBackup(const QByteArray& bytes)
    {
        QVERIFY(writeWholeFile(siteFile("Backup_Totalisers.bin"), bytes).ok);
    }
    Q7Port& link()
    {
        // The port is kept in m_link so it stays open after the return; calling link again closes
        // the earlier one.
        m_link = std::make_unique<Q7Port>(m_wb->clock());
        m_link->OpenPort(m_wb->devicePath(), 9600);
        return *m_link;
    }

private slots:
    // The port is released before the bench that provides its device and clock.
    void cleanup()
    {
        m_link.reset();
        m_wb.reset();
    }

    // Each row puts one value in one slot; the payload holds ten 32-bit integer parts at offsets 0
    // to 36 and ten float fractions from offset 40.
    void payloadSplitsEachValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("slot");
        QTest::addColumn<qint32>("integer");
        QTest::addColumn<float>("fraction");
        // The stored float is slightly below 1234.5678, so its part after 1234, times 1000, comes
        // out as 567.749.
        QTest::addRow("forward total") << 1234.5678f << 0 << 1234 << 567.749f;
        // -2.25 gives -2 and -250: both parts keep the sign and are cut toward zero.
        QTest::addRow("negative: both parts toward zero") << -2.25f << 5 << -2 << -250.0f;
        QTest::addRow("zero") << 0.0f << 9 << 0 << 0.0f;
        // 3e9 exceeds qint32, so the integer part is clamped to its maximum and the fraction is 0.
        QTest::addRow("beyond the board's integer: its largest")
            << 3.0e9f << 2 << std::numeric_limits<qint32>::max() << 0.0f;
    }
    void payloadSplitsEachValue()
    {
        QFETCH(float, value);
        QFETCH(int, slot);
        QFETCH(qint32, integer);
        QFETCH(float, fraction);
        std::array<float, 10> values{};
        values[static_cast<std::size_t>(slot)] = value;
        const auto payload = totalsPayload(Q7Data::Totalisers::fromValues(values));
        const std::size_t at = 4 * static_cast<std::size_t>(slot);
        QCOMPARE(static_cast<qint32>(ByteOrder::readLe32(payload, at)), integer);
        QCOMPARE(ByteOrder::readLeF32(payload, 40 + at), fraction);
        // Every other slot must be zero in both halves, so a value written at the wrong offset
        // fails.
        for (std::size_t other = 0; other < 10; ++other) {
            if (other == static_cast<std::size_t>(slot))
                continue;
            QCOMPARE(ByteOrder::readLe32(payload, 4 * other), 0u);
            QCOMPARE(ByteOrder::readLeF32(payload, 40 + 4 * other), 0.0f);
        }
    }

    // fileBytes -1 means no file; 39 keeps the first 39 bytes of a valid backup and 41 appends one
    // zero byte, so a file is sent only at exactly 40 bytes.
    void sendTotalisers_data()
    {
        QTest::addColumn<int>("fileBytes"); // -1: no file
        QTest::addColumn<QString>("message");
        QTest::addRow("a 40-byte backup is sent") << 40 << QString();
        QTest::addRow("missing") << -1 << "Totaliser File not found";
        QTest::addRow("39 bytes") << 39 << "Totaliser File Invalid";
        QTest::addRow("41 bytes") << 41 << "Totaliser File Invalid";
    }
    void sendTotalisers()
    {
        QFETCH(int, fileBytes);
        QFETCH(QString, message);
        startSite();
        const QByteArray backup = bytesOf(slotValues(1000.25f));
        if (fileBytes >= 0)
            writeBackup(fileBytes <= 40 ? backup.left(fileBytes) : backup + '\0');

        // The :: prefix calls the free function, not this test slot of the same name.
        QCOMPARE(::sendTotalisers(m_wb->bench(), link()), message.isEmpty());
        QCOMPARE(m_wb->op().texts(ScriptedOperator::Kind::Message),
                 message.isEmpty() ? QStringList() : QStringList{message});
        // Exactly one totals update on success and none when the file is refused.
        const auto updates = m_wb->board().model().totalsUpdates;
        QCOMPARE(updates.size(), message.isEmpty() ? 1 : 0);
        if (message.isEmpty())
            QCOMPARE(Q7Data::Totalisers::fromValues(updates.first()), slotValues(1000.25f));
    }

    // A silent board is reported as a status text, not a message, and the send returns false.
    void sendTotalisersToASilentBoard()
    {
        startSite();
        writeBackup(bytesOf(slotValues(1)));
        sim::BoardFaults faults;
        faults.silent = true;
        m_wb->board().setFaults(faults);
        QVERIFY(!::sendTotalisers(m_wb->bench(), link()));
        QCOMPARE(m_wb->op().statusTexts(), QStringList{"Failed to communicate with Q7"});
        QVERIFY(m_wb->op().texts(ScriptedOperator::Kind::Message).isEmpty());
    }

    // The dialog is cancelled in every row; only a 40-byte backup prefills it, otherwise it opens
    // with default totals, and cancelling writes no log.
    void queryStartsFromAValidBackupOnly_data()
    {
        QTest::addColumn<int>("fileBytes");
        QTest::addColumn<bool>("loaded");
        QTest::addRow("40 bytes") << 40 << true;
        QTest::addRow("39 bytes") << 39 << false;
        QTest::addRow("41 bytes") << 41 << false;
    }
    void queryStartsFromAValidBackupOnly()
    {
        QFETCH(int, fileBytes);
        QFETCH(bool, loaded);
        startSite();
        const QByteArray backup = bytesOf(slotValues(7.5f));
        writeBackup(fileBytes <= 40 ? backup.left(fileBytes) : backup + '\0');
        m_wb->op().answerTotals(std::nullopt);
        QVERIFY(!queryTotalisers(m_wb->bench()));
        QCOMPARE(m_op->initials.size(), 1);
        QCOMPARE(m_op->initials.first(), loaded ? slotValues(7.5f) : Q7Data::Totalisers{});
        QVERIFY2(!QFile::exists(siteFile("Totalisers Log-Query.txt")), "Cancel writes nothing");
    }

    // With no earlier backup nothing is asked: the typed values become the backup and are logged.
    void queryWritesTheLogInDialogOrder()
    {
        startSite();
        m_wb->op().answerTotals(slotValues(100.0f));
        QVERIFY(queryTotalisers(m_wb->bench()));
        QVERIFY2(m_wb->op().texts(ScriptedOperator::Kind::Message).isEmpty(),
                 "nothing to overwrite, nothing asked");
        QCOMPARE(readAll(siteFile("Backup_Totalisers.bin")), bytesOf(slotValues(100.0f)));
        // Lines follow dialog order, not slot order: PeakForwardTotal (103) follows
        // OffPeakForwardTotal (104). Each line ends with CR, since the split was on LF.
        const QList<QByteArray> expected = {
            "Created via Query\r",
            "Totaliser readings  \t= 8 Dec 2026 14:05:09\r",
            "ForwardTotal        \t= 100.000\r",
            "ReverseTotal        \t= 101.000\r",
            "NettTotal           \t= 102.000\r",
            "OffPeakForwardTotal \t= 104.000\r",
            "PeakForwardTotal    \t= 103.000\r",
            "OffPeakReverseTotal \t= 106.000\r",
            "PeakReverseTotal    \t= 105.000\r",
            "ForwardYTDTotal     \t= 107.000\r",
            "ReverseYTDTotal     \t= 108.000\r",
            "NettYTDTotal       \t= 109.000\r",
            "",
        };
        // The digest file's last line must name the totalisers backup, in the hash-two-spaces-name
        // form.
        QCOMPARE(readAll(siteFile("Totalisers Log-Query.txt")).split('\n'), expected);
        // The restore's check of the backup sees the typed values, not an earlier backup's.
        QVERIFY(readAll(siteFile("backup.sha256")).endsWith("  Backup_Totalisers.bin\n"));
    }

    void queryAsksBeforeOverwriting_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::addRow("yes") << int(Answer::Yes) << true;
        QTest::addRow("no") << int(Answer::No) << false;
    }
    // An earlier backup triggers the overwrite question; Yes writes the backup and log, No keeps
    // the earlier bytes and writes no log, and the call returns true either way.
    void queryAsksBeforeOverwriting()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        startSite();
        const QByteArray earlier = bytesOf(slotValues(1));
        writeBackup(earlier);
        m_wb->op().answerTotals(slotValues(50)).answer(Answer(answer));
        QVERIFY2(queryTotalisers(m_wb->bench()), "true after No as well");
        QCOMPARE(m_wb->op().texts(ScriptedOperator::Kind::Message),
                 QStringList{"Totalisers log file exists, are you sure you want to overwrite them?"});
        QCOMPARE(readAll(siteFile("Backup_Totalisers.bin")), written ? bytesOf(slotValues(50)) : earlier);
        QCOMPARE(QFile::exists(siteFile("Totalisers Log-Query.txt")), written);
    }

    // acceptsKey sees the box text before the key: digits, one full stop and backspace (8) pass;
    // minus, letters, blanks, comma and Enter (13) are refused.
    void dialogKeyFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QChar>("key");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("digit") << "1" << QChar('7') << true;
        QTest::addRow("first full stop") << "12" << QChar('.') << true;
        QTest::addRow("second full stop") << "1.2" << QChar('.') << false;
        QTest::addRow("minus") << "" << QChar('-') << false;
        QTest::addRow("letter") << "1" << QChar('e') << false;
        QTest::addRow("blank") << "1" << QChar(' ') << false;
        QTest::addRow("comma") << "1" << QChar(',') << false;
        QTest::addRow("enter") << "1" << QChar(13) << false;
        QTest::addRow("backspace") << "1" << QChar(8) << true;
    }
    void dialogKeyFilter()
    {
        QFETCH(QString, text);
        QFETCH(QChar, key);
        QFETCH(bool, accepted);
        QCOMPARE(TotalisersInput::acceptsKey(text, key), accepted);
    }

    void dialogConversion_data()
    {
        QTest::addColumn<QString>("forward");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("converted");
        QTest::addColumn<float>("value");
        QTest::addRow("decimal") << "1234.5678"
                                 << "C" << true << 1234.5678f;
        // afterChange turns an emptied box into the text it shows, and that text must convert to
        // 0.
        QTest::addRow("emptied box shows 0") << TotalisersInput::afterChange("") << "C" << true << 0.0f;
        QTest::addRow("a lone full stop") << "."
                                          << "C" << false << 0.0f;
        // Forty nines overflow a 32-bit float, so the conversion fails.
        QTest::addRow("beyond a 32-bit float") << QString(40, '9') << "C" << false << 0.0f;
        // convert uses the locale it is given: under de_DE the full stop is not the decimal mark,
        // so 1.5 is refused.
        QTest::addRow("PC's decimal comma") << "1.5"
                                            << "de_DE" << false << 0.0f;
    }
    void dialogConversion()
    {
        QFETCH(QString, forward);
        QFETCH(QString, locale);
        QFETCH(bool, converted);
        QFETCH(float, value);
        // The other nine boxes hold 2, so a success also checks a slot other than the first.
        std::array<QString, 10> texts;
        texts.fill("2");
        texts[0] = forward;
        const auto totals = TotalisersInput::convert(texts, QLocale(locale));
        QCOMPARE(totals.has_value(), converted);
        if (converted) {
            QCOMPARE(totals->ForwardTotal, value);
            QCOMPARE(totals->NettYTDTotal, 2.0f);
        }
    }
};

QTEST_GUILESS_MAIN(TestTotalisers)
#include "TestTotalisers.moc"
