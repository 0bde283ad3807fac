// The port selection dialog: what it preselects, what it remembers, and when.
#include "link/dialogs/TSelectSerialPortForm.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Keeps the remembered port in memory and counts writes, so tests can see when the form stores its
// choice.
struct Settings
{
    QString comport;
    int writes = 0;
    // Getter and setter both capture this, so the Settings must outlive any form built from them.
    TSelectSerialPortForm::Remembered remembered()
    {
        return {[this] { return comport; },
                [this](const QString& v) {
                    comport = v;
                    ++writes;
                }};
    }
};
} // namespace

class TestTSelectSerialPortForm : public QObject
{
    Q_OBJECT
private slots:
    void preselection_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("selected");
        QTest::addRow("remembered port exists") << QStringList{"Com3", "Com4", "Com5"} << "Com4"
                                                << "Com4"
                                                << "Com4";
        // With nothing remembered, or a port that has vanished, the first listed port is shown and
        // selected.
        QTest::addRow("nothing remembered") << QStringList{"Com3", "Com4"} << ""
                                            << "Com3"
                                            << "Com3";
        QTest::addRow("remembered port gone") << QStringList{"Com3", "Com4"} << "Com9"
                                              << "Com3"
                                              << "Com3";
        // Without an exact match the remembered name is matched ignoring letter case, and the port
        // list's spelling is shown.
        QTest::addRow("remembered in another letter case") << QStringList{"COM3", "COM4"} << "Com4"
                                                           << "COM4"
                                                           << "COM4";
        // When two ports differ only in case, the exact spelling wins over the first
        // case-insensitive match.
        QTest::addRow("exact letter case wins") << QStringList{"/dev/ttya", "/dev/ttyA"} << "/dev/ttyA"
                                                << "/dev/ttyA"
                                                << "/dev/ttyA";
        // With no ports the combo shows nothing, but selectedPort keeps the remembered name.
        QTest::addRow("no ports") << QStringList{} << "Com9"
                                  << ""
                                  << "Com9";
    }
    void preselection()
    {
        QFETCH(QStringList, ports);
        QFETCH(QString, remembered);
        QFETCH(QString, shown);
        QFETCH(QString, selected);
        Settings settings{remembered};
        // The form is built without exec, so construction alone decides the preselection.
        TSelectSerialPortForm form([&] { return ports; }, settings.remembered());
        auto* combo = form.findChild<QComboBox*>("AvailComportComboBox");
        QVERIFY(combo);
        QCOMPARE(combo->currentText(), shown);
        QCOMPARE(form.selectedPort, selected);
        QCOMPARE(form.windowTitle(), QStringLiteral("Select Serial Port"));
        QCOMPARE(form.size(), QSize(305, 111));
        // Preselecting never writes the setting.
        QCOMPARE(settings.writes, 0);
    }

    void cancelStillRemembersTheChoice()
    {
        Settings settings{"Com4"};
        TSelectSerialPortForm form([] { return QStringList{"Com3", "Com4", "Com5"}; }, settings.remembered());
        // A zero-delay timer runs once exec has started its event loop: it picks Com5 and presses
        // Cancel.
        QTimer::singleShot(0, [&] {
            form.findChild<QComboBox*>("AvailComportComboBox")->setCurrentIndex(2);
            QTest::mouseClick(form.findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
        });
        QCOMPARE(form.exec(), int(QDialog::Rejected));
        QCOMPARE(form.selectedPort, QStringLiteral("Com5"));
        QCOMPARE(settings.comport, QStringLiteral("Com5"));
        // Cancel still stores the choice, with exactly one write.
        QCOMPARE(settings.writes, 1);
    }

    void okAndTheCloseBoxRemember()
    {
        Settings settings{"Com3"};
        TSelectSerialPortForm form([] { return QStringList{"Com3", "Com4"}; }, settings.remembered());
        QTimer::singleShot(0, [&] {
            form.findChild<QComboBox*>("AvailComportComboBox")->setCurrentIndex(1);
            QTest::mouseClick(form.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        });
        QCOMPARE(form.exec(), int(QDialog::Accepted));
        QCOMPARE(settings.comport, QStringLiteral("Com4"));

        // A second form closed by its close box, with no button pressed, stores too, making two
        // writes in all.
        TSelectSerialPortForm again([] { return QStringList{"Com3", "Com4"}; }, settings.remembered());
        QTimer::singleShot(0, [&] { again.close(); });
        again.exec();
        QCOMPARE(settings.writes, 2);
    }

    void refreshReturnsToTheRememberedPort()
    {
        Settings settings{"Com4"};
        QStringList ports{"Com3", "Com4"};
        TSelectSerialPortForm form([&] { return ports; }, settings.remembered());
        auto* combo = form.findChild<QComboBox*>("AvailComportComboBox");
        // Changing the combo updates selectedPort at once.
        combo->setCurrentIndex(0);
        QCOMPARE(form.selectedPort, QStringLiteral("Com3"));
        ports << "Com7";
        // Refresh reloads the list, now three ports, and goes back to the remembered Com4 rather
        // than keeping the current Com3.
        QTest::mouseClick(form.findChild<QPushButton*>("RefreshButton"), Qt::LeftButton);
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("Com4"));
        QCOMPARE(form.selectedPort, QStringLiteral("Com4"));
    }
};

// QTEST_MAIN rather than the GUI-less form, since these tests build widgets.
QTEST_MAIN(TestTSelectSerialPortForm)
#include "TestTSelectSerialPortForm.moc"
