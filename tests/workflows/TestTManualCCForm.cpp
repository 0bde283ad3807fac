// The manual CC dialog itself: its layout, keys, messages and what it leaves in the record.
#include "records/CalRecord.h"
#include "tests/support/ScriptedOperator.h"
#include "workflows/dialogs/TManualCCForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using ManualCcInput::Box;

namespace {

// Every value is within range, and the tube entries carry more decimals than the boxes show.
CalRecord boardRecord()
{
    CalRecord r;
    r.setMeterId(4711);
    r.setPipeDiameter(100);
    r.setCoilCurrent(150);
    // More decimals than the box shows: opening the dialog must not round them away.
    r.setTubeZero(0, 0.1234567f);
    r.setTubeFactor(3, 1.98765432f);
    return r;
}

} // namespace

class TestTManualCCForm : public QObject
{
    Q_OBJECT
private slots:
    // Boxes must be right-aligned and laid out top to bottom in kBoxes order; captions are
    // collected in findChildren order.
    void layoutAndTabOrder()
    {
        ScriptedOperator op;
        CalRecord record = boardRecord();
        TManualCCForm form(record, op);
        form.show();
        QCOMPARE(form.windowTitle(), "ManualCCForm");
        QStringList captions;
        int lastY = -1;
        for (const Box b : ManualCcInput::kBoxes) {
            QLineEdit* edit = form.box(b);
            QVERIFY(edit->alignment() & Qt::AlignRight);
            QVERIFY(edit->y() > lastY);
            lastY = edit->y();
        }
        for (auto* label : form.findChildren<QLabel*>())
            captions << label->text();
        QCOMPARE(captions,
                 (QStringList{"Meter SN", "Pipe Diameter", "Coil Current", "Tube Zero", "Tube Factor"}));
        // Tab order differs from layout order: Pipe Diameter leads to Meter SN, then Coil Current,
        // Tube Zero and Tube Factor.
        QCOMPARE(form.box(Box::PipeDiameter)->nextInFocusChain(), form.box(Box::MeterId));
        QCOMPARE(form.box(Box::MeterId)->nextInFocusChain(), form.box(Box::CoilCurrent));
        QCOMPARE(form.box(Box::CoilCurrent)->nextInFocusChain(), form.box(Box::TubeZero));
        QCOMPARE(form.box(Box::TubeZero)->nextInFocusChain(), form.box(Box::TubeFactor));
        auto* ok = form.findChild<QPushButton*>("OKBtn");
        // OK must be the default button, which is what lets Enter accept the dialog in the last
        // test.
        QVERIFY(ok && ok->isDefault());
        QCOMPARE(ok->text(), "OK");
        QCOMPARE(form.findChild<QPushButton*>("CancelBtn")->text(), "Cancel");
    }

    void openingLeavesTheRecordAsItWas()
    {
        ScriptedOperator op;
        const CalRecord board = boardRecord();
        CalRecord record = board;
        TManualCCForm form(record, op);
        form.show();
        // 1.98765432 is shown as 1.98765, yet record == board shows that displaying it did not
        // write the rounded value back.
        QCOMPARE(form.box(Box::TubeFactor)->text(), "1.98765");
        QCOMPARE(form.box(Box::MeterId)->text(), "4711");
        QVERIFY(record == board);
        QCOMPARE(op.texts(ScriptedOperator::Kind::Message), QStringList{});
    }

    // A coil current of 0 lies outside 80 to 300, so opening the dialog reports the range exactly
    // once.
    void aBoardValueOutOfRangeIsReportedOnOpen()
    {
        ScriptedOperator op;
        CalRecord record = boardRecord();
        record.setCoilCurrent(0);
        TManualCCForm form(record, op);
        form.show();
        QCOMPARE(op.texts(ScriptedOperator::Kind::Message), QStringList{"Value out of range(80 - 300)"});
    }

    void typingStoresAndRefuses()
    {
        ScriptedOperator op;
        CalRecord record = boardRecord();
        TManualCCForm form(record, op);
        form.show();
        QLineEdit* coil = form.box(Box::CoilCurrent);
        coil->clear();
        // Typing 1a5.0 leaves 150: the letter and the full stop are refused in this box, and 150
        // is in range, so it is stored. Exactly two range messages are expected while typing.
        QTest::keyClicks(coil, "1a5.0");
        QCOMPARE(coil->text(), "150");
        QCOMPARE(record.coilCurrent(), 150);
        QCOMPARE(op.texts(ScriptedOperator::Kind::Message),
                 (QStringList{"Value out of range(80 - 300)", "Value out of range(80 - 300)"}));

        // The minus is taken only at the start and the full stop only once, giving -100.5; the
        // record follows every change, so Backspace leaves -100. and a tube zero of -100.
        QLineEdit* zero = form.box(Box::TubeZero);
        zero->clear();
        QTest::keyClicks(zero, "-1-00.5.");
        QCOMPARE(zero->text(), "-100.5");
        QCOMPARE(record.tubeZero(0), -100.5f);
        QTest::keyClick(zero, Qt::Key_Backspace);
        QCOMPARE(zero->text(), "-100.");
        QCOMPARE(record.tubeZero(0), -100.f);
    }

    // The editing keys of every box work here too; only characters are filtered, and a paste
    // goes through the same filter as typing.
    void editingKeysWork_data()
    {
        QTest::addColumn<QString>("before");
        // Digits are typed; D Delete, H Home, E End, and with Ctrl: A select all, C copy,
        // V paste, X cut, Z undo.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");
        QTest::addRow("delete at the start") << "150"
                                             << "HD"
                                             << "50";
        QTest::addRow("select all, type") << "150"
                                          << "A200"
                                          << "200";
        QTest::addRow("cut all") << "150"
                                 << "AX"
                                 << "";
        // Cut then paste brings the text back through the clipboard, and the paste passes the same
        // filter as typing.
        QTest::addRow("cut all, paste back") << "150"
                                             << "AXV"
                                             << "150";
        QTest::addRow("copy, paste at the end") << "150"
                                                << "ACEV"
                                                << "150150";
        QTest::addRow("undo what was typed") << "150"
                                             << "7Z"
                                             << "150";
    }
    void editingKeysWork()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        ScriptedOperator op;
        CalRecord record = boardRecord();
        TManualCCForm form(record, op);
        form.show();
        QLineEdit* edit = form.box(Box::MeterId);
        edit->setFocus();
        edit->setText(before);
        // Letters in the keys column map to these key presses; digits are typed as text.
        const QMap<QChar, std::pair<Qt::Key, Qt::KeyboardModifiers>> commands = {
            {'D', {Qt::Key_Delete, Qt::NoModifier}}, {'H', {Qt::Key_Home, Qt::NoModifier}},
            {'E', {Qt::Key_End, Qt::NoModifier}},    {'A', {Qt::Key_A, Qt::ControlModifier}},
            {'C', {Qt::Key_C, Qt::ControlModifier}}, {'V', {Qt::Key_V, Qt::ControlModifier}},
            {'X', {Qt::Key_X, Qt::ControlModifier}}, {'Z', {Qt::Key_Z, Qt::ControlModifier}}};
        for (const QChar k : keys) {
            if (k.isDigit())
                QTest::keyClicks(edit, QString(k));
            else
                QTest::keyClick(edit, commands[k].first, commands[k].second);
        }
        QCOMPARE(edit->text(), after);
    }

    void aPasteIsFilteredAsTyping()
    {
        ScriptedOperator op;
        CalRecord record = boardRecord();
        TManualCCForm form(record, op);
        form.show();
        QLineEdit* pipe = form.box(Box::PipeDiameter);
        pipe->setFocus();
        pipe->selectAll();
        // The clipboard text 1x2.5 pastes as 125, because the letter and the full stop are
        // dropped, and the record takes 125.
        QApplication::clipboard()->setText("1x2.5");
        pipe->paste();
        QCOMPARE(pipe->text(), "125");
        QCOMPARE(record.pipeDiameter(), 125);
    }

    void enterPressesOkAndEscapeCancels_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::addRow("enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::addRow("escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }
    void enterPressesOkAndEscapeCancels()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        ScriptedOperator op;
        CalRecord record = boardRecord();
        TManualCCForm form(record, op);
        // The key is sent from a zero-delay timer, so it arrives once exec has started the
        // dialog's event loop; the box still reads 100, so Enter and Escape are not typed into it.
        QTimer::singleShot(0, &form, [&] {
            QLineEdit* pipe = form.box(Box::PipeDiameter);
            QTest::keyClick(pipe, Qt::Key(key));
            QCOMPARE(pipe->text(), "100");
        });
        // The 5-second watchdog rejects the dialog if the key did nothing; isActive afterwards
        // shows exec returned before it fired, so even the Escape row's Rejected came from the
        // key.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &form, &QDialog::reject);
        watchdog.start(5000);
        QCOMPARE(form.exec(), result);
        QVERIFY(watchdog.isActive());
    }
};

QTEST_MAIN(TestTManualCCForm)
#include "TestTManualCCForm.moc"
