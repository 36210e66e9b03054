// Conversion between a broken-down UTC time and a count of 100-ns units since 1601-01-01.
#pragma once

#include <cstdint>

namespace crypto::asn1::der {
inline constexpr std::uint32_t kTicksPerSecond = 10'000'000;

struct CalendarTime
{
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;    ///< 60 is a leap second and is carried into the next minute.
    std::uint32_t fraction = 0; ///< 100-ns units within the second.
};

bool IsValidCalendarTime(const CalendarTime& time);
/// `time` must be valid.
std::uint64_t CalendarTimeToFileTime(const CalendarTime& time);
void FileTimeToCalendarTime(CalendarTime& calendar, std::uint64_t time);
} // namespace crypto::asn1::der
