#include "workflows/dialogs/TTotalisersInputForm.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

// The totalisers dialog on a PC with other regional settings: this test also runs in de_DE
// ("1234,5"), fr_FR (a comma, and a narrow no-break space between thousands) and en_US. What a
// box shows is what is read from it.
class TestRegionalInput : public QObject
{
    Q_OBJECT

private:
    static QLineEdit* box(TTotalisersInputForm& dialog, const char* name)
    {
        return dialog.findChild<QLineEdit*>(name);
    }

private slots:
    void aTypedValueIsTheValueSent_data()
    {
        const QString mark = QLocale::system().decimalPoint();
        // The other decimal mark is no decimal mark here: it is not taken.
        const QString other = mark == "." ? "," : ".";
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<float>("sent");
        QTest::addRow("the PC's decimal mark") << "1234" + mark + "5"
                                               << "1234" + mark + "5" << 1234.5f;
        QTest::addRow("the mark once") << "1" + mark + "2" + mark + "3"
                                       << "1" + mark + "23" << 1.23f;
        QTest::addRow("the other mark") << "12" + other + "5"
                                        << "125" << 125.0f;
        QTest::addRow("a whole number") << "987654"
                                        << "987654" << 987654.0f;
    }
    void aTypedValueIsTheValueSent()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(float, sent);
        TTotalisersInputForm dialog;
        dialog.values[4] = 0.25f;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString mark = QLocale::system().decimalPoint();
        QCOMPARE(box(dialog, "ForwardTotalEB")->text(), "0" + mark + "000");
        QCOMPARE(box(dialog, "OffPeakForwardTotalEB")->text(), "0" + mark + "250");

        QLineEdit* edit = box(dialog, "ForwardTotalEB");
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), shown);
        QTest::mouseClick(dialog.findChild<QPushButton*>("OKBtn"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.values[0], sent);
        // A box left as it was shown sends the value it showed.
        QCOMPARE(dialog.values[4], 0.25f);
    }
};

QTEST_MAIN(TestRegionalInput)
#include "TestRegionalInput.moc"
