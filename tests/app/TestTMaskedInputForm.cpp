/*
 * Checks TMaskedInputForm, a dialog that takes nine digits into a fourteen-character template. The
 * template is "SFO ", five digit places, a space and four digit places. Each case runs its keys
 * and button presses inside the dialog's own exec loop through runModal. When OK is pressed with a
 * number that is only partly typed, an error box is answered from a queued timer.
 */
#include "app/TMaskedInputForm.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

class TestTMaskedInputForm : public QObject
{
    Q_OBJECT

private:
    // Runs actions inside the dialog's own modal loop, as the technician would.
    static int runModal(TMaskedInputForm& form, std::function<void()> actions)
    {
        // The timer fires only once exec's loop is running. With form as its context, the actions
        // are dropped if the form is gone.
        QTimer::singleShot(0, &form, std::move(actions));
        return form.exec();
    }

private slots:
    void typing_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");

        // Nine digits fill both groups; letters and any digit after the ninth are ignored.
        QTest::addRow("nine digits") << "123456789"
                                     << "SFO 12345 6789";
        QTest::addRow("letters have no effect") << "1a2b3c4d5eSF6g7h8i9"
                                                << "SFO 12345 6789";
        QTest::addRow("extra digits ignored") << "12345678901"
                                              << "SFO 12345 6789";
    }

    void typing()
    {
        QFETCH(QString, keys);
        TMaskedInputForm form(nullptr);
        auto* edit = form.findChild<QLineEdit*>("MaskEdit1");
        const int result = runModal(form, [&] {
            QTest::keyClicks(edit, keys);
            form.findChild<QPushButton*>("OKBtn")->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QTEST(form.text(), "text");
        QCOMPARE(form.windowTitle(), QString("SFO Number Dialog"));
    }

    // Where the technician puts the caret before typing, the digits go into the first empty
    // places: none is lost behind the last place.
    void digitsGoToTheFirstEmptyPlace_data()
    {
        QTest::addColumn<bool>("click"); // a click at the box's right end; otherwise End
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        // End, or a click at the far right, puts the caret after the empty places, yet the digits
        // still land from the first empty place onward.
        QTest::addRow("End, then all digits") << false << ""
                                              << "SFO 12345 6789";
        QTest::addRow("a click at the right end") << true << ""
                                                  << "SFO 12345 6789";
        QTest::addRow("End after some digits") << false << "12"
                                               << "SFO 12345 6789";
    }
    void digitsGoToTheFirstEmptyPlace()
    {
        QFETCH(bool, click);
        QFETCH(QString, before);
        TMaskedInputForm form(nullptr);
        auto* edit = form.findChild<QLineEdit*>("MaskEdit1");
        const int result = runModal(form, [&] {
            QTest::keyClicks(edit, before);
            if (click)
                QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 3, edit->height() / 2));
            else
                QTest::keyClick(edit, Qt::Key_End);
            // Types only the digits not yet typed: after "12", these are "3456789".
            QTest::keyClicks(edit, QString("123456789").mid(before.size()));
            form.findChild<QPushButton*>("OKBtn")->click();
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QTEST(form.text(), "text");
    }

    void untouchedOkReturnsTheTemplate()
    {
        TMaskedInputForm form(nullptr);
        const int result = runModal(form, [&] { QTest::keyClick(&form, Qt::Key_Return); });
        QCOMPARE(result, int(QDialog::Accepted));
        // "SFO" and eleven spaces: the untouched template is accepted as it stands, with Return
        // acting as OK.
        QCOMPARE(form.text(), QString("SFO           "));
        QCOMPARE(form.text().size(), 14);
    }

    void missingDigitKeepsTheDialogOpen()
    {
        TMaskedInputForm form(nullptr);
        auto* edit = form.findChild<QLineEdit*>("MaskEdit1");
        QString errorText;
        bool stillOpen = false;
        int cursor = -1;
        const int result = runModal(form, [&] {
            QTest::keyClicks(edit, "123");
            // The error box is modal inside the OK click; answer it from the event loop.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                errorText = box->text();
                box->accept();
            });
            form.findChild<QPushButton*>("OKBtn")->click();
            // Read after the click returns: the box has closed and the dialog is still open.
            stillOpen = form.isVisible();
            cursor = edit->cursorPosition();
            form.findChild<QPushButton*>("CancelBtn")->click();
        });
        QVERIFY(!errorText.isEmpty());
        QVERIFY(stillOpen);
        // Three digits were typed, so the caret goes to the first empty digit place: 4 for the
        // prefix plus 3.
        QCOMPARE(cursor, 7);
        QCOMPARE(result, int(QDialog::Rejected));
    }

    void editedBackToBlankIsStillChecked()
    {
        // Typing and deleting again leaves an edited, empty number: not the untouched template.
        TMaskedInputForm form(nullptr);
        auto* edit = form.findChild<QLineEdit*>("MaskEdit1");
        bool errorShown = false;
        const int result = runModal(form, [&] {
            QTest::keyClick(edit, Qt::Key_1);
            QTest::keyClick(edit, Qt::Key_Backspace);
            QTimer::singleShot(0, [&] {
                // An if rather than QVERIFY: when no box comes, errorShown stays false and the
                // check after exec fails.
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    errorShown = true;
                    box->accept();
                }
            });
            form.findChild<QPushButton*>("OKBtn")->click();
            // Every place is empty again, so the caret sits at the first digit place.
            QCOMPARE(edit->cursorPosition(), 4);
            form.reject();
        });
        QVERIFY(errorShown);
        QCOMPARE(result, int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestTMaskedInputForm)
#include "TestTMaskedInputForm.moc"
