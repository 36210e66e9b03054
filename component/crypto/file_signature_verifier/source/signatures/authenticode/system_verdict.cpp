/*
 * Turns the system's verdict on a file into the module's own result. SetSystemVerdict writes the
 * flags first; ReviewSystemVerdict then reads them and does nothing for a file that is not Signed.
 * The review reads the signing time, runs the content chain and then the timestamp chain through
 * VerifyChainImpl, describes the signer, and last limits how long a trusted verdict may be reused.
 * The steps share the SignatureVerificationData record, and later ones read what earlier ones left
 * there, so their order matters.
 */
#include "signatures/authenticode/system_verdict.h"

#include "signatures/authenticode/chain_verification.h"
#include "signatures/authenticode/signer_description.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

/// `judged` (may be null) receives what the checks found besides the verdict.
vyr::result_t VerifySystemChain(vyr::ITracer* tracer, ICertificateChain& chain, ChainType type, TimeValue signingTime,
                                SignatureVerificationData& data, ChainVerificationContext* judged = nullptr)
{
    vyr::intrusive_ptr<ICertificateInChain> endCertificate;
    VYR_RETURN_IF_FAILED(tracer, chain.GetCertificate(0, endCertificate.put()));

    // The certificate at index 0 is the end certificate, the same one that GetSignatureInfo
    // describes as the signer.
    ChainVerificationContext context{&data, nullptr, signingTime, type, endCertificate};
    const vyr::result_t result = VerifyChainImpl(tracer, context, chain);
    // Copied before the result is returned, so the caller gets the context even when
    // VerifyChainImpl fails. It stays untouched only when the end certificate cannot be read.
    if (judged)
        *judged = context;
    return result;
}

} // namespace

/// The module's checks can take the system's trust away, but never give trust that the system refused.
vyr::result_t VerifyChainByFileVerificationResult(vyr::ITracer* tracer, IFileVerificationResult& systemResult,
                                                  SignatureVerificationData& data, SystemChains& chains)
{
    const TimeValue signingTime = data.result->signatureInfo.signingTime;
    vyr::intrusive_ptr<ICertificateChain> timestampChain;
    // The code is kept, not returned: a missing counter-signature chain is no error, it only skips
    // the timestamp step below.
    const vyr::result_t stamped = systemResult.GetCounterSignatureChain(timestampChain.put());
    vyr::intrusive_ptr<ICertificateChain> contentChain;
    VYR_RETURN_IF_FAILED(tracer, systemResult.GetCertificateChain(contentChain.put()));
    chains = {.time = {}, .reputation = {}, .content = contentChain, .counterSignature = timestampChain};

    // The content chain is judged in a separate candidate, so the system's verdict in the record
    // is still there to decide how much of the outcome is taken over. If the system trusted the
    // file, the whole result is copied; otherwise only CheckedBySystem is, and no Trusted flag can
    // slip in.
    CandidateVerification content(data);
    VYR_RETURN_IF_FAILED(tracer,
                         VerifySystemChain(tracer, *contentChain, ChainType::Content, signingTime, content.data));
    if (data.IsTrusted())
        data.CopyResultFrom(content.data);
    else
        data.Flags().Set(content.result.flags & ResultFlag::CheckedBySystem);

    // By now this asks about the verdict after the content check, so a chain that has just lost
    // its trust does not reach the timestamp step.
    if (data.IsTrusted() && vyr::SUCCEEDED(stamped) && timestampChain)
    {
        // The record's flags are emptied so that the timestamp chain's check starts with none,
        // while the content chain's flags wait here for the merge.
        const VerificationResultFlags contentFlags = std::exchange(data.Flags(), {});
        ChainVerificationContext timestamp;
        VYR_RETURN_IF_FAILED(
            tracer, VerifySystemChain(tracer, *timestampChain, ChainType::Timestamp, signingTime, data, &timestamp));
        // A timestamp that gives no time cannot vouch for the signing time. The content chain is
        // then judged again with a zero time, and the flags set aside are not merged.
        if (TimestampGivesTime(timestamp))
            data.Flags() = MergeTimestampChainFlags(contentFlags, data.Flags());
        else
            VYR_RETURN_IF_FAILED(tracer, VerifySystemChain(tracer, *contentChain, ChainType::Content, {}, data));
    }
    return vyr::sOK;
}

namespace {

/// A signature without a timestamp keeps the signing time 0.
vyr::result_t GetSignatureInfo(vyr::ITracer* tracer, IFileVerificationResult& systemResult,
                               SignatureVerificationData& data, const CustomCertificateStatus* reputation = nullptr)
{
    BasicSignatureInfo& info = data.result->signatureInfo;
    info.signingTime = {};

    vyr::intrusive_ptr<ICertificateChain> chain;
    vyr::intrusive_ptr<ICertificateInChain> signer;
    VYR_RETURN_IF_FAILED(tracer, systemResult.GetCertificateChain(chain.put()), "no content chain present");
    VYR_RETURN_IF_FAILED(tracer, chain->GetCertificate(0, signer.put()), "no certificate context present");

    // The result is ignored, which is why the time was cleared above: a failure must not leave an
    // older value behind.
    systemResult.GetSigningTime(&info.signingTime);
    GetBasicSignatureInfo(tracer, *signer, info);
    if (data.result2)
    {
        // A reputation that knows the signer may end its signature's validity early.
        const bool known = reputation && reputation->result != CertificateStatus::Unknown;
        GetSignatureValidityTime(tracer, *signer, known ? *reputation : CustomCertificateStatus{}, *data.result2);
        GetAdditionalSignatureInfo(*signer, data.result2->signerKey);
    }
    return vyr::sOK;
}

// Needs a non-null result2 whose validFrom and validTo GetSignatureValidityTime has already
// filled. Example: with a signer valid from 100 to 200, a trusted verdict at 250 counts as fixed
// by a timestamp and is not cut to the chain's end, while one at 150 is.
vyr::result_t LimitVerdictLifetime(vyr::ITracer* tracer, ICertificateChain& contentChain,
                                   SignatureVerificationData& data)
{
    VerificationResult2& result = *data.result2;
    // Only a timestamp lets a signer be trusted outside its validity period.
    const bool signingTimeFixed = !IsTimeInWindow({result.validFrom, result.validTo}, data.verificationTime);

    TimeValue chainEnd{};
    VYR_RETURN_IF_FAILED(tracer, GetCertificateChainEndDate(tracer, contentChain, chainEnd));
    ReduceVerdictTtlIfRequired(tracer, data.verificationTime, chainEnd, signingTimeFixed, result.verdictLifetime);
    return vyr::sOK;
}

vyr::result_t ProcessVerificationResult(vyr::ITracer* tracer, IFileVerificationResult& systemResult,
                                        SignatureVerificationData& data)
{
    if (data.signatureHints)
    {
        data.signatureHints->push_back({.source = SignatureSource::Direct, .primary = true});
        data.currentSignatureHints = &data.signatureHints->back();
    }
    // Has to come before the chain checks, which take the signing time from the record. A failure
    // is only traced.
    if (vyr::FAILED(systemResult.GetSigningTime(&data.result->signatureInfo.signingTime)))
        VYR_TRACE_WARNING(tracer, "failed to get signing time, when counter signature is present");

    SystemChains chains;
    VYR_RETURN_IF_FAILED(tracer, VerifyChainByFileVerificationResult(tracer, systemResult, data, chains));

    // The verdict stands without a description.
    GetSignatureInfo(tracer, systemResult, data, &chains.reputation);
    // Runs after GetSignatureInfo because the limit depends on the validity period found there.
    return data.IsTrusted() && data.result2 ? LimitVerdictLifetime(tracer, *chains.content, data) : vyr::sOK;
}

} // namespace

vyr::result_t SetSystemVerdict(vyr::result_t systemCode, SignatureVerificationData& data) noexcept
{
    if (vyr::FAILED(systemCode))
        return data.SetResultByCode(systemCode);

    // Assigns the whole set, so flags from an earlier check do not survive.
    data.Flags() = ResultFlag::Signed | ResultFlag::Trusted;
    return vyr::sOK;
}

vyr::result_t ReviewSystemVerdict(vyr::ITracer* tracer, vyr::result_t systemCode, IFileVerificationResult& systemResult,
                                  SignatureVerificationData& data)
{
    if (!data.IsSigned())
        return vyr::sOK;

    if (data.IsCertificateValidationSuppressed())
    {
        // Signed stays set: the file still has a signature, but nobody has vouched for it. No
        // chain is checked on this path, and a missing description is only traced.
        data.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit).Set(ResultFlag::NotChecked);
        VYR_TRACE_IF_FAILED(tracer, Error, GetSignatureInfo(tracer, systemResult, data),
                            "Failed to retrieve signature info.");
        return vyr::sOK;
    }

    VYR_PASS_IF_FAILED(ProcessVerificationResult(tracer, systemResult, data));
    if (data.currentSignatureHints)
    {
        // The system's code replaces whatever result each chain hint of this signature held.
        for (ChainHint& chain : data.currentSignatureHints->chains)
            chain.result = systemCode;
    }
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
