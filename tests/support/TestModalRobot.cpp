// The robot's watchdog is what keeps an end-to-end test from hanging in exec(): the failing
// cases run in a child process (this program, one test function) and must end, failed and
// naming the dialog, within seconds.
#include "tests/support/ModalRobot.h"
#include "tests/support/ToolRun.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

// A dialog whose OK asks for confirmation in a box of its own, as the program's input forms do.
class ConfirmingDialog : public QDialog
{
public:
    // Pressing OK opens a nested QMessageBox::question from inside the outer dialog's own exec(),
    // and the outer dialog accepts only when that nested box returns Yes. Cancel rejects directly.
    ConfirmingDialog()
    {
        setWindowTitle("Outer");
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (QMessageBox::question(this, "Confirm", "Really?") == QMessageBox::Yes)
                accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
};

} // namespace

class TestModalRobot : public QObject
{
    Q_OBJECT

private slots:
    // The robot gets three steps in order: OK for the outer dialog, &Yes for the nested
    // confirmation, then accept whatever QMessageBox comes next. seen() is expected to list the
    // three modals in the order they were handled.
    void answersModalsInOrderNestedOnesIncluded()
    {
        ModalRobot robot;
        // "&Yes" carries the ampersand because that is the text of QMessageBox's Yes button,
        // mnemonic marker included.
        robot.press("OK").press("&Yes").on<QMessageBox>([](QMessageBox* box) { box->accept(); });
        ConfirmingDialog dialog;
        // Accepted can only come back if the nested box was answered Yes while the outer exec()
        // was still running.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QMessageBox::information(nullptr, "Done", "Upgrade complete");
        QVERIFY(robot.done());
        QCOMPARE(robot.seen().size(), 3);
        // Index 1 is the nested Confirm box, which shows that a modal opened from within another
        // modal is recorded too.
        QCOMPARE(robot.seen()[1].title, QString("Confirm"));
        QCOMPARE(robot.seen()[1].texts, QStringList{"Really?"});
        QCOMPARE(robot.seen()[2].texts, QStringList{"Upgrade complete"});
    }

    void answersByTitleAndTextTypingKeyByKey()
    {
        ModalRobot robot;
        // Title and label pick the dialog. OK is the button to press, and "Ann" is the text to
        // type before pressing it.
        robot.answer("Operator Name", "Please enter you name", "OK", "Ann");
        QInputDialog dialog;
        dialog.setWindowTitle("Operator Name");
        dialog.setLabelText("Please enter you name");
        // The dialog is pre-filled so that the test shows the typed answer replaces existing text
        // instead of appending to it.
        dialog.setTextValue("typed over");
        QLineEdit* edit = dialog.findChild<QLineEdit*>();
        QVERIFY(edit);
        // textEdited fires on user edits but not on setTextValue, so it counts only the robot's
        // keystrokes.
        QSignalSpy keys(edit, &QLineEdit::textEdited);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(dialog.textValue(), QString("Ann"));
        // Three signals for the three letters of "Ann" show the answer was typed one key at a
        // time.
        QCOMPARE(keys.size(), 3);
    }

    // Each row names a child test function and a piece of text that its output must contain when
    // it fails.
    void failuresEndTheTestWithinSeconds_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<QString>("message");

        QTest::addRow("modal with no step left") << "childUnexpectedModal"
                                                 << "stayed open 1000 ms with no step left";
        QTest::addRow("modal that never appears") << "childMissingModal"
                                                  << "no new modal appeared within 1000 ms";
        QTest::addRow("button the modal lacks") << "childMissingButton"
                                                << "has no enabled button \"Retry\"";
        QTest::addRow("modal of another class") << "childWrongClass"
                                                << "not a QMessageBox";
        QTest::addRow("modal saying something else")
            << "childOtherText"
            << "QMessageBox \"Info\" (Only OK here): expected \"Info\" saying \"Done\"";
    }

    void failuresEndTheTestWithinSeconds()
    {
        QFETCH(QString, child);
        QFETCH(QString, message);
        QElapsedTimer elapsed;
        elapsed.start();
        const ToolRun run = runOwnTestFunction(child);
        // The 5000 ms limit sits well above the children's 1000 ms robot timeouts, so only a robot
        // that ends the child itself keeps the run under it.
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString("took %1 ms").arg(elapsed.elapsed())));
        // QtTest exits with the number of failed checks, so a value above zero means the child
        // failed. A -1 would mean it timed out or crashed.
        QVERIFY2(run.exitCode > 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(message), qPrintable(run.out));
    }

    void childUnexpectedModal()
    {
        // When run directly, the child functions skip, so the ordinary test run does not fail on
        // them. Only a process started with the child variable set runs them.
        if (!isTestChild())
            QSKIP("run by failuresEndTheTestWithinSeconds");
        // The 1000 passed here is the figure that the expected messages quote as "1000 ms".
        ModalRobot robot(1000);
        // A modal appears while the robot holds no step, so the robot must end the test once it
        // has stayed open 1000 ms.
        QMessageBox::warning(nullptr, "Warning", "Nobody answers this");
    }

    void childMissingModal()
    {
        if (!isTestChild())
            QSKIP("run by failuresEndTheTestWithinSeconds");
        ModalRobot robot(1000);
        robot.press("OK");
        // The 60-second wait is far past the parent's 5-second bound, so only the robot's own
        // failure can end this child in time.
        QTRY_VERIFY_WITH_TIMEOUT(robot.done(), 60'000);
    }

    void childMissingButton()
    {
        if (!isTestChild())
            QSKIP("run by failuresEndTheTestWithinSeconds");
        ModalRobot robot(1000);
        robot.press("Retry");
        // An information box offers only OK, so the queued "Retry" press cannot be carried out.
        QMessageBox::information(nullptr, "Info", "Only OK here");
    }

    void childWrongClass()
    {
        if (!isTestChild())
            QSKIP("run by failuresEndTheTestWithinSeconds");
        ModalRobot robot(1000);
        robot.on<QMessageBox>([](QMessageBox* box) { box->accept(); });
        ConfirmingDialog dialog;
        // The first modal is the ConfirmingDialog, not the QMessageBox the step expects.
        dialog.exec();
    }

    void childOtherText()
    {
        if (!isTestChild())
            QSKIP("run by failuresEndTheTestWithinSeconds");
        ModalRobot robot(1000);
        robot.answer("Info", "Done", "OK");
        // The step expects the text "Done", but the box says "Only OK here". The failure message
        // quotes the class, title and actual text, then the expectation.
        QMessageBox::information(nullptr, "Info", "Only OK here");
    }
};

QTEST_MAIN(TestModalRobot)
#include "TestModalRobot.moc"
