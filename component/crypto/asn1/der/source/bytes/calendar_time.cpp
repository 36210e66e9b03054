#include <crypto/asn1/der/calendar_time.h>

namespace crypto::asn1::der {
namespace {
// Days are counted in eras of 400 Gregorian years whose years begin in March, which puts the leap day last.
constexpr unsigned kYearsPerEra = 400;
constexpr unsigned kDaysPerYear = 365;
constexpr unsigned kDaysPerFourYears = 1461;
constexpr unsigned kDaysPerCentury = 36524;
constexpr unsigned kDaysPerEra = 146097;
constexpr unsigned kDaysPerFiveMonths = 153;
constexpr unsigned kMonthsPerYear = 12;
constexpr unsigned kFebruary = 2;
constexpr unsigned kMarch = 3;

constexpr unsigned kEpochYear = 1601;
/// The day number of 1601-01-01 in that count.
constexpr unsigned kEpochDay = 584694;

constexpr unsigned kHoursPerDay = 24;
constexpr unsigned kMinutesPerHour = 60;
constexpr unsigned kSecondsPerMinute = 60;

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static constexpr std::uint8_t kDays[kMonthsPerYear] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leapYear = year % 4 == 0 && (year % 100 != 0 || year % kYearsPerEra == 0);
    return kDays[month - 1] + (month == kFebruary && leapYear ? 1U : 0U);
}

std::uint64_t DaysBeforeYear(std::uint64_t yearOfEra)
{
    return kDaysPerYear * yearOfEra + yearOfEra / 4 - yearOfEra / 100;
}

std::uint64_t DaysBeforeMonth(std::uint64_t monthsSinceMarch)
{
    return (kDaysPerFiveMonths * monthsSinceMarch + 2) / 5;
}

/// Returns the remainder and keeps the quotient.
std::uint64_t TakeRemainder(std::uint64_t& value, unsigned divisor)
{
    const std::uint64_t remainder = value % divisor;
    value /= divisor;
    return remainder;
}
} // namespace

bool IsValidCalendarTime(const CalendarTime& time)
{
    return time.year >= kEpochYear && time.month >= 1 && time.month <= kMonthsPerYear && time.day >= 1 &&
           time.day <= DaysInMonth(time.year, time.month) && time.hour < kHoursPerDay &&
           time.minute < kMinutesPerHour && time.second <= kSecondsPerMinute && time.fraction < kTicksPerSecond;
}

std::uint64_t CalendarTimeToFileTime(const CalendarTime& time)
{
    const std::uint64_t year = time.year - (time.month < kMarch ? 1U : 0U);
    const unsigned monthsSinceMarch = (time.month + kMonthsPerYear - kMarch) % kMonthsPerYear;
    const std::uint64_t days = year / kYearsPerEra * kDaysPerEra + DaysBeforeYear(year % kYearsPerEra) +
                               DaysBeforeMonth(monthsSinceMarch) + time.day - 1 - kEpochDay;
    const std::uint64_t minutes = (days * kHoursPerDay + time.hour) * kMinutesPerHour + time.minute;
    return (minutes * kSecondsPerMinute + time.second) * kTicksPerSecond + time.fraction;
}

void FileTimeToCalendarTime(CalendarTime& calendar, std::uint64_t time)
{
    calendar.fraction = static_cast<std::uint32_t>(TakeRemainder(time, kTicksPerSecond));
    calendar.second = static_cast<std::uint8_t>(TakeRemainder(time, kSecondsPerMinute));
    calendar.minute = static_cast<std::uint8_t>(TakeRemainder(time, kMinutesPerHour));
    calendar.hour = static_cast<std::uint8_t>(TakeRemainder(time, kHoursPerDay));

    const std::uint64_t era = (time + kEpochDay) / kDaysPerEra;
    const std::uint64_t dayOfEra = (time + kEpochDay) % kDaysPerEra;
    const std::uint64_t leapDays =
        dayOfEra / (kDaysPerFourYears - 1) - dayOfEra / kDaysPerCentury + dayOfEra / (kDaysPerEra - 1);
    const std::uint64_t yearOfEra = (dayOfEra - leapDays) / kDaysPerYear;
    const std::uint64_t dayOfYear = dayOfEra - DaysBeforeYear(yearOfEra);
    const std::uint64_t monthsSinceMarch = (5 * dayOfYear + 2) / kDaysPerFiveMonths;

    calendar.day = static_cast<std::uint8_t>(dayOfYear - DaysBeforeMonth(monthsSinceMarch) + 1);
    calendar.month = static_cast<std::uint8_t>((monthsSinceMarch + kMarch - 1) % kMonthsPerYear + 1);
    calendar.year = static_cast<std::uint16_t>(era * kYearsPerEra + yearOfEra + (calendar.month < kMarch ? 1 : 0));
}
} // namespace crypto::asn1::der
