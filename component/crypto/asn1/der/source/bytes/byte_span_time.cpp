/*
 * Turns the text of UTCTime and GeneralizedTime elements into a 64-bit time. The two readers get
 * the year in their own ways and share the rest: the other fields, the calendar check and the
 * conversion. Text without seconds or without a closing 'Z' is refused, and `time` is then not
 * written.
 */
#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/calendar_time.h>

#include "encoding_rules.h"

#include <initializer_list>

namespace crypto::asn1::der {
namespace {
// Overflow is not checked, so `count` must suit the type; two digits fit in eight bits.
template <typename Unsigned>
bool ParseDecimalDigits(ByteSpan& text, std::size_t count, Unsigned& value)
{
    ByteSpan digits;
    if (!ByteSpanGetBytes(text, digits, count))
        return false;
    value = 0;
    for (const std::uint8_t digit : digits)
    {
        if (digit < '0' || digit > '9')
            return false;
        value = static_cast<Unsigned>(value * 10 + (digit - '0'));
    }
    return true;
}

/// DER wants at least one digit and no trailing zero (X.690 §11.7.3). Digits below 100 ns are checked and dropped.
bool ParseTimeFraction(ByteSpan text, std::uint32_t& fraction)
{
    std::uint8_t point = 0;
    if (!ByteSpanGetU8(text, point) || point != '.' || text.empty() || text.back() == '0')
        return false;
    // With 100 ns ticks, ".25" adds 2 * 1000000 + 5 * 100000 = 2500000, so `fraction` must start
    // at 0. After seven digits the weight is 0.
    for (std::uint32_t weight = kTicksPerSecond / 10; !text.empty(); weight /= 10)
    {
        std::uint32_t digit = 0;
        if (!ParseDecimalDigits(text, 1, digit))
            return false;
        fraction += digit * weight;
    }
    return true;
}

/// Reads what follows the year: "MMDDHHMMSS", perhaps a fraction, and "Z".
bool ParseAfterYear(ByteSpan text, CalendarTime calendar, bool allowFraction, std::uint64_t& time)
{
    for (std::uint8_t* field : {&calendar.month, &calendar.day, &calendar.hour, &calendar.minute, &calendar.second})
    {
        if (!ParseDecimalDigits(text, 2, *field))
            return false;
    }
    // Taken off the end first, so that what remains is either nothing or the fraction.
    std::uint8_t zone = 0;
    if (!ByteSpanGetLastU8(text, zone) || zone != 'Z')
        return false;
    if (!text.empty() && !(allowFraction && ParseTimeFraction(text, calendar.fraction)))
        return false;
    // Two digits can spell month 13, so the fields are checked before the conversion.
    if (!IsValidCalendarTime(calendar))
        return false;
    time = CalendarTimeToFileTime(calendar);
    return true;
}
} // namespace

bool ByteSpanGetAsn1Time(ByteSpan& span, std::uint64_t& time)
{
    // Peeking consumes nothing, so any other tag fails with the span untouched.
    if (ByteSpanPeekAsn1Tag(span, kAsn1UtcTime))
        return ByteSpanGetAsn1UtcTime(span, time);
    return ByteSpanPeekAsn1Tag(span, kAsn1GeneralizedTime) && ByteSpanGetAsn1GeneralizedTime(span, time, false);
}

bool ByteSpanGetAsn1UtcTime(ByteSpan& span, std::uint64_t& time)
{
    ByteSpan text;
    CalendarTime calendar;
    if (!ByteSpanGetAsn1(span, &text, kAsn1UtcTime) || !ParseDecimalDigits(text, 2, calendar.year))
        return false;
    // Starts from the century of the first year. For a window that opens in 1950, "50" gives 1950,
    // while "49" gives 1949, which is too early and becomes 2049.
    calendar.year += kFirstUtcTimeYear - kFirstUtcTimeYear % kYearsPerCentury;
    if (calendar.year < kFirstUtcTimeYear)
        calendar.year += kYearsPerCentury;
    return ParseAfterYear(text, calendar, false, time);
}

bool ByteSpanGetAsn1GeneralizedTime(ByteSpan& span, std::uint64_t& time, bool allowFraction)
{
    ByteSpan text;
    CalendarTime calendar;
    return ByteSpanGetAsn1(span, &text, kAsn1GeneralizedTime) && ParseDecimalDigits(text, 4, calendar.year) &&
           ParseAfterYear(text, calendar, allowFraction, time);
}
} // namespace crypto::asn1::der
