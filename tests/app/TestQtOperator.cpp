/*
 * Drives QtOperator, the widget side of the Operator interface, through each dialog it opens, and
 * checks both what the technician would see and what the call returns. For each modal dialog, a
 * ModalRobot handler is registered for that dialog type. While the operator call under test is
 * still blocked in the dialog, the handler reads its title, text and controls into locals and then
 * answers it. The test then compares the captured values and the call's result with what is
 * expected. The status line and the progress window need no robot, because neither of them is
 * modal.
 */
#include "app/QtOperator.h"

#include "platform/Clock.h"
#include "tests/support/ModalRobot.h"
#include "reportengine/PagedDocument.h"
#include "reportengine/dialogs/PreviewDialog.h"
#include "link/TVaComm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestQtOperator : public QObject
{
    Q_OBJECT

private slots:
    void messageBoxes_data()
    {
        // Each row pairs an Operator button set with the QMessageBox buttons it must show, the
        // button the robot presses and the expected answer. For "ok cancel: cancel", Ok|Cancel is
        // shown, Cancel is pressed and Answer::Cancel comes back.
        QTest::addColumn<Operator::Buttons>("buttons");
        QTest::addColumn<int>("standardButtons");
        QTest::addColumn<int>("press");
        QTest::addColumn<Operator::Answer>("answer");

        QTest::addRow("ok") << Operator::Buttons::Ok << int(QMessageBox::Ok) << int(QMessageBox::Ok)
                            << Operator::Answer::Ok;
        QTest::addRow("ok cancel: cancel")
            << Operator::Buttons::OkCancel << int(QMessageBox::Ok | QMessageBox::Cancel)
            << int(QMessageBox::Cancel) << Operator::Answer::Cancel;
        QTest::addRow("yes no: yes") << Operator::Buttons::YesNo << int(QMessageBox::Yes | QMessageBox::No)
                                     << int(QMessageBox::Yes) << Operator::Answer::Yes;
        QTest::addRow("yes no: no") << Operator::Buttons::YesNo << int(QMessageBox::Yes | QMessageBox::No)
                                    << int(QMessageBox::No) << Operator::Answer::No;
        QTest::addRow("retry cancel: retry")
            << Operator::Buttons::RetryCancel << int(QMessageBox::Retry | QMessageBox::Cancel)
            << int(QMessageBox::Retry) << Operator::Answer::Retry;
    }

    void messageBoxes()
    {
        QFETCH(Operator::Buttons, buttons);
        QFETCH(int, press);
        QtOperator qtOperator;
        // Calls go through the Operator reference, as the program's workflows make them, so the
        // QtOperator override is what runs.
        Operator& op = qtOperator;
        QString text, caption;
        int standardButtons = 0;
        QMessageBox::Icon icon = QMessageBox::Critical;
        ModalRobot robot;
        // Runs while message() waits in the box. It records what the box shows, then clicks the
        // row's button, which ends the box and lets message() return.
        robot.on<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            standardButtons = int(box->standardButtons());
            box->button(QMessageBox::StandardButton(press))->click();
        });
        const auto answer = op.message(Question::None, "Is the Q7 powered up? ", "Power Check", buttons);
        QTEST(answer, "answer");
        QTEST(standardButtons, "standardButtons");
        QCOMPARE(text, QString("Is the Q7 powered up? "));
        QCOMPARE(caption, QString("Power Check"));
        // Whatever the question and buttons, the box carries no icon.
        QCOMPARE(icon, QMessageBox::NoIcon);
    }

    void inputDialogOffersTheInitialText()
    {
        QtOperator op;
        QString caption, label;
        ModalRobot robot;
        // Accepting without typing leaves the offered text, so the result is the initial "Ann".
        robot.on<QInputDialog>([&](QInputDialog* dialog) {
            caption = dialog->windowTitle();
            label = dialog->labelText();
            static_cast<QDialog*>(dialog)->accept();
        });
        QCOMPARE(op.inputText("Operator Name", "Please enter you name", "Ann"),
                 std::optional<QString>("Ann"));
        QCOMPARE(caption, QString("Operator Name"));
        QCOMPARE(label, QString("Please enter you name"));

        // Rejecting gives no value at all, not an empty string.
        robot.on<QInputDialog>([](QInputDialog* dialog) { dialog->reject(); });
        QCOMPARE(op.inputText("Operator Name", "Please enter you name", "Ann"), std::nullopt);
    }

    void statusLineIsTheOwnersStatusTxt()
    {
        QtOperator op;
        // No owner is set yet, so there is no label to write to; the call only has to go through
        // without effect.
        op.setStatus("before any window");
        QWidget owner;
        auto* status = new QLabel(&owner);
        // The status label is found by this object name among the owner's children. The name is
        // set before setOwner, so the owner already holds it.
        status->setObjectName("StatusTxt");
        op.setOwner(&owner);
        op.setStatus("Reboot Command FAILED");
        QCOMPARE(status->text(), QString("Reboot Command FAILED"));
    }

    void progressWindowIsTheDownloadForm()
    {
        QtOperator op;
        auto progress = op.createProgress();
        // The progress object is the download form itself, so showing and hiding it through the
        // interface shows and hides that window.
        auto* form = dynamic_cast<QWidget*>(progress.get());
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("Data Download"));
        progress->show();
        QVERIFY(form->isVisible());
        progress->hide();
        QVERIFY(!form->isVisible());
    }

    void previewIsModalAndReturnsWhenClosed()
    {
        QtOperator qtOperator;
        // Two empty pages are enough, because only the dialog's title and its modal return are
        // checked.
        QList<Page> pages(2);
        const PagedDocument document(QSizeF(210, 297), pages, DocumentInfo{});
        QString title;
        ModalRobot robot;
        robot.on<PreviewDialog>([&](PreviewDialog* preview) {
            title = preview->windowTitle();
            // Closing the preview ends its modal run, so showPreview returns and the title
            // comparison can follow. The title keeps its trailing space.
            preview->close();
        });
        static_cast<Operator&>(qtOperator).showPreview(document, "Q7 Report ");
        QCOMPARE(title, "Q7 Report ");
    }

    // The dialog a link opened on "Com0" shows: OK writes the choice into the component,
    // Cancel leaves it as it was.
    void portConfigurationWritesOnlyOnOk()
    {
        QtOperator op;
        FastClock clock;
        TVaComm comm(clock);
        comm.PortName = "/dev/ttyS0";
        QString title;
        ModalRobot robot;
        // button is captured by value because the handler runs later, inside configurePort, after
        // choose has returned.
        auto choose = [&](QDialogButtonBox::StandardButton button) {
            robot.on<QDialog>([&title, button](QDialog* dialog) {
                title = dialog->windowTitle();
                // Another port is picked before either button is pressed, so a Cancel that still
                // wrote the choice would show up as "/dev/ttyQ7".
                dialog->findChild<QComboBox*>("PortComboBox")->setCurrentText("/dev/ttyQ7");
                dialog->findChild<QDialogButtonBox*>()->button(button)->click();
            });
        };
        choose(QDialogButtonBox::Cancel);
        op.configurePort(comm);
        QCOMPARE(title, QString("COM port configuration"));
        QCOMPARE(comm.PortName, QString("/dev/ttyS0"));
        choose(QDialogButtonBox::Ok);
        op.configurePort(comm);
        QCOMPARE(comm.PortName, QString("/dev/ttyQ7"));
    }

    void openFilesOffersPhotographsInAnyLetterCase()
    {
        QTemporaryDir dir;
        // Two names match *.jpg in different letter cases, one ends in .jpeg and one is a text
        // file; only the first two must be offered.
        for (const char* name : {"a.jpg", "B.JPG", "c.jpeg", "d.txt"}) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QtOperator qtOperator;
        QString title;
        QStringList filters;
        QStringList offered;
        ModalRobot robot;
        robot.on<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            // Points the open dialog at the temporary folder, so the listing holds only the four
            // files made above.
            dialog->setDirectory(dir.path());
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(model);
            // What the dialog lists: the folder's rows, each enabled where filtered names are
            // shown but disabled.
            const auto listed = [&] {
                QStringList names;
                const QModelIndex folder = model->index(dir.path());
                for (int row = 0; row < model->rowCount(folder); ++row) {
                    const QModelIndex entry = model->index(row, 0, folder);
                    if (model->flags(entry) & Qt::ItemIsEnabled)
                        names << model->fileName(entry);
                }
                // Sorting ignores letter case, so the list reads a.jpg, B.JPG whatever order the
                // model fills in.
                names.sort(Qt::CaseInsensitive);
                return names;
            };
            // The file system model fills the folder in the background, so the check retries until
            // both photographs are listed.
            QTRY_VERIFY(listed().contains("a.jpg") && listed().contains("B.JPG"));
            offered = listed();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(edit);
            // Quoted, space-separated names are how the dialog's line edit takes several files at
            // once.
            edit->setText(QStringLiteral("\"a.jpg\" \"B.JPG\""));
            // Calling accept through QDialog still reaches the file dialog's own accept, which
            // reads the names typed in the line edit.
            static_cast<QDialog*>(dialog)->accept();
        });
        const QStringList chosen =
            static_cast<Operator&>(qtOperator)
                .openFiles("Select all images you want to add to Data Folder", "Image files (*.jpg)|*.JPG");
        QCOMPARE(title, "Select all images you want to add to Data Folder");
        QCOMPARE(filters, QStringList({"Image files (*.jpg)"}));
        QCOMPARE(offered, QStringList({"a.jpg", "B.JPG"}));
        // The chosen files come back as full paths in the folder, in the order they were typed.
        QCOMPARE(chosen, QStringList({dir.filePath("a.jpg"), dir.filePath("B.JPG")}));
    }
};

QTEST_MAIN(TestQtOperator)
#include "TestQtOperator.moc"
