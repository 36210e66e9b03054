#include <os/clock.h>

#include <chrono>
#include <ctime>

namespace os {

int64_t SystemNanoseconds() noexcept
{
    return std::chrono::nanoseconds(std::chrono::system_clock::now().time_since_epoch()).count();
}

uint64_t MonotonicMilliseconds() noexcept
{
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::optional<int64_t> LocalToUtc(int64_t localSeconds) noexcept
{
    const time_t local = localSeconds;
    tm fields = {};
    if (!gmtime_r(&local, &fields))
        return std::nullopt;

    // mktime's -1 is also a valid moment, so its success shows in the day of the week that it fills in.
    fields.tm_isdst = -1;
    fields.tm_wday = -1;
    const time_t utc = mktime(&fields);
    return fields.tm_wday < 0 ? std::nullopt : std::optional<int64_t>(utc);
}

} // namespace os
