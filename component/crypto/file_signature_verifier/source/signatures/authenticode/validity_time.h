// The time arithmetic of a verdict: when a chain is valid, and for how long its verdict may be reused.
#pragma once

#include "signatures/authenticode/provider_names.h"

#include <vyr/tracer.h>

namespace filesystem_services::authenticode {

struct ValidityWindow
{
    TimeValue from{};
    TimeValue to{};
};

/// Both ends count as inside, as notBefore and notAfter do in a certificate (RFC 5280 §4.1.2.5).
bool IsTimeInWindow(const ValidityWindow& window, TimeValue time) noexcept;

/// The period in which all certificates of the chain are valid; EncodingError when there is none.
vyr::result_t GetChainValidityTime(vyr::ITracer* tracer, ICertificateChain& chain, ValidityWindow& window);

/// The earliest end of validity in the chain; zero when one cannot be read.
vyr::result_t GetCertificateChainEndDate(vyr::ITracer* tracer, ICertificateChain& chain, TimeValue& endDate);

/// When the verdict on a chain changes by the mere passing of time: never, if a timestamp fixes the time.
TimeValue GetVerdictExpirationTime(const ValidityWindow& window, const VerificationTimeStamp& timeStamp) noexcept;

/// In seconds, and at least 1 because 0 would mean "no limit".
std::uint32_t GetVerdictTtlUntil(TimeValue now, TimeValue endDate) noexcept;

/// Ends the lifetime with the chain, unless a verified timestamp lets the signature outlive that.
void ReduceVerdictTtlIfRequired(vyr::ITracer* tracer, TimeValue now, TimeValue chainEnd,
                                bool isCounterSignatureVerified, std::uint32_t& lifetime);

/// Judges a certificate by dates that the caller knows better: `outcome` becomes sOK, Expired or Revoked.
/// The revocation date may be zero.
vyr::result_t DoCustomChainTimeVerification(vyr::ITracer* tracer, ICertificate& certificate,
                                            const VerificationTimeStamp& timeStamp, TimeValue endDate,
                                            TimeValue revocationDate, vyr::result_t& outcome);

} // namespace filesystem_services::authenticode
