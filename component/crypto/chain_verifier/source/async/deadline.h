// The moment, by the host's clock, at which a verification gives up.
#pragma once

#include <crypto/current_time_provider/current_time_provider.h>
#include <vyr/tracer.h>

namespace crypto::chain_verifier {

/// In whole milliseconds; 0 means that the deadline has passed.
std::uint32_t GetRemainingTime(vyr::ITracer* tracer, current_time_provider::ICurrentTimeProvider& timeProvider,
                               vyr::datetime::TimeValue deadline);

} // namespace crypto::chain_verifier
