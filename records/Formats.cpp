/*
 * Turns numbers and board date-times into report text and reads date-times back. formatFloat reads
 * the decimal pattern as minimum and maximum decimals, expands the value's exact binary digits,
 * then rounds by hand and trims optional zeros. The date helpers use the system locale's month
 * names and its short date and long time formats, with any time-zone token removed; parseDateTime
 * reads that same combined format back.
 */
#include "records/Formats.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace Formats {

namespace {

struct Pattern
{
    int minDecimals = 0;
    int maxDecimals = 0;
};

Pattern parse(const char* pattern)
{
    // Only characters after the first point count: each '0' raises both bounds and each '#' only
    // the maximum, so "0.0##" gives 1 and 3, and a pattern with no point gives 0 and 0.
    Pattern p;
    const char* point = std::strchr(pattern, '.');
    if (!point)
        return p;
    for (const char* c = point + 1; *c; ++c) {
        if (*c == '0') {
            ++p.minDecimals;
            ++p.maxDecimals;
        } else if (*c == '#') {
            ++p.maxDecimals;
        }
    }
    return p;
}

// The exact decimal expansion of a finite double, digits only, with the point after
// `intDigits`. A double's last bit is worth 2^(exponent - 53), which takes exactly
// 53 - exponent decimals (at most 1074, for the smallest), so no rounding happens here.
struct Expansion
{
    std::string digits;
    std::size_t intDigits = 0;
};

Expansion exactDigits(double magnitude, int minDecimals)
{
    int exponent = 0;
    std::frexp(magnitude, &exponent);
    // Asks for enough decimals to hold every binary digit, and at least minDecimals; for example,
    // 0.125 has exponent -2, so 55 decimals are requested.
    const int decimals = std::max(minDecimals, std::clamp(53 - exponent, 0, 1074));
    // The 330 extra characters hold the integer part (a finite double has at most 309 integer
    // digits) plus the point.
    std::string buffer(static_cast<std::size_t>(decimals) + 330, '\0');
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::fixed, decimals);
    buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
    Expansion e;
    const std::size_t point = buffer.find('.');
    e.intDigits = point == std::string::npos ? buffer.size() : point;
    e.digits = buffer.substr(0, e.intDigits) +
               (point == std::string::npos ? std::string() : buffer.substr(point + 1));
    return e;
}

} // namespace

QString formatFloat(const char* pattern, double value)
{
    return formatFloat(pattern, value, QLocale::system());
}

QString formatFloat(const char* pattern, double value, const QLocale& locale)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");

    const Pattern p = parse(pattern);
    // Asking for one decimal past the maximum makes sure the digit that decides the rounding is
    // present.
    Expansion e = exactDigits(std::fabs(value), p.maxDecimals + 1);
    // Keep the integer digits and maxDecimals decimals; round on the first dropped digit.
    // Halves round away from zero (a technician reads 0.125 as 0.13, not 0.12).
    const std::size_t keep = e.intDigits + static_cast<std::size_t>(p.maxDecimals);
    std::string kept = e.digits.substr(0, keep);
    // Pattern "0.00" with 0.125 gives digits "0125" with intDigits 1; keep is 3, so "012" is kept,
    // and the dropped '5' raises it to "013", shown as 0.13.
    if (keep < e.digits.size() && e.digits[keep] >= '5') {
        int at = static_cast<int>(kept.size()) - 1;
        while (at >= 0 && kept[static_cast<std::size_t>(at)] == '9')
            kept[static_cast<std::size_t>(at--)] = '0';
        if (at >= 0)
            ++kept[static_cast<std::size_t>(at)];
        else {
            // Every kept digit was 9, so the carry adds a new leading digit: "99" becomes "100".
            kept.insert(kept.begin(), '1');
            ++e.intDigits;
        }
    }
    std::string integer = kept.substr(0, e.intDigits);
    std::string decimals = kept.substr(e.intDigits);
    // Strips leading zeros but keeps at least one integer digit, so 0.5 shows as "0.5" and not
    // ".5".
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    // Drops trailing zeros only down to the pattern's count of '0's.
    while (static_cast<int>(decimals.size()) > p.minDecimals && decimals.back() == '0')
        decimals.pop_back();

    // The sign depends on the rounded digits, so -0.001 with pattern "0.##" prints "0" and not
    // "-0".
    const bool zero = kept.find_first_not_of('0') == std::string::npos;
    QString text;
    if (value < 0 && !zero)
        text += QLatin1Char('-');
    text += QString::fromStdString(integer);
    if (!decimals.empty())
        text += locale.decimalPoint() + QString::fromStdString(decimals);
    return text;
}

QString hexByte(std::uint8_t v)
{
    // Width 2 with '0' as the fill pads single digits, so 10 becomes "0A".
    return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexBytes(const std::array<std::uint8_t, 6>& bytes)
{
    QString text;
    for (std::uint8_t b : bytes)
        text += hexByte(b) + QLatin1Char(' ');
    return text;
}

namespace {

QString twoDigits(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString shortMonth(const QDate& d)
{
    return QLocale::system().monthName(d.month(), QLocale::ShortFormat);
}

// The long time format without a time-zone part: the value carries no zone, and the
// PC's long time format this stands for has none.
QString longTimeFormat()
{
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
    // Removes each 't' token together with the blanks before it, then trims the result.
    return QLocale::system().timeFormat(QLocale::LongFormat).remove(zone).trimmed();
}

} // namespace

QString timeOfDay(Q7Data::TDateTime value)
{
    const QTime t = value.time();
    return twoDigits(t.hour()) + QLatin1Char(':') + twoDigits(t.minute()) + QLatin1Char(':') +
           twoDigits(t.second());
}

QString dayMonth(Q7Data::TDateTime value)
{
    const QDate d = value.date();
    return twoDigits(d.day()) + QLatin1Char('/') + shortMonth(d);
}

QString dayMonthYear(Q7Data::TDateTime value)
{
    const QDate d = value.date();
    return twoDigits(d.day()) + QLatin1Char(' ') + shortMonth(d) + QStringLiteral(", ") +
           QString::number(d.year());
}

QString dateTime(Q7Data::TDateTime value)
{
    const QLocale locale = QLocale::system();
    const QDate d = value.date();
    const QTime t = value.time();
    const QString date = locale.toString(d, locale.dateFormat(QLocale::ShortFormat));
    // Only an exact midnight drops the time part; any nonzero millisecond count keeps it.
    if (t.msecsSinceStartOfDay() == 0)
        return date;
    return date + QLatin1Char(' ') + locale.toString(t, longTimeFormat());
}

std::optional<QDateTime> parseDateTime(const QString& text, const QDate& near)
{
    const QLocale locale = QLocale::system();
    const QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    // Tries the full date-time form first, then the date alone taken as midnight, matching both
    // forms dateTime writes.
    QDateTime at = locale.toDateTime(text, dateFormat + QLatin1Char(' ') + longTimeFormat());
    if (!at.isValid()) {
        const QDate midnight = locale.toDate(text, dateFormat);
        if (!midnight.isValid())
            return std::nullopt;
        at = QDateTime(midnight, QTime(0, 0));
    }
    // Qt reads "yy" as 19yy; a short date format with two-digit years would put the board
    // clock a century away.
    if (near.isValid()) {
        // Moves the year by whole centuries toward near: a parsed 1925 with near in 2024 gives
        // qRound(0.99) = 1, so the year becomes 2025.
        const int centuries = qRound((near.year() - at.date().year()) / 100.0);
        at = at.addYears(centuries * 100);
    }
    return at;
}

} // namespace Formats
