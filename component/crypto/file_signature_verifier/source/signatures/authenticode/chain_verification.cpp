/*
 * Builds the certificate chains of a signing or timestamping certificate, judges each one and
 * keeps the best result in the caller's context. Each chain gets its own candidate record and
 * context, runs through a fixed series of checks, and has the first failing code, or success,
 * turned into verdict flags. The checks pass validity, reputation and revocation to each other
 * through the context, so their order matters. The last two functions tell how the outcome of a
 * timestamp's chain bears on the content's.
 */
#include "signatures/authenticode/chain_verification.h"

#include "signatures/authenticode/chain_reputation.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

using crypto::crypto_provider::CertificateFlag;
using crypto::crypto_provider::ChainError;
using crypto::crypto_provider::ChainPolicy;
using crypto::crypto_provider::ChainStatus;
using crypto::crypto_provider::ICertificateChains;

/// The system's engine knows nothing of the caller's checker, whose trust stands in for a trusted root.
vyr::result_t AdjustChainStatus(vyr::ITracer* tracer, const CustomCertificateStatus& reputation,
                                ICertificateChain& chain)
{
    ChainStatus status;
    VYR_RETURN_IF_FAILED(tracer, chain.GetChainStatusFlags(&status));

    constexpr auto kMissingAnchor = ChainError::UntrustedRoot | ChainError::PartialChain;
    // Only the errors about a missing anchor are cleared, and only for a chain the checker trusts.
    // Any other error stays in the status for the policy check that follows.
    if (IsTrusted(reputation.result) && status.errors.HasAny(kMissingAnchor))
    {
        status.errors.Clear(kMissingAnchor);
        VYR_RETURN_IF_FAILED(tracer, chain.SetChainStatusFlags(status));
    }
    return vyr::sOK;
}

vyr::result_t CertificateChainVerifyRevocation(vyr::ITracer* tracer, const ChainVerificationContext& context,
                                               ICertificateChain& chain)
{
    const SignatureVerificationData& data = *context.signatureData;
    // Gives plain sOK and not RevocationCheckSkipped, so a check that the caller turned off does
    // not set CrlRetrievalSkipped.
    if (data.HasSetting(VerificationFlag::DontRenewCrlCtl))
        return vyr::sOK;

    std::vector<vyr::Bytes> distrusted;
    // A failure here ends the revocation check, since going on with an incomplete list could let a
    // distrusted signer of revocation lists count.
    VYR_RETURN_IF_FAILED(tracer, FindDistrustedCertificates(tracer, context, distrusted));
    const vyr::result_t result =
        data.cryptoProvider->VerifyChainRevocation(&chain, context.certificateStore.get(), context.TimeStamp(),
                                                   context.chainType, IsNetworkUsageAllowed(data), distrusted);
    if (result == ProviderResult::Revoked)
        VYR_TRACE_ERROR(tracer, "certificate chain was revoked by CRL");
    return result;
}

vyr::result_t ReportExpirationTime(vyr::ITracer* tracer, const ChainVerificationContext& context)
{
    const auto& sink = context.signatureData->expirationTimeSink;
    // The sink is optional, but once there is one, its failure fails the verification of the
    // chain.
    if (!sink)
    {
        VYR_TRACE_DEBUG(tracer, "Omit setting of SignatureExpirationTime - interface is not provided");
        return vyr::sOK;
    }

    const TimeValue expiration = GetVerdictExpirationTime(context.validity, context.TimeStamp());
    VYR_TRACE_INFO(tracer, "Signature verdict expiration time: " << expiration);
    return sink->SetSignatureExpirationTime(expiration);
}

// A time before the window and one after it give the same code. For a chain valid from 2020 to
// 2022, both 2019 and 2023 are Expired, and only the trace tells them apart.
vyr::result_t VerifyTimeInWindow(vyr::ITracer* tracer, const ValidityWindow& window, TimeValue time)
{
    if (IsTimeInWindow(window, time))
        return vyr::sOK;
    if (time < window.from)
        VYR_RETURN_RESULT(tracer, ProviderResult::Expired,
                          "Chain is expired: signingTime (" << time << ") < chainValidityFromDate (" << window.from
                                                            << ")");
    VYR_RETURN_RESULT(tracer, ProviderResult::Expired,
                      "Chain is expired: signingTime (" << time << ") > chainValidityEndDate (" << window.to << ")");
}

/// sOK, or the code of the first check that fails. Expiry comes last so that it never hides a graver finding.
vyr::result_t VerifyChainDetailed(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChain& chain,
                                  bool& revocationSkipped)
{
    VYR_TRACE_BEGIN(tracer, Debug);
    crypto::crypto_provider::ICryptoProvider& provider = *context.signatureData->cryptoProvider;
    const TimeValue time = context.TimeStamp().time;
    // Chains from the provider's own builder skip two steps below: the CVE-2020-0601 policy and
    // the adjustment of the chain's status.
    const bool builtBySystem = context.chainsSource != ChainsOrigin::Own;

    // Fills context.validity, which the expiration report and the time check at the end depend on.
    VYR_RETURN_IF_FAILED(tracer, GetChainValidityTime(tracer, chain, context.validity),
                         "Chain validity period is inconsistent!");
    if (builtBySystem)
        VYR_RETURN_IF_FAILED(tracer, provider.VerifyChainPolicy(ChainPolicy::Cve_2020_0601, &chain, time),
                             "CVE-2020-0601 check failed");

    // Has to come before AdjustChainStatus, which reads the reputation stored here, and that in
    // turn before the policy check, which would otherwise still meet the missing anchor.
    VYR_RETURN_IF_FAILED(tracer, VerifyChainReputation(tracer, context, chain),
                         "Chain is untrusted by reputation (CertDb/Wex/Etc)");
    if (builtBySystem)
        VYR_PASS_IF_FAILED(AdjustChainStatus(tracer, context.reputation, chain));

    const ChainPolicy policy = context.chainType == ChainType::Content ? ChainPolicy::Content : ChainPolicy::Timestamp;
    // Expired is let through so that revocation is still checked; the time window decides about
    // expiry at the end.
    if (const vyr::result_t result = provider.VerifyChainPolicy(policy, &chain, time);
        result != ProviderResult::Expired)
        VYR_RETURN_IF_FAILED(tracer, result, "signature certificate chain check failed");

    const vyr::result_t revocation = CertificateChainVerifyRevocation(tracer, context, chain);
    // Stored before a failure can return, because TimestampGivesTime needs the code of a failed
    // check as well.
    context.revocation = revocation;
    VYR_RETURN_IF_FAILED(tracer, revocation, "certificate chain revocation check failed");
    revocationSkipped = revocation == ProviderResult::RevocationCheckSkipped;

    // Comes before the time check so that the sink also learns the expiration time of a chain that
    // has expired.
    VYR_RETURN_IF_FAILED(tracer, ReportExpirationTime(tracer, context));
    VYR_PASS_IF_FAILED(VerifyTimeInWindow(tracer, context.validity, time));
    VYR_RETURN_END(tracer, Debug, vyr::sOK);
}

vyr::result_t JudgeBuildFailure(vyr::ITracer* tracer, vyr::result_t failure, SignatureVerificationData& data)
{
    VYR_TRACE_ERROR(tracer, "cannot build certificate chain, " << vyr::FormatResult(failure));
    // A provider result says something about the certificate, so it becomes the record's verdict,
    // and sFalse tells the caller that the work was done. Any other code means that the work
    // itself failed, and is passed on.
    if (!IsProviderResult(failure))
        return failure;

    data.SetResultByCode(failure);
    if (data.IsSigned())
        data.Flags().Set(ResultFlag::CheckedBySystem | ResultFlag::CheckedByRootCertDB);
    return vyr::sFalse;
}

vyr::result_t ChoosePrimaryChain(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChains& chains)
{
    SignatureVerificationData& data = *context.signatureData;
    std::uint32_t count = 0;
    VYR_RETURN_IF_FAILED(tracer, chains.GetChainsCount(&count));
    VYR_TRACE_DEBUG(tracer, "chainCount=" << count);

    // Returned unchanged only when there are no chains, since the first chain always replaces it.
    vyr::result_t best = vyr::sOK;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        VYR_TRACE_DEBUG(tracer, "## verify chain " << index);
        vyr::intrusive_ptr<ICertificateChain> chain;
        VYR_RETURN_IF_FAILED(tracer, chains.GetChain(index, chain.put()));

        // Each chain writes to its own candidate, so one that is not chosen leaves no trace in the
        // record's verdict.
        CandidateVerification candidate(data);
        ChainVerificationContext chainContext = context.ForChain(candidate.data, chains.GetChainsOrigin());
        const vyr::result_t result = VerifyChainImpl(tracer, chainContext, *chain);
        // A success replaces a failure whatever its verdict, and otherwise only a higher verdict
        // wins. If chain 0 fails, chain 1 ends untrusted and chain 2 trusted, each replaces the
        // one before. A later chain that fails never replaces anything.
        const bool better = vyr::SUCCEEDED(result) && (vyr::FAILED(best) || data.IsVerdictLowerThan(candidate.data));
        if (index != 0 && !better)
            continue;

        VYR_TRACE_DEBUG(tracer, "## set chain " << index << " verification result as primary");
        best = result;
        context.TakeResultsFrom(chainContext);
        // Once the kept verdict settles the matter, the remaining chains are not examined.
        if (!data.IsFurtherVerificationNeeded())
            break;
    }
    return best;
}

} // namespace

vyr::result_t VerifyChainsImpl(vyr::ITracer* tracer, ChainVerificationContext& context)
{
    SignatureVerificationData& data = *context.signatureData;
    const VerificationTimeStamp timeStamp = context.TimeStamp();

    vyr::intrusive_ptr<ICertificateChains> chains;
    const vyr::result_t built = data.cryptoProvider->BuildCertificateChain(
        context.certificate.get(), context.certificateStore.get(), timeStamp, IsNetworkUsageAllowed(data),
        data.GetChecker(), data.trustedCertificateProvider.get(), context.chainType, chains.put());
    if (vyr::FAILED(built))
        return JudgeBuildFailure(tracer, built, data);

    VYR_RETURN_IF_FAILED(tracer, ChoosePrimaryChain(tracer, context, *chains));
    if (chains->GetChainsOrigin() == ChainsOrigin::Own)
        data.Flags().Set(ResultFlag::CheckedByRootCertDB);
    return vyr::sOK;
}

vyr::result_t VerifyChainImpl(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChain& chain)
{
    SignatureVerificationData& data = *context.signatureData;
    CustomCertificateStatus& reputation = context.reputation;

    bool revocationSkipped = false;
    const vyr::result_t outcome = VerifyChainDetailed(tracer, context, chain, revocationSkipped);
    // Read after the checks, which fill the reputation, and before the system root can raise it
    // below. A chain that is trusted only through the system root therefore still counts as
    // checked by the system.
    const bool hasReputation = reputation.result != CertificateStatus::Unknown;

    VerificationResultFlags& flags = data.Flags();
    if (vyr::FAILED(outcome))
    {
        // A failed check is a verdict and not an error of this function, which fails only when the
        // code cannot be turned into a verdict.
        VYR_RETURN_IF_FAILED(tracer, data.SetResultByCode(outcome));
    }
    else
    {
        // The system root is consulted only for content chains that the checker does not know. The
        // comparison with sOK leaves out other success codes.
        if (context.chainType == ChainType::Content && !hasReputation &&
            data.cryptoProvider->VerifyChainPolicy(ChainPolicy::SystemRoot, &chain, {}) == vyr::sOK)
            reputation.result = CertificateStatus::ExplicitlyTrusted;

        // The assignment discards all earlier flags, so every flag that must last is set after it.
        flags = ResultFlag::Signed | ResultFlag::Trusted;
        flags.Set(ResultFlag::Explicit, reputation.result == CertificateStatus::ExplicitlyTrusted);
    }

    // A known reputation from outside the user's store sets neither of these two flags.
    if (!hasReputation)
        flags.Set(ResultFlag::CheckedBySystem);
    else if (IsFromUserStore(reputation))
        flags.Set(ResultFlag::CheckedByUserCertificateStore);
    flags.Set(ResultFlag::SignedByFenwa, reputation.certificateFlags.Has(CertificateFlag::SignedByFenwa));
    // A revocation check that did not end has set it already, with the verdict.
    if (revocationSkipped)
        flags.Set(ResultFlag::CrlRetrievalSkipped);

    VYR_TRACE_DEBUG(tracer, "SignatureProcessor::VerifyChainImpl flags: " << flags);
    return vyr::sOK;
}

// Rests on the revocation code alone, which VerifyChainDetailed leaves in the context.
bool TimestampGivesTime(const ChainVerificationContext& timestamp) noexcept
{
    return timestamp.revocation != ProviderResult::RevocationUnknown;
}

VerificationResultFlags MergeTimestampChainFlags(VerificationResultFlags content,
                                                 VerificationResultFlags timestamp) noexcept
{
    // A trusted timestamp adds at most CrlRetrievalSkipped to the content's flags; its
    // CheckedBySystem, for example, is dropped. One that is not trusted replaces the content's
    // flags entirely, so a trusted content chain loses Trusted as well.
    const VerificationResultFlags merged =
        timestamp.Has(ResultFlag::Trusted) ? content | (timestamp & ResultFlag::CrlRetrievalSkipped) : timestamp;
    return merged | ResultFlag::CounterSignatureUsed;
}

} // namespace filesystem_services::authenticode
