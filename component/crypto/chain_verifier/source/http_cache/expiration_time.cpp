/*
 * Works out the last moment at which a response is fresh. The first rule that applies decides:
 * no-store or no-cache, then max-age less the age on arrival, then Expires, then a share of the
 * time since the last change. Ticks are unsigned, so sums and products stop at the maximum and
 * differences at zero instead of wrapping around.
 */
#include "http_cache/expiration_time.h"

#include <vyr/checked_math.h>

#include <algorithm>

namespace crypto::chain_verifier {
namespace {

using Ticks = std::uint64_t;
using vyr::datetime::TimeValue;

/// Without an explicit lifetime a response stays fresh for a tenth of its age (RFC 7234 §4.2.2).
constexpr Ticks kHeuristicDivisor = 10;

Ticks SecondsToTicks(std::uint64_t seconds) noexcept
{
    return vyr::CheckedMultiply(seconds, Ticks{vyr::datetime::kTicksPerSecond}).value_or(UINT64_MAX);
}

Ticks SaturatingAdd(Ticks a, Ticks b) noexcept
{
    return vyr::CheckedAdd(a, b).value_or(UINT64_MAX);
}

Ticks SaturatingSubtract(Ticks a, Ticks b) noexcept
{
    return a - std::min(a, b);
}

/// RFC 7234 §4.2.3.
Ticks GetInitialAge(TimeValue requestTime, TimeValue responseTime, const HttpResponseHeadersParser& headers) noexcept
{
    // A missing Date, or one in the future, gives an apparent age of zero. With Date 8 seconds
    // before the response, Age 5 and a delay of 2, the age is max(8, 5 + 2) = 8 seconds.
    const Ticks apparentAge =
        SaturatingSubtract(responseTime.count(), headers.GetDate().value_or(responseTime).count());
    const Ticks responseDelay = SaturatingSubtract(responseTime.count(), requestTime.count());
    return std::max(apparentAge, SaturatingAdd(SecondsToTicks(headers.GetAge().value_or(0)), responseDelay));
}

} // namespace

TimeValue CalculateExpirationTime(TimeValue requestTime, TimeValue responseTime,
                                  const HttpResponseHeadersParser& headers) noexcept
{
    const auto freshFor = [&](Ticks ticks) { return TimeValue(SaturatingAdd(responseTime.count(), ticks)); };

    const CacheControl control = headers.GetCacheControl().value_or(CacheControl{});
    if (control.noStore || control.noCache)
        return responseTime;
    if (control.maxAge)
    {
        // With max-age=60 and an age of 8 the response is fresh for 52 seconds. With max-age=5
        // nothing is left, and the result is `responseTime`.
        return freshFor(
            SaturatingSubtract(SecondsToTicks(*control.maxAge), GetInitialAge(requestTime, responseTime, headers)));
    }
    if (const auto& expires = headers.GetExpires())
        return *expires;

    // Ten days since the last change give one day of freshness. Without Last-Modified the
    // difference is zero.
    const TimeValue lastModified = headers.GetLastModified().value_or(responseTime);
    return freshFor(SaturatingSubtract(responseTime.count(), lastModified.count()) / kHeuristicDivisor);
}

} // namespace crypto::chain_verifier
