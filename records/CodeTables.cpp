/*
 * Maps numeric codes from the board records to display texts through fixed tables, where each
 * table index equals the code value. Any code outside a table, or one whose slot is null, yields
 * an empty QString.
 */
#include "records/CodeTables.h"

#include <array>

namespace CodeTables {

namespace {

template <std::size_t N> QString lookup(const std::array<const char*, N>& texts, long long code)
{
    // Rejects negative codes, codes past the table end and null slots, so a caller gets an empty
    // string rather than an exception.
    if (code < 0 || static_cast<std::size_t>(code) >= N || texts[static_cast<std::size_t>(code)] == nullptr)
        return QString();
    return QString::fromLatin1(texts[static_cast<std::size_t>(code)]);
}

} // namespace

QString volumeUnit(std::uint16_t code)
{
    static constexpr std::array<const char*, 12> kTexts = {
        "MEGA LITRES",     "CUBIC METRES",     "KILO LITRES",           "LITRES",
        "CUBIC FEET",      "IMPERIAL GALLONS", "IMPERIAL MEGA_GALLONS", "US GALLONS",
        "US MEGA GALLONS", "ACRE FEET",        "SPECIAL UNITS FACTOR",  "METER"};
    // Code 0 gives "MEGA LITRES" and 11 gives "METER"; 12 and above give an empty text.
    return lookup(kTexts, code);
}

QString timeUnit(std::uint16_t code)
{
    static constexpr std::array<const char*, 5> kTexts = {"Seconds", "Minutes", "Hours", "Days",
                                                          "Special Factor"};
    return lookup(kTexts, code);
}

QString alarmSource(std::uint16_t code)
{
    // Codes 3 to 7 are padded to the width of "PIPE_NOT_FULL"; "LOW_BATTERY" is not.
    static constexpr std::array<const char*, 8> kTexts = {nullptr,         "LOW_BATTERY",   "PIPE_NOT_FULL",
                                                          "SYSTEM_FAULT ", "LO_FLOW      ", "HI_FLOW      ",
                                                          "FWD_FLOW     ", "REV_FLOW     "};
    // Code 0 hits the null slot and returns an empty text, as do codes 8 and above.
    return lookup(kTexts, code);
}

QString outputQuantity(int code)
{
    static constexpr std::array<const char*, 6> kTexts = {"Velocity, ", "Flow rate, ", "Mass Flow, ",
                                                          "Fwd Flow, ", "Rev Flow, ",  "Net Total, "};
    // Each text ends with a comma and a blank, ready for a unit to follow.
    return lookup(kTexts, code);
}

QString serialProtocolMode(std::int16_t code)
{
    static constexpr std::array<const char*, 3> kTexts = {"RS232", "RS485", "RS422"};
    // Negative values, which the signed field can hold, give an empty text.
    return lookup(kTexts, code);
}

QString baudRate(std::int16_t code)
{
    static constexpr std::array<const char*, 3> kTexts = {"9600", "19200", "38400"};
    return lookup(kTexts, code);
}

QString pipeSizeUnits(std::uint16_t code)
{
    static constexpr std::array<const char*, 2> kTexts = {"millimeters", "inches"};
    return lookup(kTexts, code);
}

QString filterFrequency(std::uint16_t code)
{
    static constexpr std::array<const char*, 3> kTexts = {"50 Hertz", "60 Hertz", "Combined 50/60 Hertz"};
    return lookup(kTexts, code);
}

QString optionCard(int code)
{
    static constexpr std::array<const char*, 8> kTexts = {"EMPTY SLOT",   "CARD BLUETOOTH", "CARD ISOL COMMS",
                                                          "EMPTY SLOT",   "CARD DEBUG",     "CARD MODEM",
                                                          "CARD 4TO20AB", "CARD DIO EXPANS"};
    // Code 31 is caught before the lookup, which would reject it as past the eight entries; codes
    // 0 and 3 also read as an empty slot.
    if (code == 31)
        return QStringLiteral("EMPTY SLOT");
    return lookup(kTexts, code);
}

} // namespace CodeTables
