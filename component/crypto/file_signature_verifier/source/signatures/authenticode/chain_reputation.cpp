/*
 * Asks the caller's certificate checker about a chain, from the end certificate upwards, and turns
 * the first known status into a result by comparing its date with the time at which the chain is
 * judged. The same walk collects certificate hints in the record, so it also runs without a
 * checker when hints are wanted. A separate search goes through the context's certificate store
 * and lists the distrusted certificates, for use when revocation lists are checked. Statuses found
 * only by public key are left out in both.
 */
#include "signatures/authenticode/chain_reputation.h"

#include "signatures/authenticode/signer_description.h"

#include <internal/crypto_provider/parsed_certificate.h>
#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using crypto::crypto_provider::CertificateStatusGetter;
using crypto::crypto_provider::CertificateType;
using crypto::crypto_provider::CertificateWithType;
using crypto::crypto_provider::IsTrusted;

// Index 0 is tested first, so the only certificate of a chain of one is End and not Root. In a
// chain of three the types are End, Intermediate and Root. The last place alone makes a Root,
// whether or not the chain reaches a real one.
CertificateType GetCertificateTypeByIndex(std::uint32_t index, std::uint32_t count)
{
    if (index == 0)
        return CertificateType::End;
    return index == count - 1 ? CertificateType::Root : CertificateType::Intermediate;
}

// Needs currentSignatureHints to be set, which the caller checks.
void StartChainHint(SignatureVerificationData& data, ChainType chainType)
{
    SignatureHints& hints = *data.currentSignatureHints;
    hints.signingTime = data.result->signatureInfo.signingTime;
    hints.chains.push_back({chainType});
    // Taken after the push because it points at the new element. GetCertificateReputation appends
    // the certificates of the walk through this pointer.
    data.currentChainHint = &hints.chains.back();
}

CertificateHint MakeCertificateHint(vyr::ITracer* tracer, const CertificateWithType& query)
{
    CertificateHint hint{query.type};
    // A field that cannot be read is only traced: the hint is still recorded, and the check of the
    // chain is not affected.
    VYR_TRACE_IF_FAILED(tracer, Error, GetCertSerialNumber(tracer, *query.certificate, hint.serialNumber));
    VYR_TRACE_IF_FAILED(tracer, Error, query.certificate->GetValidityPeriod(&hint.notBefore, &hint.notAfter),
                        "cannot retrieve certificate validity time");
    GetAdditionalSignatureInfo(*query.certificate, hint.key);
    return hint;
}

vyr::result_t GetCertificateReputation(vyr::ITracer* tracer, const CertificateStatusGetter& getter,
                                       const CertificateWithType& query, CustomCertificateStatus& status,
                                       SignatureVerificationData& data)
{
    VYR_TRACE_DEBUG(tracer, "enter, chainType = " << getter.GetChainType() << ", certType = " << query.type
                                                  << ", addr=" << static_cast<const void*>(query.certificate));
    // Without a checker the status stays as the caller made it, and only the hint below is added.
    if (getter.HasCertificateChecker())
    {
        VYR_RETURN_IF_FAILED(tracer, getter.GetCertificateStatus(query, &status));

        // Anyone can put a known key into a certificate of their own.
        const bool ignored = status.verdictSource == VerdictSource::PublicKey;
        VYR_TRACE_DEBUG(tracer, (ignored ? "ignore certificate status found by public key" : "certificate status")
                                    << ": result = " << status.result
                                    << ", certificateEndDate = " << status.certificateEndDate
                                    << ", ttl (seconds) = " << status.ttl << ", flags = " << status.certificateFlags);
        // The whole status is reset, not just its result, so that the flags and the lifetime of a
        // disregarded status do not reach the chain or the record either.
        if (ignored)
            status = {};
        // Applies to every certificate asked about, also to one that does not decide the chain,
        // since a later answer about it could change the verdict.
        data.ReduceVerdictTtl(status.ttl);
    }

    if (data.currentChainHint)
        data.currentChainHint->certificates.push_back(MakeCertificateHint(tracer, query));
    return vyr::sOK;
}

vyr::result_t GetCertificateChainReputation(vyr::ITracer* tracer, ChainType chainType, ICertificateChain& chain,
                                            const VerificationTimeStamp& timeStamp, SignatureVerificationData& data,
                                            CustomCertificateStatus& reputation)
{
    VYR_TRACE_BEGIN(tracer, Debug,
                    "GetCertificateChainReputation: chainType=" << chainType << ", timeStamp=" << timeStamp.time
                                                                << (timeStamp.fromTimestamp ? " (real)" : " (fake)"));
    // With nobody to ask and nothing to record the walk is pointless, and the reputation stays as
    // the caller passed it.
    if (!data.GetChecker() && !data.currentSignatureHints)
        VYR_RETURN(tracer, vyr::sOK);
    if (data.currentSignatureHints)
        StartChainHint(data, chainType);

    const CertificateStatusGetter getter(tracer, data.GetChecker(), timeStamp, chainType);
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, chain.GetCertificatesCount(&count));

    std::uint32_t index = 0;
    for (; index < count; ++index)
    {
        vyr::intrusive_ptr<ICertificateInChain> certificate;
        VYR_RETURN_IF_FAILED(tracer, chain.GetCertificate(index, certificate.put()));

        CustomCertificateStatus status;
        const CertificateWithType query{certificate.get(), GetCertificateTypeByIndex(index, count)};
        VYR_RETURN_IF_FAILED(tracer, GetCertificateReputation(tracer, getter, query, status, data),
                             "Failed to get reputation (by CertDb/Wex/Etc) of certificate #" << index);
        // When no certificate turns out to be known, the reputation still carries the flags
        // gathered from all of them.
        reputation.certificateFlags |= status.certificateFlags;
        // Without a checker the walk goes on for the hints alone, and the chain's trust flag is
        // left untouched.
        if (!getter.HasCertificateChecker())
            continue;

        VYR_TRACE_INFO(tracer, "Reputation of " << index << " certificate: " << status.result
                                                << ", certificateEndDate: " << status.certificateEndDate << ", source: "
                                                << status.verdictSource << ", flags: " << status.certificateFlags);
        // Set at each step before the loop can end, so the last value comes from the certificate
        // that decides, or from the top one when none is known.
        VYR_RETURN_IF_FAILED(tracer, chain.SetTrustFlag(IsTrusted(status.result)));
        // The lowest known certificate decides. If the end certificate is unknown and the
        // intermediate is trusted, the chain is trusted and the root is never asked about.
        if (status.result != CertificateStatus::Unknown)
        {
            reputation = status;
            break;
        }
    }

    VYR_RETURN_END(tracer, Debug, vyr::sOK,
                   "Chain Reputation: " << reputation.result << ", Verdict Source: " << reputation.verdictSource
                                        << ", Chain End Date: " << reputation.certificateEndDate
                                        << ", Checked certificates " << index << " of " << count);
}

/// Whether the certificate may sign lists or certificates, and so be on the path of a list's signer: a keyUsage that
/// allows neither (RFC 5280 §4.2.1.3) rules it out. Only such certificates are asked about, so that a checker that asks
/// further sources is not asked about every end certificate that a signature carries. The extension is read as path
/// validation reads it; a certificate that cannot be read so is asked about.
bool MayBeOnAListSignersPath(vyr::ITracer* tracer, const vyr::intrusive_ptr<ICertificate>& certificate)
{
    using crypto::crypto_provider::certificate::KeyUsageBit;
    std::unique_ptr<crypto::crypto_provider::certificate::ParsedCertificate> parsed;
    return vyr::FAILED(crypto::crypto_provider::certificate::ParsedCertificate::Create(tracer, certificate, &parsed)) ||
           parsed->AllowsAnyKeyUsage(KeyUsageBit::KeyCertSign | KeyUsageBit::CrlSign);
}

} // namespace

vyr::result_t VerifyChainReputation(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChain& chain)
{
    VYR_TRACE_BEGIN(tracer, Debug, "type = " << context.chainType);
    const VerificationTimeStamp timeStamp = context.TimeStamp();
    CustomCertificateStatus reputation;
    VYR_RETURN_IF_FAILED(
        tracer,
        GetCertificateChainReputation(tracer, context.chainType, chain, timeStamp, *context.signatureData, reputation),
        "Failed to GetCertificateChainReputation()");
    // Stored before the dates are judged, because VerifyChainImpl reads the reputation from the
    // context even when this function fails.
    context.reputation = reputation;

    // The date ends trust, or begins distrust. Without one, either holds at all times.
    const bool dated = reputation.certificateEndDate != TimeValue{};
    // Reaching the date exactly counts. Trust that ends in 2020 gives Revoked for a time in 2021
    // and sOK for 2019, while distrust from 2020 gives sOK for 2019 and ExplicitlyDistrusted for
    // 2021. An empty date would compare as already reached, so trust without a date also needs the
    // test of dated.
    const bool dateReached = timeStamp.time >= reputation.certificateEndDate;
    if (IsTrusted(reputation.result) && dated && dateReached)
        VYR_RETURN(tracer, ProviderResult::Revoked, "Trust period is expired before signing time!");
    if (reputation.result == CertificateStatus::Untrusted && (!dated || dateReached))
        VYR_RETURN(tracer, ProviderResult::ExplicitlyDistrusted, "Untrust period is started before signing time!");

    VYR_RETURN_END(tracer, Debug, vyr::sOK,
                   "chainReputation=" << reputation.result
                                      << ", chainReputationEndDate=" << reputation.certificateEndDate);
}

vyr::result_t FindDistrustedCertificates(vyr::ITracer* tracer, const ChainVerificationContext& context,
                                         std::vector<vyr::Bytes>& distrusted)
{
    // Cleared first so that the early returns give an empty list and not the caller's old one.
    // After a failure the list may be incomplete and must not be used.
    distrusted.clear();
    const CertificateStatusGetter getter(tracer, context.signatureData->GetChecker(), context.TimeStamp(),
                                         context.chainType);
    if (!getter.HasCertificateChecker() || !context.certificateStore)
        return vyr::sOK;

    Certificates certificates;
    VYR_RETURN_IF_FAILED(tracer, context.certificateStore->GetAllCertificates(&certificates));
    for (const vyr::intrusive_ptr<ICertificate>& certificate : certificates)
    {
        if (!MayBeOnAListSignersPath(tracer, certificate))
            continue;
        // The getter gives a distrust only once it is in force, at the time at which the chain is judged.
        CustomCertificateStatus status;
        // A store does not tell a certificate's place in a chain, so each is asked about as an
        // intermediate.
        VYR_RETURN_IF_FAILED(tracer,
                             getter.GetCertificateStatus({certificate.get(), CertificateType::Intermediate}, &status));
        // As in the chain, a verdict found by the key alone is disregarded.
        if (status.result != CertificateStatus::Untrusted || status.verdictSource == VerdictSource::PublicKey)
            continue;
        vyr::ByteRange body;
        VYR_RETURN_IF_FAILED(tracer, certificate->GetBody(&body));
        // The body is only a view into the certificate, so its bytes are copied into a list that
        // outlives the certificates held here.
        distrusted.emplace_back(body.begin(), body.end());
    }
    return vyr::sOK;
}

// Changes only the results and the verdict sources; dates, lifetimes and flags stay with their
// status. When the first status is unknown nothing is merged, even if the second is known.
void MergeCertificateStatusResults(CustomCertificateStatus& first, CustomCertificateStatus& second) noexcept
{
    if (first.result == CertificateStatus::Unknown)
        return;

    if (IsFromUserStore(second))
    {
        // A first status with a lower source outranks the user's store. The second result is
        // blanked here and then filled from the first at the end, so both agree. With an equal or
        // higher source in the first, each keeps its own known result.
        if (first.verdictSource < second.verdictSource)
        {
            second.result = CertificateStatus::Unknown;
            second.verdictSource = first.verdictSource;
        }
    }
    else if (IsFromUserStore(first))
    {
        // Here the user's store is behind the first status only, and it gives way to the second,
        // even when the second is unknown.
        first.result = second.result;
        first.verdictSource = second.verdictSource;
    }

    // Serves both a second status that was unknown from the start and one blanked above.
    if (second.result == CertificateStatus::Unknown)
        second.result = first.result;
}

} // namespace filesystem_services::authenticode
