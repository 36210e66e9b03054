/*
 * Reads an HTTP date from left to right and prints times to the second. The Take functions cut
 * their piece off the front of a shared view and report whether it fitted, so ParseHttpDate is one
 * chain of calls in the order of the text that stops at the first mismatch. After a failure the
 * view and the calendar fields may be half done, and neither is used further.
 */
#include "http_cache/http_date.h"

#include <vyr/text/scan.h>

#include <algorithm>
#include <charconv>
#include <span>

namespace crypto::chain_verifier {
namespace {

using vyr::text::skip_prefix;

constexpr std::string_view kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed like kMonthNames, from January at 0; TakeDate adds the leap day.
constexpr std::uint16_t kDaysPerMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr std::uint16_t kFebruary = 1;

struct NumberField
{
    std::size_t digits;
    std::uint16_t min;
    std::uint16_t max;
};

constexpr NumberField kDay{2, 1, 31};
constexpr NumberField kYear{4, 1970, 9999};
constexpr NumberField kHour{2, 0, 23};
constexpr NumberField kMinute{2, 0, 59};
/// With the leap second, which the clock cannot show.
constexpr NumberField kSecond{2, 0, 60};
constexpr std::uint16_t kLastSecond = 59;

bool TakeName(std::string_view& text, std::span<const std::string_view> names, std::uint16_t& index) noexcept
{
    for (index = 0; index < names.size(); ++index)
    {
        if (skip_prefix(text, names[index]))
            return true;
    }
    return false;
}

bool TakeNumber(std::string_view& text, NumberField field, std::uint16_t& value) noexcept
{
    const std::string_view digits = vyr::text::take_until(text, field.digits);
    // from_chars takes neither sign nor space here and stops at the first character that is no
    // digit, so only a field made up of digits reaches the end: "06" passes, "+6" and "6 " do not.
    return digits.size() == field.digits && std::from_chars(digits.begin(), digits.end(), value).ptr == digits.end() &&
           value >= field.min && value <= field.max;
}

bool TakeDate(std::string_view& text, vyr::datetime::CalendarTime& time) noexcept
{
    if (!TakeNumber(text, kDay, time.day) || !skip_prefix(text, " ") || !TakeName(text, kMonthNames, time.month) ||
        !skip_prefix(text, " ") || !TakeNumber(text, kYear, time.year))
    {
        return false;
    }
    // kDay admits 31 for every month, so the month's own length is checked once the year is known:
    // 29 Feb passes for 2024 (28 + 1) and fails for 2023.
    const bool hasLeapDay = time.month == kFebruary && vyr::datetime::IsLeapYear(time.year);
    return time.day <= kDaysPerMonth[time.month] + (hasLeapDay ? 1 : 0);
}

bool TakeTimeOfDay(std::string_view& text, vyr::datetime::CalendarTime& time) noexcept
{
    return TakeNumber(text, kHour, time.hour) && skip_prefix(text, ":") && TakeNumber(text, kMinute, time.minute) &&
           skip_prefix(text, ":") && TakeNumber(text, kSecond, time.second);
}

} // namespace

std::optional<vyr::datetime::TimeValue> ParseHttpDate(std::string_view text)
{
    vyr::datetime::CalendarTime time;
    std::uint16_t dayOfWeek = 0;
    // Comparing the whole rest with " GMT" also rejects trailing text.
    if (!TakeName(text, kDayNames, dayOfWeek) || !skip_prefix(text, ", ") || !TakeDate(text, time) ||
        !skip_prefix(text, " ") || !TakeTimeOfDay(text, time) || text != " GMT")
    {
        return std::nullopt;
    }
    // 23:59:60 becomes 23:59:59.
    time.second = std::min(time.second, kLastSecond);
    return vyr::datetime::FromUtcTime(time);
}

vyr::TextStream& operator<<(vyr::TextStream& stream, ShortTime time)
{
    return WriteTimeValue(stream, time.value, vyr::datetime::TimeFormat::Short);
}

} // namespace crypto::chain_verifier
