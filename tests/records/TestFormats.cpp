/*
 * Checks the Formats helpers against fixed expected strings using Qt Test data-driven slots: each
 * *_data slot fills a table and its partner slot fetches one row at a time and compares. The float
 * and double rows pin the pattern syntax, in which '0' is a required digit and '#' an optional
 * one, along with rounding half away from zero, carries into the integer part, sign handling and
 * NaN and infinity. The date rows encode board timestamps through encodeTDateTime and check four
 * renderings of one value under the C locale. The hex check is a single direct comparison.
 */
#include "records/BoardTime.h"
#include "records/Formats.h"

#include <QtTest>

#include <limits>

using Q7Data::TDateTime;

class TestFormats : public QObject
{
    Q_OBJECT

private slots:
    void floats_data()
    {
        // The pattern column holds the raw C string that formatFloat takes, so it is kept as bytes
        // rather than as a QString.
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        // In "0.0####" one decimal is required and four more may follow, so 2.0 keeps its single
        // zero instead of printing "2".
        QTest::addRow("2.0") << QByteArray("0.0####") << 2.0f << "2.0";
        QTest::addRow("3 gets one decimal") << QByteArray("0.0####") << 3.0f << "3.0";
        QTest::addRow("2.5") << QByteArray("0.0####") << 2.5f << "2.5";
        QTest::addRow("0.000001 rounds to 0.0") << QByteArray("0.0####") << 0.000001f << "0.0";
        // 12.345678 has six decimals but the pattern allows five, so the sixth digit 8 rounds the
        // fifth up and gives 12.34568.
        QTest::addRow("12.345678") << QByteArray("0.0####") << 12.345678f << "12.34568";
        QTest::addRow("0.1234567") << QByteArray("0.0####") << 0.1234567f << "0.12346";
        QTest::addRow("1") << QByteArray("0.0####") << 1.0f << "1.0";
        QTest::addRow("1.5") << QByteArray("0.0####") << 1.5f << "1.5";
        // 0.99999 has exactly five decimals, the most the pattern allows, so no rounding happens
        // and all of them stay.
        QTest::addRow("0.99999 stays") << QByteArray("0.0####") << 0.99999f << "0.99999";
        // Rounded to five decimals, 2.000004 becomes 2.00000. The optional zeros are then dropped
        // back to the one required decimal.
        QTest::addRow("2.000004 drops") << QByteArray("0.0####") << 2.000004f << "2.0";
        // At five decimals the 6 rounds up and carries through every 9 into the integer part:
        // 0.999996 becomes 1.00000 and is printed as 1.0.
        QTest::addRow("0.999996 carries") << QByteArray("0.0####") << 0.999996f << "1.0";
        QTest::addRow("negative") << QByteArray("0.0####") << -1.25f << "-1.25";
        // A negative value that rounds to zero is expected without a minus sign.
        QTest::addRow("tiny negative has no sign") << QByteArray("0.0####") << -0.000001f << "0.0";
        // 16777216 is 2 to the power 24 and is exactly representable as a float. It must come out
        // as plain digits, not in exponent form.
        QTest::addRow("large") << QByteArray("0.0####") << 16777216.0f << "16777216.0";
        // 0.125 is exact in binary, so this is a true tie at two decimals, and it rounds away from
        // zero to 0.13.
        QTest::addRow("0.00 half away from zero") << QByteArray("0.00") << 0.125f << "0.13";
        // The tie rounds away from zero on the negative side too, giving -0.13 rather than -0.12.
        QTest::addRow("0.00 negative half") << QByteArray("0.00") << -0.125f << "-0.13";
        QTest::addRow("0.00 below half") << QByteArray("0.00") << 0.0049f << "0.00";
        // The float nearest 9.995 is slightly below it, so rounding sees a value under the tie and
        // gives 9.99. The expected text depends on the binary value, not on the decimal literal.
        QTest::addRow("0.00 of 9.995f (just below)") << QByteArray("0.00") << 9.995f << "9.99";
        // Rounding 99.999 to two decimals carries through both decimals and both integer digits,
        // so the result gains a digit: 100.00.
        QTest::addRow("0.00 carries into integer") << QByteArray("0.00") << 99.999f << "100.00";
        QTest::addRow("0.000") << QByteArray("0.000") << 1.0f << "1.000";
        // With five required zeros, 0.5 is padded out to 0.50000.
        QTest::addRow("0.00000") << QByteArray("0.00000") << 0.5f << "0.50000";
        QTest::addRow("0.000000") << QByteArray("0.000000") << 12.345678f << "12.345678";
        // NaN and infinity are not formatted as numbers; the expected text is upper-case, and
        // negative infinity keeps its sign.
        QTest::addRow("NaN") << QByteArray("0.0####") << std::numeric_limits<float>::quiet_NaN() << "NAN";
        QTest::addRow("-inf") << QByteArray("0.00") << -std::numeric_limits<float>::infinity() << "-INF";
    }
    void floats()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(float, value);
        QFETCH(QString, text);
        // The pattern is handed over as a null-terminated char pointer taken from the QByteArray.
        QCOMPARE(Formats::formatFloat(pattern.constData(), value), text);
    }

    void computedDoubles_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A flow of 1 L/s in ML/Day, as the two report paths write it.
        QTest::addRow("flow 0.00") << QByteArray("0.00") << 1.0f * 86400 * 0.000001 << "0.09";
        // Because 0.000001 is a double literal, the product 1.0f * 86400 * 0.000001 is computed in
        // double, about 0.0864. At two decimals this rounds to 0.09; with five required digits the
        // trailing zero stays, giving 0.08640.
        QTest::addRow("flow 0.00000") << QByteArray("0.00000") << 1.0f * 86400 * 0.000001 << "0.08640";
        // A total of 12345.678 in megalitres.
        QTest::addRow("total") << QByteArray("0.000000") << double(12345.678f) * 0.001 << "12.345678";
        // 4.9e-324 is the smallest positive subnormal double. It rounds to zero and is printed
        // with the one required decimal.
        QTest::addRow("smallest double") << QByteArray("0.0####") << 4.9e-324 << "0.0";
        // The largest finite double must be written out in full as integer digits, with no
        // exponent, followed by the two required decimals.
        QTest::addRow("largest double")
            << QByteArray("0.00") << 1.7976931348623157e308
            << QString("179769313486231570814527423731704356798070567525844996598917476803"
                       "157260780028538760589558632766878171540458953514382464234321326889"
                       "464182768467546703537516986049910576551282076245490090389328944075"
                       "868508455133942304583236903222948165808559332123348274797826204144"
                       "723168738177180919299881250404026184124858368.00");
    }
    void computedDoubles()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(Formats::formatFloat(pattern.constData(), value), text);
    }

    void hex()
    {
        // Each byte is expected as two upper-case hex digits followed by a space, including after
        // the last byte.
        QCOMPARE(Formats::hexBytes({0x01, 0x02, 0x0A, 0x0B, 0x0C, 0xFF}), QString("01 02 0A 0B 0C FF "));
    }

    void integers()
    {
        QCOMPARE(Formats::hu(65535), QString("65535"));
        QCOMPARE(Formats::lu(4294967295u), QString("4294967295"));
        QCOMPARE(Formats::hd(-32768), QString("-32768"));
    }

    void dates_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("dayMonth");
        QTest::addColumn<QString>("longDate");
        QTest::addColumn<QString>("standard");
        // Under the C locale: short date "d MMM yyyy", long time "HH:mm:ss".
        QTest::addRow("zero date-time") << 0.0 << "00:00:00"
                                        << "30/Dec"
                                        << "30 Dec, 1899"
                                        << "30 Dec 1899";
        // The lambda builds a board Timestamp from calendar fields, storing the year as its offset
        // from 2000 in one byte. It encodes the Timestamp with encodeTDateTime and unwraps the
        // optional with value(), so a rejected date would throw inside the data table.
        const auto v = [](int y, int mo, int d, int h, int mi, int s) {
            return Q7Data::encodeTDateTime({std::uint8_t(y - 2000), std::uint8_t(mo), std::uint8_t(d),
                                            std::uint8_t(h), std::uint8_t(mi), std::uint8_t(s)})
                .value();
        };
        // dayMonth and dayMonthYear zero-pad the day ("08"), while the standard form uses the
        // unpadded day ("8") and appends the time when it is not midnight.
        QTest::addRow("afternoon") << v(2026, 12, 8, 14, 5, 9) << "14:05:09"
                                   << "08/Dec"
                                   << "08 Dec, 2026"
                                   << "8 Dec 2026 14:05:09";
        // At exactly midnight the standard form is expected to carry the date only. 29 Feb 2016 is
        // a valid leap day.
        QTest::addRow("midnight is the date alone") << v(2016, 2, 29, 0, 0, 0) << "00:00:00"
                                                    << "29/Feb"
                                                    << "29 Feb, 2016"
                                                    << "29 Feb 2016";
        // Just one second after midnight is enough to bring the time back into the standard form.
        QTest::addRow("one second past midnight") << v(2016, 2, 29, 0, 0, 1) << "00:00:01"
                                                  << "29/Feb"
                                                  << "29 Feb, 2016"
                                                  << "29 Feb 2016 00:00:01";
    }
    void dates()
    {
        QFETCH(double, value);
        QFETCH(QString, time);
        QFETCH(QString, dayMonth);
        QFETCH(QString, longDate);
        QFETCH(QString, standard);
        // The same double goes into all four formatters. timeOfDay keeps the fixed "HH:mm:ss"
        // shape, and the other three depend on the locale.
        QCOMPARE(Formats::timeOfDay(TDateTime(value)), time);
        QCOMPARE(Formats::dayMonth(TDateTime(value)), dayMonth);
        QCOMPARE(Formats::dayMonthYear(TDateTime(value)), longDate);
        QCOMPARE(Formats::dateTime(TDateTime(value)), standard);
    }
};

QTEST_GUILESS_MAIN(TestFormats)
#include "TestFormats.moc"
