/*
 * Turns an absolute deadline into the milliseconds left on the given clock, capped at what 32 bits
 * can hold.
 */
#include "async/deadline.h"

#include <vyr/trace.h>

#include <algorithm>

namespace crypto::chain_verifier {

std::uint32_t GetRemainingTime(vyr::ITracer* tracer, current_time_provider::ICurrentTimeProvider& timeProvider,
                               vyr::datetime::TimeValue deadline)
{
    const vyr::datetime::TimeValue now = timeProvider.GetCurrentTime();
    // Compared before subtracting, since a passed deadline would otherwise wrap to a huge unsigned
    // wait.
    const std::uint64_t ticks = now < deadline ? deadline.count() - now.count() : 0;
    // Rounds down, so a remainder of less than one millisecond already counts as passed.
    const std::uint64_t milliseconds = ticks / vyr::datetime::kTicksPerMillisecond;
    if (milliseconds == 0)
        VYR_TRACE_INFO(tracer, "currentTime=" << now << " is beyond deadline=" << deadline);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, UINT32_MAX));
}

} // namespace crypto::chain_verifier
