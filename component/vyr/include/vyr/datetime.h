// Points in time and spans, in ticks of 100 ns, and the Gregorian calendar over them.
#pragma once

#include <vyr/exception.h>
#include <vyr/holders.h>

#include <compare>
#include <cstdint>

namespace vyr::datetime {

inline constexpr std::int64_t kTicksPerMicrosecond = 10;
inline constexpr std::int64_t kTicksPerMillisecond = 1000 * kTicksPerMicrosecond;
inline constexpr std::int64_t kTicksPerSecond = 1000 * kTicksPerMillisecond;
inline constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
inline constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
inline constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

class TimeSpan
{
public:
    constexpr TimeSpan() noexcept = default;
    /// As in TimeSpan(90, kTicksPerMinute).
    constexpr explicit TimeSpan(std::int64_t count, std::int64_t ticksPerUnit = 1) noexcept
        : ticks_(
              static_cast<std::int64_t>(static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(ticksPerUnit)))
    {}

    constexpr std::int64_t count() const noexcept { return ticks_; }
    constexpr std::int64_t TotalHours() const noexcept { return ticks_ / kTicksPerHour; }
    constexpr std::int64_t TotalMinutes() const noexcept { return ticks_ / kTicksPerMinute; }
    constexpr std::int64_t TotalSeconds() const noexcept { return ticks_ / kTicksPerSecond; }
    constexpr std::int64_t HourPart() const noexcept { return ticks_ % kTicksPerDay / kTicksPerHour; }
    constexpr std::int64_t MinutePart() const noexcept { return ticks_ % kTicksPerHour / kTicksPerMinute; }

    constexpr auto operator<=>(const TimeSpan&) const noexcept = default;

private:
    std::int64_t ticks_ = 0;
};

/// Ticks since 1601-01-01 00:00:00 UTC, kept as the two words of a file time. Arithmetic wraps.
class TimeValue
{
public:
    constexpr TimeValue() noexcept = default;
    constexpr explicit TimeValue(std::uint64_t ticks) noexcept : ticks_(detail::uint64_value::make(ticks)) {}

    /// Marks a date that is not there.
    static constexpr TimeValue Invalid() noexcept { return TimeValue(UINT64_MAX); }

    constexpr std::uint64_t count() const noexcept { return ticks_.get(); }

    constexpr auto operator<=>(const TimeValue&) const noexcept = default;

    constexpr TimeValue operator+(TimeSpan span) const noexcept
    {
        return TimeValue(count() + static_cast<std::uint64_t>(span.count()));
    }
    constexpr TimeValue operator-(TimeSpan span) const noexcept
    {
        return TimeValue(count() - static_cast<std::uint64_t>(span.count()));
    }
    constexpr TimeSpan operator-(TimeValue other) const noexcept
    {
        return TimeSpan(static_cast<std::int64_t>(count() - other.count()));
    }

private:
    detail::uint64_value ticks_;
};

// Times cross the interfaces inside records and by value, where hosts built against a 64-bit count read them.
static_assert(sizeof(TimeValue) == sizeof(std::uint64_t));
static_assert(alignof(TimeValue) == alignof(std::uint64_t));

inline constexpr TimeValue kUnixEpoch{11'644'473'600 * kTicksPerSecond};

struct CalendarTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0; ///< 0 is January.
    std::uint16_t day = 0;   ///< From 1.
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t millisecond = 0;

    // These follow from the fields above, and are not read when a value is made.
    std::uint16_t yday = 0; ///< From 0.
    std::uint16_t wday = 0; ///< 0 is Sunday.
    bool isdst = false;
    TimeSpan ticks;
};

struct ZonedCalendarTime : CalendarTime
{
    TimeSpan offset; ///< Of the fields from UTC.
};

/// A value without a date, or a date without a value.
class TimeSystemError : public ExceptionBase<TimeSystemError, SystemException>
{
public:
    using ExceptionBase::ExceptionBase;
};

/// By the machine's clock.
TimeValue Now() noexcept;

bool IsLeapYear(std::int32_t year) noexcept;
/// `month` counts from 0; a month that does not exist gives 0.
std::uint16_t DaysBeforeMonth(std::uint32_t month, std::int32_t year) noexcept;

// A value of 2^63 ticks or more throws TimeSystemError.
CalendarTime ToCalendarTime(TimeValue time);
ZonedCalendarTime ToZonedCalendarTime(TimeValue time, TimeSpan offset);

// An impossible date, or one before 1601, throws TimeSystemError.
TimeValue FromUtcTime(const CalendarTime& fields);
TimeValue FromLocalTime(const CalendarTime& fields);

enum class TimeFormat
{
    Short = 0,    ///< 2024-02-29T12:34:56
    Detailed = 1, ///< 2024-02-29T12:34:56.789Z (133536836967890000)
};

/// A value without a date prints as its count alone.
TextStream& WriteTimeValue(TextStream& stream, TimeValue time, TimeFormat format);
TextStream& operator<<(TextStream& stream, const TimeValue& time);

} // namespace vyr::datetime
