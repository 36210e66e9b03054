/*
 * Works out when certificates and whole chains are valid and turns the answer into a verdict
 * lifetime in seconds. The chain functions walk every certificate and keep the tightest limits;
 * the lifetime functions measure the distance from now to such a limit. Dates are 64-bit tick
 * counts, lifetimes 32-bit seconds, and zero has a special meaning in several places: an
 * unreadable end date, no revocation, or a lifetime without limit.
 */
#include "signatures/authenticode/validity_time.h"

#include <vyr/framework.h>

#include <algorithm>
#include <limits>

namespace filesystem_services::authenticode {
namespace {

using crypto::crypto_provider::ProviderResult;

// Being the largest value, it is a neutral start for std::min and also stands for "never expires".
constexpr TimeValue kEndOfTime{std::numeric_limits<std::uint64_t>::max()};
constexpr std::uint32_t kLongestLifetime = std::numeric_limits<std::uint32_t>::max();

TimeValue GetCertificateEndDate(ICertificate& certificate)
{
    ValidityWindow period;
    // Zero is the smallest time, so one unreadable certificate pulls the end of the whole chain
    // down to zero, and a verdict limited by it lives for one second.
    return vyr::SUCCEEDED(certificate.GetValidityPeriod(&period.from, &period.to)) ? period.to : TimeValue{};
}

/// A date that the caller gives ends the validity at that instant, as a revocation does.
bool IsTimeStrictlyInside(const ValidityWindow& window, TimeValue time) noexcept
{
    return window.from < time && time < window.to;
}

} // namespace

bool IsTimeInWindow(const ValidityWindow& window, TimeValue time) noexcept
{
    return window.from <= time && time <= window.to;
}

vyr::result_t GetChainValidityTime(vyr::ITracer* tracer, ICertificateChain& chain, ValidityWindow& window)
{
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, chain.GetCertificatesCount(&count));
    // Without this check the loop would not run, and an empty chain would look valid for all time.
    if (count == 0)
        VYR_RETURN(tracer, vyr::errUnspecified, "Chain is empty.");

    ValidityWindow common{{}, kEndOfTime};
    for (std::uint32_t index = 0; index < count; ++index)
    {
        vyr::intrusive_ptr<ICertificateInChain> certificate;
        ValidityWindow own;
        VYR_RETURN_IF_FAILED(tracer, chain.GetCertificate(index, certificate.put()), "certIndex=" << index);
        VYR_RETURN_IF_FAILED(tracer, certificate->GetValidityPeriod(&own.from, &own.to), "certIndex=" << index);
        if (own.from > own.to)
            VYR_RETURN_RESULT(tracer, ProviderResult::EncodingError,
                              "Invalid certificate validity time! CertIndex=" << index << ", from=" << own.from
                                                                              << ", to=" << own.to);

        // Keeps the overlap of the periods seen so far. 100 to 300 and 200 to 400 leave 200 to
        // 300; 100 to 200 and 300 to 400 would leave 300 to 200, which is no period and fails
        // below. Periods that share a single instant still pass.
        common = {std::max(common.from, own.from), std::min(common.to, own.to)};
        if (common.from > common.to)
            VYR_RETURN_RESULT(tracer, ProviderResult::EncodingError,
                              "Invalid chain validity time! CertIndex=" << index << ", from=" << common.from
                                                                        << ", to=" << common.to);
    }

    // Written only on success, so the caller's window is unchanged after a failure.
    window = common;
    VYR_TRACE_DEBUG(tracer, "Chain validity time: from=" << window.from << ", to=" << window.to);
    return vyr::sOK;
}

vyr::result_t GetCertificateChainEndDate(vyr::ITracer* tracer, ICertificateChain& chain, TimeValue& endDate)
{
    endDate = {};
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, chain.GetCertificatesCount(&count));
    if (count == 0)
        VYR_RETURN(tracer, vyr::errUnspecified, "certCount is 0");

    TimeValue earliest = kEndOfTime;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        vyr::intrusive_ptr<ICertificateInChain> certificate;
        VYR_RETURN_IF_FAILED(tracer, chain.GetCertificate(index, certificate.put()));
        earliest = std::min(earliest, GetCertificateEndDate(*certificate));
    }
    endDate = earliest;
    return vyr::sOK;
}

TimeValue GetVerdictExpirationTime(const ValidityWindow& window, const VerificationTimeStamp& timeStamp) noexcept
{
    if (timeStamp.fromTimestamp)
        return kEndOfTime;
    // For a window from 100 to 200, a verdict at 50 can change at 100, when the chain becomes
    // valid, and one at 150 changes at 200. At 250 the answer is 200, which has already passed.
    return timeStamp.time < window.from ? window.from : window.to;
}

std::uint32_t GetVerdictTtlUntil(TimeValue now, TimeValue endDate) noexcept
{
    // The comparison comes first because the unsigned subtraction would wrap for a date in the
    // past. The division drops fractions of a second, so half a second gives 0 and is raised to 1.
    // The upper bound keeps the cast from wrapping a very long time into a short one.
    const std::uint64_t seconds = now < endDate ? (endDate.count() - now.count()) / vyr::datetime::kTicksPerSecond : 0;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(seconds, 1, kLongestLifetime));
}

void ReduceVerdictTtlIfRequired(vyr::ITracer* tracer, TimeValue now, TimeValue chainEnd,
                                bool isCounterSignatureVerified, std::uint32_t& lifetime)
{
    VYR_TRACE_INFO(tracer, "chainEnd = " << chainEnd << ", isCounterSignatureVerified = " << isCounterSignatureVerified
                                         << ", initialTTL = " << lifetime);
    // Zero means no limit, but std::min would take it for the shortest lifetime. With the chain
    // ending in 3600 seconds, 0 becomes 3600 and 600 stays 600.
    if (lifetime == 0)
        lifetime = kLongestLifetime;
    if (isCounterSignatureVerified)
        return;

    const std::uint32_t actual = GetVerdictTtlUntil(now, chainEnd);
    VYR_TRACE_DEBUG(tracer, "endDate = " << chainEnd << ", actualTtl = " << actual);
    lifetime = std::min(lifetime, actual);
    VYR_TRACE_INFO(tracer, "finalTTL = " << lifetime);
}

vyr::result_t DoCustomChainTimeVerification(vyr::ITracer* tracer, ICertificate& certificate,
                                            const VerificationTimeStamp& timeStamp, TimeValue endDate,
                                            TimeValue revocationDate, vyr::result_t& outcome)
{
    ValidityWindow window;
    VYR_RETURN_IF_FAILED(tracer, certificate.GetValidityPeriod(&window.from, &window.to));
    // Only the start of the period comes from the certificate. A zero revocation date means none,
    // and passing it to std::min would close the window altogether.
    window.to = revocationDate == TimeValue{} ? endDate : std::min(endDate, revocationDate);

    outcome = vyr::sOK;
    if (!IsTimeStrictlyInside(window, timeStamp.time))
    {
        // Whichever date closed the window names the reason. With an end of 300, a revocation at
        // 200 makes time 250 Revoked; a revocation at 400 leaves the end at 300, so time 350 is
        // Expired. If both dates are equal, Revoked wins.
        const bool revoked = window.to == revocationDate;
        outcome = revoked ? ProviderResult::Revoked : ProviderResult::Expired;
        VYR_TRACE_INFO(tracer, "chain " << (revoked ? "revoked according to custom check" : "expired"));
    }
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
