/*
 * Drives the two workflow dialogs with QtTest the way a technician would: keys typed into a named
 * line edit, text pasted from the system clipboard, and Return or a click on the OK button. Every
 * test finds its widgets by object name through box(), so renaming a widget in a dialog breaks
 * these tests. The licence tests check that the box rewrites or drops characters as they arrive,
 * whether typed or pasted. The totals tests check number formatting, layout order, initial focus
 * and key filtering, and that a box which cannot be read as a number makes OK reject the dialog
 * without touching the values.
 */
#include "workflows/dialogs/TSiteLicenseQueryForm.h"
#include "workflows/dialogs/TTotalisersInputForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The workflows' own dialogs as the technician uses them: keys typed, text pasted, buttons.
class TestWorkflowDialogs : public QObject
{
    Q_OBJECT

    static QLineEdit* box(QWidget& dialog, const char* name)
    {
        auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(name));
        // qFatal ends the whole test run instead of returning null, so callers use the pointer
        // without a check.
        if (!edit)
            qFatal("no box %s", name);
        return edit;
    }

private slots:
    void licenceBoxFiltersTypedText()
    {
        TSiteLicenseQueryForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QString("Site License Dialog"));
        QVERIFY(dialog.findChild<QLabel*>("Label1")->text() == "Enter Site License");
        QLineEdit* edit = box(dialog, "EditBox");
        // QTRY_COMPARE polls until the dialog has put focus into the box, which it must do as soon
        // as it opens.
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, "ab.c 1");
        // The '.' became '_' and the space was dropped, so "ab.c 1" gives "ab_c1"; text() reads
        // what the box holds.
        QCOMPARE(dialog.text(), QString("ab_c1"));
        QTest::keyClick(edit, Qt::Key_Backspace);
        // Backspace removes only the last kept character.
        QCOMPARE(dialog.text(), QString("ab_c"));
        QTest::keyClick(edit, Qt::Key_Return);
        // Return in the box accepts the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void licenceBoxFiltersPastedText_data()
    {
        // Each row pairs clipboard text with what survives: dots become underscores; slashes,
        // backslashes, '$', spaces and non-ASCII letters are dropped; ASCII letters and digits
        // stay.
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        QTest::addRow("parent folder") << "../x"
                                       << "__x";
        QTest::addRow("sub folder") << "a/b"
                                    << "ab";
        QTest::addRow("absolute, backslashes") << "\\\\srv\\c$ /etc"
                                               << "srvcetc";
        QTest::addRow("non-ASCII letters") << QString::fromUtf8("Zürich 7") << "Zrich7";
    }
    void licenceBoxFiltersPastedText()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        TSiteLicenseQueryForm dialog;
        QLineEdit* edit = box(dialog, "EditBox");
        QTest::keyClicks(edit, "s1");
        QApplication::clipboard()->setText(pasted);
        // Pasting at Home, in front of the typed "s1", checks that the filter also works on an
        // insertion and not only on appended text.
        QTest::keyClick(edit, Qt::Key_Home);
        edit->paste();
        QCOMPARE(dialog.text(), kept + "s1");
        // The cursor lands just after the kept text: for "../x" that is position 3.
        QCOMPARE(edit->cursorPosition(), kept.size());
    }

    void totalsDialogShowsValuesInItsOrder()
    {
        TTotalisersInputForm dialog;
        QCOMPARE(dialog.windowTitle(), QString("Totalisers Input Query"));
        // Slot n gets 1.5 + n, so slot 0 holds 1.5 and slot 9 holds 10.5.
        for (std::size_t slot = 0; slot < dialog.values.size(); ++slot)
            dialog.values[slot] = 1.5f + static_cast<float>(slot);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Values are shown with three decimals, and the last box shows slot 9.
        QCOMPARE(box(dialog, "ForwardTotalEB")->text(), QString("1.500"));
        QCOMPARE(box(dialog, "YTDNettTotalEB")->text(), QString("10.500"));
        QCOMPARE(box(dialog, "ForwardTotalEB")->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // Initial focus goes to OK rather than to a value box.
        QTRY_COMPARE(QApplication::focusWidget(), dialog.findChild<QPushButton*>("OKBtn"));
        // Top to bottom: each off-peak box above its peak box.
        const char* const order[] = {"ForwardTotalEB",        "ReverseTotalEB",     "NettTotalEB",
                                     "OffPeakForwardTotalEB", "PeakForwardTotalEB", "OffPeakReverseTotalEB",
                                     "PeakReverseTotalEB",    "YTDForwardTotalEB",  "YTDReverseTotalEB",
                                     "YTDNettTotalEB"};
        // Each box is compared with the one before it, and a failure message names the lower box.
        for (std::size_t i = 1; i < std::size(order); ++i)
            QVERIFY2(box(dialog, order[i - 1])->y() < box(dialog, order[i])->y(), order[i]);
    }

    void totalsBoxKeys()
    {
        TTotalisersInputForm dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* edit = box(dialog, "ReverseTotalEB");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "1.2");
        QCOMPARE(edit->text(), QString("1.2"));
        // After the kept "1.2", only the '3' of ".3-e " gets in: a second point, a minus sign, a
        // letter and a space are all refused.
        QTest::keyClicks(edit, ".3-e ");
        QCOMPARE(edit->text(), QString("1.23"));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        // An emptied box shows 0 rather than nothing.
        QCOMPARE(edit->text(), QString("0"));
        QApplication::clipboard()->setText("-4.5.6kl");
        edit->selectAll();
        edit->paste();
        // Pasted text goes through the same filter: "-4.5.6kl" keeps "4.56", losing the minus, the
        // second point and the letters.
        QCOMPARE(edit->text(), QString("4.56"));
        QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK writes each box back into values; ReverseTotalEB is slot 1, and the untouched slot 0
        // keeps its 0.
        QCOMPARE(dialog.values[1], 4.56f);
        QCOMPARE(dialog.values[0], 0.0f);
    }

    void totalsBoxThatDoesNotConvertCancels()
    {
        TTotalisersInputForm dialog;
        dialog.values[3] = 9;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLineEdit* edit = box(dialog, "NettTotalEB");
        edit->setFocus();
        edit->selectAll();
        // A lone point gets past the key filter yet cannot be converted to a number.
        QTest::keyClicks(edit, ".");
        QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        // The unconvertible box turns OK into a rejection, and values keep what they held before.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.values[3], 9.0f);
    }
};

QTEST_MAIN(TestWorkflowDialogs)
#include "TestWorkflowDialogs.moc"
