// UTCTime and GeneralizedTime as BER allows them: YY[YY]MMDDhhmm[ss[.fff]][Z|+hhmm|-hhmm].

#include "ber_values.h"

#include <vyr/trace.h>

#include <optional>

namespace crypto::crypto_provider {
namespace {

namespace datetime = vyr::datetime;

constexpr unsigned kDecimalBase = 10;
constexpr std::size_t kFieldDigits = 2;
constexpr std::size_t kFullYearDigits = 4;
constexpr std::size_t kMicrosecondDigits = 6;
constexpr int kMinutesPerHour = 60;

// Two digits mean a year from 1950 to 2049 (RFC 5280 §4.1.2.5.1).
constexpr unsigned kFirstShortYear = 1950;
constexpr unsigned kYearsPerCentury = 100;

// While the text is being read, `calendar.year` of a UTCTime holds just its two digits;
// ParseAsn1Time adds the century later.
struct TimeFields
{
    datetime::CalendarTime calendar;
    unsigned microsecond = 0;
    std::optional<int> minutesAheadOfUtc; ///< Absent for local time.
};

bool StartsWithDigit(std::string_view text)
{
    return !text.empty() && text.front() >= '0' && text.front() <= '9';
}

bool StartsWithZone(std::string_view text)
{
    return text.starts_with('Z') || text.starts_with('+') || text.starts_with('-');
}

// The text must start with a digit; the callers test that with StartsWithDigit first.
unsigned TakeDigit(std::string_view& text)
{
    const auto digit = static_cast<unsigned>(text.front() - '0');
    text.remove_prefix(1);
    return digit;
}

// Removes the digits it reads from the front of `text`. Too little text gives errBufferTooSmall,
// another character among the digits errInvalidArgument. Up to four digits fit the 16-bit result;
// five could overflow it.
vyr::result_t TakeNumber(std::string_view& text, std::uint16_t& number, std::size_t digits = kFieldDigits)
{
    if (text.size() < digits)
        return vyr::errBufferTooSmall;
    for (number = 0; digits > 0; --digits)
    {
        if (!StartsWithDigit(text))
            return vyr::errInvalidArgument;
        number = static_cast<std::uint16_t>(number * kDecimalBase + TakeDigit(text));
    }
    return vyr::sOK;
}

/// `text` starts behind the full stop. Digits beyond the microsecond are dropped.
vyr::result_t TakeFraction(std::string_view& text, unsigned& microseconds)
{
    if (text.empty())
        return vyr::errBufferTooSmall;
    // Missing places count as zeros, which scales the fraction: "5" becomes 500000 and "1234567"
    // becomes 123456. `microseconds` has to be 0 on entry.
    for (std::size_t place = 0; place < kMicrosecondDigits; ++place)
        microseconds = microseconds * kDecimalBase + (StartsWithDigit(text) ? TakeDigit(text) : 0);
    while (StartsWithDigit(text))
        text.remove_prefix(1);
    return text.empty() || StartsWithZone(text) ? vyr::sOK : vyr::errInvalidArgument;
}

// The text must start with Z, + or -, as StartsWithZone has found. Z leaves hours and minutes at
// 0.
vyr::result_t ReadZone(std::string_view text, int& minutesAheadOfUtc)
{
    std::uint16_t hours = 0;
    std::uint16_t minutes = 0;
    const char designator = text.front();
    text.remove_prefix(1);
    if (designator != 'Z')
    {
        VYR_PASS_IF_FAILED(TakeNumber(text, hours));
        VYR_PASS_IF_FAILED(TakeNumber(text, minutes));
    }
    // The sign covers the minutes as well: "-0530" gives -(5 * 60 + 30) = -330.
    minutesAheadOfUtc = (designator == '-' ? -1 : 1) * (hours * kMinutesPerHour + minutes);
    return vyr::sOK;
}

// Each step takes its part off the front of `text`, so the order of the calls is the order of the
// fields in the encoding.
vyr::result_t ReadTimeFields(std::string_view text, std::size_t yearDigits, TimeFields& fields)
{
    datetime::CalendarTime& calendar = fields.calendar;
    VYR_PASS_IF_FAILED(TakeNumber(text, calendar.year, yearDigits));
    VYR_PASS_IF_FAILED(TakeNumber(text, calendar.month));
    // The calendar counts months from 0. The month is unsigned, so "00" would wrap to 65535 in the
    // subtraction below. Too high a month or day is not caught here but left to the calendar
    // conversion.
    if (calendar.month == 0)
        return vyr::errInvalidArgument;
    --calendar.month;
    VYR_PASS_IF_FAILED(TakeNumber(text, calendar.day));
    VYR_PASS_IF_FAILED(TakeNumber(text, calendar.hour));
    VYR_PASS_IF_FAILED(TakeNumber(text, calendar.minute));

    // Seconds may be left out just where the zone follows the minutes at once, as in
    // "2401011200Z"; otherwise two more digits are required.
    if (!StartsWithZone(text))
        VYR_PASS_IF_FAILED(TakeNumber(text, calendar.second));
    if (text.starts_with('.'))
    {
        text.remove_prefix(1);
        VYR_PASS_IF_FAILED(TakeFraction(text, fields.microsecond));
    }
    // The emplace marks the time as having a zone, even for Z with its offset of 0. Without it the
    // caller takes the fields as local time.
    return StartsWithZone(text) ? ReadZone(text, fields.minutesAheadOfUtc.emplace()) : vyr::sOK;
}

std::uint16_t ExpandShortYear(unsigned year)
{
    // Counts the years from 1950. 50 gives 0 and so 1950, 99 gives 49 and so 1999, 0 gives 50 and
    // so 2000, and 49 gives 99 and so 2049. Adding a century first keeps the unsigned difference
    // from falling below zero.
    const unsigned yearsSinceFirst = (year + kYearsPerCentury - kFirstShortYear % kYearsPerCentury) % kYearsPerCentury;
    return static_cast<std::uint16_t>(kFirstShortYear + yearsSinceFirst);
}

} // namespace

// An impossible date, such as 30 February, is malformed input and no exception.
vyr::result_t ParseAsn1Time(const BerReader& element, vyr::datetime::TimeValue& time)
try
{
    // A string put together from segments is not supported. An empty constructed one goes on and
    // fails below for lack of digits.
    if (element.IsConstructed() && !element.Content().empty())
        return vyr::errNotImplemented;

    // Any tag other than UtcTime is read with a year of four digits, so the caller has to make
    // sure that the element is a time.
    const bool shortYear = element.GetTag() == tag::UtcTime;
    TimeFields fields;
    VYR_PASS_IF_FAILED(
        ReadTimeFields(vyr::AsText(element.Content()), shortYear ? kFieldDigits : kFullYearDigits, fields));
    const datetime::TimeSpan fraction(fields.microsecond, datetime::kTicksPerMicrosecond);

    // A UTCTime without a zone gets no century, so the calendar refuses it.
    if (!fields.minutesAheadOfUtc)
    {
        time = datetime::FromLocalTime(fields.calendar) + fraction;
        return vyr::sOK;
    }

    if (shortYear)
        fields.calendar.year = ExpandShortYear(fields.calendar.year);
    const datetime::TimeValue shown = datetime::FromUtcTime(fields.calendar) + fraction;
    const datetime::TimeSpan offset(*fields.minutesAheadOfUtc, datetime::kTicksPerMinute);
    // A moment before the first tick would wrap into the far future.
    if (shown - datetime::TimeValue() < offset)
        return vyr::errInvalidArgument;
    // The offset says how far the shown time is ahead of UTC, so it is subtracted: 12:00+0200 is
    // 10:00 UTC, and 12:00-0530 is 17:30 UTC.
    time = shown - offset;
    return vyr::sOK;
}
catch (const datetime::TimeSystemError& error)
{
    // Just the calendar's own errors become results; other exceptions pass on to the caller.
    return error.GetResult();
}

} // namespace crypto::crypto_provider
