// The machine's clocks and its time zone.
#pragma once

#include <cstdint>
#include <optional>

namespace os {

/// Since 1970-01-01 UTC.
int64_t SystemNanoseconds() noexcept;
/// Since some moment in the past; setting the system's clock does not move it.
uint64_t MonotonicMilliseconds() noexcept;

/// Seconds since 1970 UTC of the moment when the local clock showed `localSeconds` since 1970.
std::optional<int64_t> LocalToUtc(int64_t localSeconds) noexcept;

} // namespace os
