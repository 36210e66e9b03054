#include <host/clock.h>
#include <vyr/format.h>

#include <cstdio>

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

    // Writing it back rejects what sscanf lets pass: signs, blanks, missing digits and whatever follows.
    const TimeValue time = FromUtcTime(fields);
    return FormatTime(time) == text ? std::optional(time) : std::nullopt;
}
catch (const TimeSystemError&)
{
    return std::nullopt;
}

std::string FormatTime(TimeValue time)
{
    vyr::StringStream text;
    WriteTimeValue(text, time, TimeFormat::Short) << "Z";
    return text.str().c_str();
}

} // namespace host
