#include "signatures/authenticode/signature_processor.h"

#include "internal_factory.h"
#include "signatures/authenticode/chain_verification.h"
#include "signatures/authenticode/digest_checks.h"
#include "signatures/authenticode/encrypted_digest_verifier.h"
#include "signatures/authenticode/signer_description.h"
#include "signatures/authenticode/signer_verification.h"
#include "signatures/authenticode/system_verdict.h"
#include "stream_readers.h"
#include "uncovered_room/uncovered_room.h"

#include <internal/crypto_provider/hash_calculator.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/framework.h>

#include <utility>

namespace filesystem_services::authenticode {
namespace {

namespace provider = crypto::crypto_provider;
using provider::SignedDataFlag;

/// So few bytes behind a signature are padding.
constexpr std::size_t kLongestPadding = 20;

/// Parses the signatures of one blob in turn: each is nested in the one before it, or follows that.
///
/// Anyone can add a signature to a blob without breaking the others, so none may change what another is held to sign.
class SignatureSequence
{
public:
    SignatureSequence(vyr::ITracer* tracer, vyr::ByteRange signedData, const SignatureVerificationData& data)
        : parser_(tracer), rest_(signedData), mode_(SignedDataFlag::Certificates | SignedDataFlag::SignerInfo),
          firstContentBinds_(data.state.Has(StateFlag::Catalogue) || data.fileFormat == FileFormat::P7x)
    {
        if (data.state.Has(StateFlag::DetachedContent))
        {
            mode_.Set(SignedDataFlag::AnyContent);
            detachedContent_ = data.signatureDetails.content;
        }
        else
        {
            mode_.Set(data.state.Has(StateFlag::Catalogue) ? SignedDataFlag::CatalogContent
                                                           : SignedDataFlag::SpcContent);
        }

        if (data.state.Has(StateFlag::Catalogue) && data.signatureDetails.flags.Has(SignedDataFlag::CatalogMembers))
            memberCallback_ = data.catalogueFieldCallback;
    }

    bool HasNext() const { return rest_.size() > kLongestPadding; }

    vyr::result_t ParseNext(SignatureDetails& details)
    {
        // A catalogue's members are those of its first signature.
        provider::IFieldCallback* const callback = std::exchange(memberCallback_, nullptr);
        details.flags = mode_;
        details.flags.Set(SignedDataFlag::CatalogMembers, callback != nullptr);

        const std::uint8_t* const start = rest_.begin();
        const vyr::result_t result = parser_.ParseSignedData(rest_, details, callback);
        if (rest_.begin() <= start)
            rest_ = {};

        if (vyr::SUCCEEDED(result) && details.flags.Has(SignedDataFlag::Detached))
            details.content = detachedContent_;
        if (firstContentBinds_ && !firstContent_)
        {
            firstContent_ = details.content;
            if (vyr::SUCCEEDED(result))
                firstContentEncoding_ = details.signedContent;
        }
        return result;
    }

    /// What the signature that `details` describes signs, among the bytes of all. Where the first content binds, it is
    /// the content of every signature that counts, and so signed by whichever wins.
    vyr::vector_t<vyr::ByteRange> FindSignedParts(const SignatureDetails& details) const
    {
        vyr::vector_t<vyr::ByteRange> parts = details.signedParts;
        if (!firstContentEncoding_.empty())
            parts.push_back(firstContentEncoding_);
        return parts;
    }

    /// Passes over the elements that follow which cannot be signed data: each would be refused like the last.
    void PassOverNonSignatures() { rest_ = parser_.PassOverNonSignedData(rest_); }

    /// Catalogues and .p7x files are read through their first signature and compared with no digest of the file, so a
    /// signature over anything else says nothing about them.
    bool SignsOtherContent(const SignatureDetails& details) const
    {
        return firstContent_ && details.content != *firstContent_;
    }

private:
    provider::PkcsProcessor parser_;
    vyr::ByteRange rest_;
    provider::SignedDataFlags mode_;
    provider::IFieldCallback* memberCallback_ = nullptr;
    /// A copy: the record's own is replaced by the content of whichever signature is the best so far.
    vyr::Bytes detachedContent_;
    bool firstContentBinds_;
    std::optional<vyr::Bytes> firstContent_;
    vyr::ByteRange firstContentEncoding_;
};

/// A file that is only a signature is one that archive readers do not recognise, so they search all of it for every
/// kind they know, and extraction hands a package's signature out as such a file. So every byte of it must belong to a
/// structure that the parser knows; an unsigned attribute of another type, or bytes that no such structure accounts
/// for, end the trust that the signature gave. The fields of those structures (another certificate's extensions,
/// another signer's signature) can hold any bytes, so the signature is also searched, as a file of its own, for what
/// the guard of uncovered room looks for and for every kind that 7z finds in such a file: on every road, a catalogue
/// that vouches for a member too, which no pipeline reads as a file.
///
/// A verdict that gives no trust needs the rule only where its signer must account for the file whatever its chain, as
/// every signer of a JAR must for its blocks; such a verdict signs nothing, so all of the signature is room then.
vyr::result_t HoldToKnownStructures(vyr::ITracer* tracer, vyr::ByteRange signedData, SignatureVerificationData& data)
{
    const bool trusting = data.IsTrusted() || data.IsExpired();
    if (!data.IsSignatureFile() || !(trusting || data.state.Has(StateFlag::SignatureValueAlwaysChecked)))
        return vyr::sOK;
    if (const std::optional<std::size_t> unknown = provider::PkcsProcessor(tracer).FindUnknownPart(signedData))
    {
        VYR_TRACE_ERROR(tracer, "the signature file holds bytes of no structure that a signature has, at " << *unknown);
        data.MarkTampered();
        return vyr::sOK;
    }

    UncoveredRoom room;
    room.AddSignatureRoom(0, signedData.size(), trusting ? data.signedParts : SignedParts{});
    room.AddFilePart(0, signedData.size());
    filesystem_services::detail::MemoryStreamReader file(signedData);
    UncoveredFinding finding;
    VYR_RETURN_IF_FAILED(tracer, room.Find(file, false, finding), "cannot search the signature file");
    if (finding.archive != UncoveredArchive::None)
    {
        VYR_TRACE_ERROR(tracer, "the signature file holds "
                                    << file_signature_verifier::detail::GetArchiveName(finding.archive) << " at "
                                    << finding.offset);
        data.MarkTampered();
    }
    return vyr::sOK;
}

VerificationResultFlags GetFlagsOfKeyStatus(const CustomCertificateStatus& status)
{
    VerificationResultFlags flags = IsTrusted(status.result) ? ResultFlag::Trusted : ResultFlag::Untrusted;
    flags.Set(ResultFlag::Explicit, status.result == CertificateStatus::ExplicitlyTrusted);
    return flags.Set(ResultFlag::SignedByFenwa, status.certificateFlags.Has(provider::CertificateFlag::SignedByFenwa));
}

} // namespace

vyr::result_t SignatureProcessor::VerifyEmbeddedSignature(const VerifiedFile& file, SignatureVerificationData& data)
{
    VYR_TRACE_INFO(tracer_, "embedded signature verification for \"" << file.path << '"');
    if (data.IsSystemTrustCheckDisabled())
    {
        VYR_TRACE_INFO(tracer_, "System trust check disabled");
        data.Flags() = ResultFlag::SystemTrustCheckSkipped;
        return TrustedOrUntrusted(data);
    }
    if (!data.cryptoProvider)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "no crypto provider");

    vyr::intrusive_ptr<IFileVerificationResult> systemResult;
    const vyr::result_t systemCode =
        data.cryptoProvider->VerifyFileSignature(file, IsNetworkUsageAllowed(data), systemResult.put());
    VYR_TRACE_INFO(tracer_, "file embedded signature verification result: " << vyr::FormatResult(systemCode));
    VYR_RETURN_IF_FAILED(tracer_, SetSystemVerdict(systemCode, data));
    if (systemResult)
    {
        VYR_TRACE_DEBUG(tracer_, "Processing verification result...");
        VYR_RETURN_IF_FAILED(tracer_, ReviewSystemVerdict(tracer_, systemCode, *systemResult, data));
    }

    if (data.IsSigned())
    {
        data.state.Set(StateFlag::EmbeddedSignatureFound);
        data.Flags().Set(ResultFlag::Embedded);
    }
    return TrustedOrUntrusted(data);
}

vyr::result_t SignatureProcessor::VerifySignedData(vyr::ByteRange signedData, SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    data.Flags() = {};
    data.result->signatureInfo.signingTime = {};
    data.signedParts = {};

    SignatureSequence signatures(tracer_, signedData, data);
    // Every element that is no signature gets the same verdict, so only the first of them can win: the others, such
    // as the zeros that pad a table, are passed over without a verification of their own, and those that are not even
    // a content info of signed data at the cost of reading their headers.
    bool unreadableSeen = false;
    for (std::size_t index = 0; signatures.HasNext() && data.IsFurtherVerificationNeeded(); ++index)
    {
        SignatureDetails details;
        const vyr::result_t parsed = signatures.ParseNext(details);
        // A hint that the content matched may stem from another of these signatures than the one that wins now.
        if (signatures.HasNext())
            data.customHash = {};
        if (vyr::FAILED(parsed))
            signatures.PassOverNonSignatures();
        if (signatures.SignsOtherContent(details))
        {
            VYR_TRACE_WARNING(tracer_,
                              "signature " << index << " is passed over: its content is not that of the first");
            continue;
        }
        if (vyr::FAILED(parsed) && std::exchange(unreadableSeen, true))
            continue;

        VYR_TRACE_INFO(tracer_, "### verify signature " << index);
        CandidateVerification candidate(data);
        // The verdict names its signature, so that the room of the others is all of their bytes.
        if (vyr::SUCCEEDED(parsed))
            candidate.data.signedParts = LocateSignedParts(signedData, signatures.FindSignedParts(details));
        candidate.data.signatureDetails = std::move(details);
        VYR_RETURN_IF_FAILED(tracer_, VerifySignedDataInternal(parsed, candidate.data));
        // All of them sign the same content.
        if (candidate.data.state.Has(StateFlag::SignatureValueHolds))
            data.state.Set(StateFlag::SignatureValueHolds);
        if (index == 0 || data.IsVerdictLowerThan(candidate.data))
        {
            VYR_TRACE_INFO(tracer_, "### set this signature (#" << index << ") as primary");
            data.TakeResultFrom(candidate.data);
        }
    }
    VYR_RETURN_IF_FAILED(tracer_, HoldToKnownStructures(tracer_, signedData, data));
    VYR_RETURN_END(tracer_, Debug, TrustedOrUntrusted(data));
}

vyr::result_t SignatureProcessor::VerifySignedDataInternal(vyr::result_t parseResult,
                                                           SignatureVerificationData& data) const
{
    if (vyr::FAILED(parseResult))
    {
        VYR_TRACE_ERROR(tracer_,
                        "result=" << vyr::FormatResult(parseResult) << ", message=Failed to parse signed data.");
        return data.SetResultByCode(ProviderResult::EncodingError);
    }

    VYR_RETURN_IF_FAILED(tracer_, IdentifyAndVerifySigner(tracer_, data));
    return TrustedOrUntrusted(data);
}

vyr::result_t SignatureProcessor::VerifyParsedSignature(std::uint32_t certificateContentIndex,
                                                        std::uint32_t certificateTimestampIndex,
                                                        SignatureVerificationData& data)
{
    const std::size_t count = data.signatureDetails.certificates.size();
    if (certificateContentIndex >= count)
        VYR_RETURN(tracer_, vyr::errInvalidArgument,
                   "Invalid certificateContentIndex: " << certificateContentIndex
                                                       << ", number of certificates: " << count);
    return VerifyCertificate(tracer_, {certificateContentIndex, certificateTimestampIndex}, data);
}

vyr::result_t SignatureProcessor::VerifyPublicKey(PublicKeyType publicKeyType, vyr::ByteRange publicKey,
                                                  SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    CustomCertificateStatus status;
    if (vyr::IObject* checker = data.GetChecker())
    {
        const provider::CertificateCheckInfo question{.publicKeyType = publicKeyType,
                                                      .certificatePublicKey = publicKey};
        VYR_RETURN_IF_FAILED(tracer_, provider::QueryCertificateChecker(checker, question, &status));
        VYR_TRACE_INFO(tracer_, "Strong Name public key status: " << static_cast<std::uint32_t>(status.result));
    }
    else
    {
        VYR_TRACE_INFO(tracer_, "CertificateChecker call-back is not present, so mark public key as untrusted.");
    }

    data.ReduceVerdictTtl(status.ttl);
    data.Flags().Set(GetFlagsOfKeyStatus(status));
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t SignatureProcessor::VerifyRawSignature(const Certificates& certificates, vyr::ByteRange signature,
                                                     vyr::ByteRange contentHash, SignatureVerificationData& data)
{
    vyr::intrusive_ptr<provider::IDigestVerifier> digestVerifier;
    VYR_RETURN_IF_FAILED(tracer_, crypto::fsv::GetInternalFactory()->GetDigestVerifier(tracer_, digestVerifier));
    const EncryptedDigestVerifier verifier(tracer_, digestVerifier.get());
    data.SetResultByCode(ProviderResult::BadDigest);

    for (const vyr::intrusive_ptr<ICertificate>& certificate : certificates)
    {
        const provider::CertificateFields* fields = nullptr;
        VYR_RETURN_IF_FAILED(tracer_, certificate->GetFields(&fields));
        const provider::PublicKeyData& key = fields->subjectPublicKeyInfo;
        const std::optional<provider::SignatureData> prepared = MakeRawSignatureInfo(key.algorithm, signature);
        if (!prepared)
            continue;

        const vyr::result_t result =
            verifier.Verify(key, *prepared, {provider::FindOidByHashType(HashType::Sha256), contentHash});
        VYR_TRACE_DEBUG(tracer_, "Next verification result: " << vyr::FormatResult(result));
        if (result == vyr::sOK)
        {
            data.Flags() = ResultFlag::Trusted | ResultFlag::Explicit;
            if (data.result2)
                GetKeyIdentification(*certificate, data.result2->signerKey);
            break;
        }
    }

    data.Flags().Set(ResultFlag::CustomSignature | ResultFlag::Signed);
    return TrustedOrUntrusted(data);
}

vyr::result_t SignatureProcessor::TrustedOrUntrusted(const SignatureVerificationData& data) const
{
    VYR_TRACE_INFO(tracer_, "Verification result flags: " << data.Flags());
    return data.Verdict();
}

} // namespace filesystem_services::authenticode
