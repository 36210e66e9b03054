#include <vyr/datetime.h>

#include <os/clock.h>
#include <vyr/format.h>

#include <chrono>

namespace vyr::datetime {
namespace {

namespace chrono = std::chrono;

constexpr std::int64_t kNanosecondsPerTick = 100;
constexpr std::uint32_t kMonthsPerYear = 12;
constexpr int kFirstYear = 1601;
/// The last whole year below 2^63 ticks.
constexpr int kLastYear = 30827;
constexpr chrono::sys_days kFirstDay = chrono::year(kFirstYear) / chrono::January / 1;

constexpr std::uint16_t kYearWidth = 4;
constexpr std::uint16_t kFieldWidth = 2;
constexpr std::uint16_t kMillisecondWidth = 3;

bool HasDate(TimeValue time)
{
    return time.count() <= INT64_MAX;
}

/// How many whole `unit`s lie in what `ticks` has beyond whole `period`s.
std::uint16_t UnitsWithin(std::int64_t ticks, std::int64_t period, std::int64_t unit)
{
    return static_cast<std::uint16_t>(ticks % period / unit);
}

[[noreturn]] void ThrowImpossibleDate()
{
    VYR_THROW_RESULT(TimeSystemError, errInvalidArgument,
                     "Cannot convert system time to file time: " << FormatResult(errInvalidArgument));
}

chrono::sys_days GetDay(const CalendarTime& fields)
{
    // Checked first, because the calendar types keep only the low bits of what they are given.
    if (fields.year < kFirstYear || fields.year > kLastYear || fields.month >= kMonthsPerYear || fields.day > UINT8_MAX)
        ThrowImpossibleDate();
    const chrono::year_month_day date{chrono::year(fields.year), chrono::month(fields.month + 1U),
                                      chrono::day(fields.day)};
    if (!date.ok())
        ThrowImpossibleDate();
    return date;
}

std::int64_t GetTicks(std::uint16_t count, std::int64_t unit, std::int64_t period)
{
    if (count * unit >= period)
        ThrowImpossibleDate();
    return count * unit;
}

} // namespace

TimeValue Now() noexcept
{
    return kUnixEpoch + TimeSpan(os::SystemNanoseconds() / kNanosecondsPerTick);
}

bool IsLeapYear(std::int32_t year) noexcept
{
    constexpr std::int32_t kYearsPerCycle = 400;
    return chrono::year(year % kYearsPerCycle).is_leap();
}

std::uint16_t DaysBeforeMonth(std::uint32_t month, std::int32_t year) noexcept
{
    constexpr std::uint16_t kInCommonYear[kMonthsPerYear] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    if (month >= kMonthsPerYear)
        return 0;
    return static_cast<std::uint16_t>(kInCommonYear[month] + (month > 1 && IsLeapYear(year) ? 1 : 0));
}

CalendarTime ToCalendarTime(TimeValue time)
{
    if (!HasDate(time))
        VYR_THROW_RESULT(TimeSystemError, errInvalidArgument,
                         "Cannot convert a file time to system time format: " << time.count());

    const auto ticks = static_cast<std::int64_t>(time.count());
    const chrono::sys_days day = kFirstDay + chrono::days(ticks / kTicksPerDay);
    const chrono::year_month_day date = day;

    CalendarTime fields;
    fields.year = static_cast<std::uint16_t>(int{date.year()});
    fields.month = static_cast<std::uint16_t>(unsigned{date.month()} - 1);
    fields.day = static_cast<std::uint16_t>(unsigned{date.day()});
    fields.hour = UnitsWithin(ticks, kTicksPerDay, kTicksPerHour);
    fields.minute = UnitsWithin(ticks, kTicksPerHour, kTicksPerMinute);
    fields.second = UnitsWithin(ticks, kTicksPerMinute, kTicksPerSecond);
    fields.millisecond = UnitsWithin(ticks, kTicksPerSecond, kTicksPerMillisecond);
    fields.yday = static_cast<std::uint16_t>(DaysBeforeMonth(fields.month, fields.year) + fields.day - 1);
    fields.wday = static_cast<std::uint16_t>(chrono::weekday(day).c_encoding());
    fields.ticks = TimeSpan(ticks);
    return fields;
}

ZonedCalendarTime ToZonedCalendarTime(TimeValue time, TimeSpan offset)
{
    return {ToCalendarTime(time), offset};
}

TimeValue FromUtcTime(const CalendarTime& fields)
{
    const std::int64_t timeOfDay = GetTicks(fields.hour, kTicksPerHour, kTicksPerDay) +
                                   GetTicks(fields.minute, kTicksPerMinute, kTicksPerHour) +
                                   GetTicks(fields.second, kTicksPerSecond, kTicksPerMinute) +
                                   GetTicks(fields.millisecond, kTicksPerMillisecond, kTicksPerSecond);
    return TimeValue() + TimeSpan((GetDay(fields) - kFirstDay).count(), kTicksPerDay) + TimeSpan(timeOfDay);
}

TimeValue FromLocalTime(const CalendarTime& fields)
{
    const TimeValue shown = FromUtcTime(fields);
    const std::int64_t localSeconds =
        (shown - TimeSpan(fields.millisecond, kTicksPerMillisecond) - kUnixEpoch).TotalSeconds();
    const std::optional<std::int64_t> utcSeconds = os::LocalToUtc(localSeconds);
    if (!utcSeconds)
        VYR_THROW_RESULT(TimeSystemError, errUnspecifiedPlatform, "Cannot get timezone information");

    const TimeValue time = shown + TimeSpan(*utcSeconds - localSeconds, kTicksPerSecond);
    if (!HasDate(time))
        ThrowImpossibleDate();
    return time;
}

TextStream& WriteTimeValue(TextStream& stream, TimeValue time, TimeFormat format)
{
    using text::dec_value;
    if (HasDate(time))
    {
        const CalendarTime fields = ToCalendarTime(time);
        stream << dec_value(fields.year, kYearWidth) << '-' << dec_value(fields.month + 1, kFieldWidth) << '-'
               << dec_value(fields.day, kFieldWidth) << 'T' << dec_value(fields.hour, kFieldWidth) << ':'
               << dec_value(fields.minute, kFieldWidth) << ':' << dec_value(fields.second, kFieldWidth);
        if (format == TimeFormat::Short)
            return stream;
        stream << '.' << dec_value(fields.millisecond, kMillisecondWidth) << 'Z';
    }
    return stream << " (" << time.count() << ")";
}

TextStream& operator<<(TextStream& stream, const TimeValue& time)
{
    return WriteTimeValue(stream, time, TimeFormat::Detailed);
}

} // namespace vyr::datetime
