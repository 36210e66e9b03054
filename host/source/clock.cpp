#include <host/clock.h>
#include <vyr/format.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace host {

using namespace vyr::datetime;

TimeValue Clock::GetCurrentTime()
{
    const TimeValue fixed = fixed_;
    return fixed == TimeValue() ? Now() : fixed;
}

std::optional<TimeValue> ParseTime(const std::string& text)
try
{
    constexpr int kFieldCount = 6;
    CalendarTime fields;
    // NOLINTNEXTLINE(cert-err34-c): the widths rule out an overflow, and the result is checked below.
    if (std::sscanf(text.c_str(), "%4hu-%2hu-%2huT%2hu:%2hu:%2hu", &fields.year, &fields.month, &fields.day,
                    &fields.hour, &fields.minute, &fields.second) != kFieldCount)
        return std::nullopt;
    --fields.month;

    // Writing it back rejects what sscanf lets pass: signs, blanks, missing digits and whatever follows. The first
    // instant is the value that stands for the machine's clock, so it cannot be given.
    const TimeValue time = FromUtcTime(fields);
    return FormatTime(time) == text && time != TimeValue() ? std::optional(time) : std::nullopt;
}
catch (const TimeSystemError&)
{
    return std::nullopt;
}

std::string DescribeBadTime(const std::string& text)
{
    // The years that a TimeValue holds and that the form writes with four digits.
    constexpr unsigned long kFirstYear = 1601;
    constexpr unsigned long kLastYear = 9999;
    // After the year, with a digit for each 0.
    constexpr std::string_view kRest = "-00-00T00:00:00Z";

    const std::size_t yearDigits = std::min(text.find_first_not_of("0123456789"), text.size());
    const std::string_view rest = std::string_view(text).substr(yearDigits);
    const bool hasForm = yearDigits > 0 && rest.size() == kRest.size() &&
                         std::equal(rest.begin(), rest.end(), kRest.begin(), [](char given, char form) {
                             return form == '0' ? given >= '0' && given <= '9' : given == form;
                         });
    unsigned long year = 0;
    constexpr unsigned long kDecimalBase = 10;
    for (const char digit : std::string_view(text).substr(0, yearDigits))
        year = std::min(year * kDecimalBase + static_cast<unsigned long>(digit - '0'), kLastYear + 1);
    const bool outside = year < kFirstYear || year > kLastYear || text == FormatTime(TimeValue());
    return hasForm && outside ? "outside the times that can be given, from 1601-01-01T00:00:01Z to 9999-12-31T23:59:59Z"
                              : "not a time such as 2020-01-01T00:00:00Z";
}

std::string FormatTime(TimeValue time)
{
    vyr::StringStream text;
    WriteTimeValue(text, time, TimeFormat::Short) << "Z";
    return text.str().c_str();
}

} // namespace host
