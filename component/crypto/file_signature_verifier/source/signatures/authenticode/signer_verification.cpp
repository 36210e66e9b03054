#include "signatures/authenticode/signer_verification.h"

#include "signatures/authenticode/chain_verification.h"
#include "signatures/authenticode/digest_checks.h"
#include "signatures/authenticode/signer_description.h"

#include <internal/crypto_provider/certificate_info.h>
#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

struct SignatureCertificates
{
    /// Null when the signature carries a single certificate.
    vyr::intrusive_ptr<ICertificateStore> store;
    vyr::intrusive_ptr<ICertificate> signer;
    /// Null without a timestamp, and when the signer stamped its own signature.
    vyr::intrusive_ptr<ICertificate> timestamp;
    /// The timestamp's signer has a key of an algorithm that the module does not use.
    bool timestampUnsupported = false;
};

/// A failure leaves what was made before it. A certificate whose key is of an algorithm that the module does not use
/// is left out, as no chain can use it; ProviderResult::UnsupportedAlgorithm where it is the signer's, and marked where
/// it is the timestamp's.
vyr::result_t BuildCertificateStore(vyr::ITracer* tracer, const SignerPositions& positions,
                                    const SignatureVerificationData& data, SignatureCertificates& certificates)
{
    const auto& bodies = data.signatureDetails.certificates;
    VYR_TRACE_DEBUG(tracer, "certificatesCount = " << bodies.size());
    if (bodies.size() > 1)
        VYR_RETURN_IF_FAILED(tracer, data.cryptoProvider->CreateCertificateStore(certificates.store.put()));

    vyr::result_t unusable = vyr::sOK;
    for (std::uint32_t index = 0; index < bodies.size(); ++index)
    {
        vyr::intrusive_ptr<ICertificate> certificate;
        const vyr::result_t created = data.cryptoProvider->CreateCertificate(bodies[index], certificate.put());
        if (created == ProviderResult::UnsupportedAlgorithm)
        {
            VYR_TRACE_INFO(tracer, "certificate #" << index << " has a key of an algorithm that is not supported");
            if (index == positions.signer)
                unusable = created;
            else if (index == positions.timestamp)
                certificates.timestampUnsupported = true;
            continue;
        }
        VYR_RETURN_IF_FAILED(tracer, created);
        VYR_TRACE_INFO(tracer,
                       "certificate #" << index << ": " << crypto::crypto_provider::CertificateInfo{certificate});

        const vyr::result_t added =
            certificates.store ? certificates.store->AddCertificate(certificate.get()) : vyr::sOK;
        if (vyr::FAILED(added) && added != vyr::errAlreadyExists)
            return added;

        if (index == positions.signer)
            certificates.signer = certificate;
        else if (index == positions.timestamp)
            certificates.timestamp = certificate;
    }
    return unusable;
}

/// The checks of one signature. Each reads the flags that the one before it left.
class SignerVerification
{
public:
    SignerVerification(vyr::ITracer* tracer, SignatureCertificates certificates, SignatureVerificationData& data)
        : tracer_(tracer), certificates_(std::move(certificates)), data_(data),
          content_(MakeContext(ChainType::Content, certificates_.signer))
    {}

    void DescribeUnchecked()
    {
        data_.Flags().Set(ResultFlag::Signed | ResultFlag::NotChecked);
        data_.result->signatureInfo.signingTime = content_.signingTime;
        DescribeSigner();
        if (VerificationResult2* result = data_.result2)
            VYR_TRACE_IF_FAILED(tracer_, Error,
                                certificates_.signer->GetValidityPeriod(&result->validFrom, &result->validTo),
                                "Cannot retrieve certificate validity period.");
    }

    /// The chains are judged at the timestamp's time before the timestamp is verified. That is sound because a trusted
    /// verdict survives only if the timestamp then holds.
    vyr::result_t Verify(bool timestampUnidentified)
    {
        VYR_RETURN_IF_FAILED(tracer_, VerifyChainsImpl(tracer_, content_));
        // A timestamp that cannot be checked is not passed over as though there were none.
        if (data_.IsTrusted() && (timestampUnidentified || certificates_.timestampUnsupported))
        {
            data_.SetResultByCode(timestampUnidentified ? ProviderResult::CertificateInvalid
                                                        : ProviderResult::UnsupportedAlgorithm);
            data_.Flags().Set(ResultFlag::CounterSignatureUsed);
        }
        if (data_.IsTrusted() && certificates_.timestamp)
            VYR_RETURN_IF_FAILED(tracer_, VerifyTimestampChains());
        data_.result->signatureInfo.signingTime = content_.signingTime;

        if (data_.IsTrusted() && certificates_.timestamp && !timestampIgnored_)
            VYR_PASS_IF_FAILED(VerifyCounterSignature());
        if (data_.IsTrusted() || data_.IsExpired())
            VYR_PASS_IF_FAILED(VerifySignature());
        else if (data_.state.Has(StateFlag::SignatureValueAlwaysChecked))
            CheckSignatureValue();

        if (data_.IsSigned())
        {
            DescribeSigner();
            DescribeValidity();
        }
        return vyr::sOK;
    }

private:
    /// The signer's own claim about the time is never used.
    ChainVerificationContext MakeContext(ChainType type, const vyr::intrusive_ptr<ICertificate>& certificate) const
    {
        const TimeValue signingTime = certificates_.timestamp ? data_.signatureDetails.counterSigningTime : TimeValue{};
        return {&data_, certificates_.store, signingTime, type, certificate};
    }

    vyr::result_t VerifyTimestampChains()
    {
        const VerificationResultFlags contentFlags = std::exchange(data_.Flags(), {});
        const std::uint32_t contentLifetime = data_.result2 ? data_.result2->verdictLifetime : 0;

        ChainVerificationContext timestamp = MakeContext(ChainType::Timestamp, certificates_.timestamp);
        VYR_PASS_IF_FAILED(VerifyChainsImpl(tracer_, timestamp));
        if (!TimestampGivesTime(timestamp))
            return JudgeWithoutTimestamp();

        // The best timestamp chain has replaced the whole result, but the verdict rests on both chains.
        data_.Flags() = MergeTimestampChainFlags(contentFlags, data_.Flags());
        data_.ReduceVerdictTtl(contentLifetime);
        return vyr::sOK;
    }

    /// The content chains again, at the time of the check.
    vyr::result_t JudgeWithoutTimestamp()
    {
        VYR_TRACE_WARNING(tracer_, "the timestamp gives no time: the signer is judged at the time of the check");
        timestampIgnored_ = true;
        data_.Flags() = {};
        content_ = {&data_, certificates_.store, TimeValue{}, ChainType::Content, certificates_.signer};
        return VerifyChainsImpl(tracer_, content_);
    }

    vyr::result_t VerifyCounterSignature()
    {
        const vyr::result_t result = VerifyCounterSignatureMessageDigest(tracer_, data_, *certificates_.timestamp);
        counterSignatureVerified_ = vyr::SUCCEEDED(result);
        if (counterSignatureVerified_)
            return vyr::sOK;

        VYR_TRACE_ERROR(tracer_,
                        "Error: message digest verification failed (counter signature), " << vyr::FormatResult(result));
        return RejectDigest(result, {});
    }

    vyr::result_t VerifySignature()
    {
        const vyr::result_t result = VerifyMessageDigest(tracer_, data_, *certificates_.signer);
        if (vyr::SUCCEEDED(result))
        {
            data_.state.Set(StateFlag::SignatureValueHolds);
            return vyr::sOK;
        }

        VYR_TRACE_ERROR(tracer_, "message digest verification failed (base signature), " << vyr::FormatResult(result));
        return RejectDigest(result, ResultFlag::Expired | ResultFlag::CounterSignatureUsed);
    }

    /// Of a signer whose chain is not trusted: the verdict stays as it is.
    void CheckSignatureValue()
    {
        const vyr::result_t result = VerifyMessageDigest(tracer_, data_, *certificates_.signer);
        VYR_TRACE_INFO(tracer_, "signature value of an untrusted signer: " << vyr::FormatResult(result));
        if (vyr::SUCCEEDED(result))
            data_.state.Set(StateFlag::SignatureValueHolds);
    }

    vyr::result_t RejectDigest(vyr::result_t failure, VerificationResultFlags alsoVoid)
    {
        data_.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit);
        if (!IsProviderResult(failure))
            return failure;

        data_.Flags().Clear(alsoVoid).Set(ResultFlag::Failure | ResultFlag::Untrusted);
        return vyr::sOK;
    }

    void DescribeSigner()
    {
        BasicSignatureInfo& info = data_.result->signatureInfo;
        GetBasicSignatureInfo(tracer_, *certificates_.signer, info);
        if (info.serialNumber.empty())
            info.serialNumber = data_.signatureDetails.signerSerialNumber;
        if (data_.result2)
            GetAdditionalSignatureInfo(*certificates_.signer, data_.result2->signerKey);
    }

    void DescribeValidity()
    {
        if (!data_.result2)
            return;

        GetSignatureValidityTime(tracer_, *certificates_.signer, content_.reputation, *data_.result2);
        if (content_.validity.to != TimeValue{})
            ReduceVerdictTtlIfRequired(tracer_, data_.verificationTime, content_.validity.to, counterSignatureVerified_,
                                       data_.result2->verdictLifetime);
    }

    vyr::ITracer* tracer_;
    const SignatureCertificates certificates_;
    SignatureVerificationData& data_;
    ChainVerificationContext content_;
    bool counterSignatureVerified_ = false;
    bool timestampIgnored_ = false;
};

} // namespace

vyr::result_t VerifyCertificate(vyr::ITracer* tracer, const SignerPositions& positions, SignatureVerificationData& data)
{
    VYR_TRACE_INFO(tracer, "certificateToCheckIndex = "
                               << positions.signer << ", certificateTimestampIndex = " << positions.timestamp
                               << (positions.timestampUnidentified
                                       ? ", timestamp certificate identification error found previously"
                                       : ""));
    if (!data.cryptoProvider)
        VYR_RETURN(tracer, vyr::errInvalidArgument, "no crypto provider");

    // A certificate that cannot be used may be one that no chain needs.
    SignatureCertificates certificates;
    const vyr::result_t built = BuildCertificateStore(tracer, positions, data, certificates);
    VYR_TRACE_IF_FAILED(tracer, Error, built);
    if (!certificates.signer)
    {
        const vyr::result_t verdict =
            built == ProviderResult::UnsupportedAlgorithm ? built : ProviderResult::CertificateInvalid;
        VYR_TRACE_RETURN(tracer, data.SetResultByCode(verdict), "no certificate context to check");
        return vyr::sOK;
    }

    SignerVerification verification(tracer, std::move(certificates), data);
    if (!data.IsCertificateValidationSuppressed())
        return verification.Verify(positions.timestampUnidentified);

    verification.DescribeUnchecked();
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode
