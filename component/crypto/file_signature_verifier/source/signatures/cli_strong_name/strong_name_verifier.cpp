/*
 * Verifies the strong name of a .NET image, from its headers to the verdict. The ImageContext is
 * filled step by step: headers first, then the signature and its file offset, then the identity
 * key from the metadata. VerifyHash needs all of these; it has the identity key judged for trust
 * before any content is hashed, then takes the classic or the enhanced path. Images without a
 * usable strong name end early with sFalse, which is a success code, while failures go through
 * SetResultByCode in the outer method.
 */
#include "signatures/cli_strong_name/strong_name_verifier.h"

#include "internal_factory.h"
#include "signatures/authenticode/signature_processor.h"
#include "signatures/cli_strong_name/metadata_reader.h"
#include "signatures/cli_strong_name/strong_name_details.h"
#include "signatures/cli_strong_name/strong_name_digest_verifier.h"
#include "signatures/cli_strong_name/strong_name_hash.h"

#include <vyr/manage_exception.h>
#include <vyr/text/hex.h>

namespace filesystem_services::cli {
namespace {

using authenticode::PublicKeyType;

// Runs code that may throw, such as an allocation or a conversion, and turns an exception into a
// result code, so the callers here can treat both kinds of failure alike.
template <class Operation>
vyr::result_t RunAndManageException(vyr::ITracer* tracer, const Operation& operation)
try
{
    operation();
    return vyr::sOK;
}
catch (...)
{
    return vyr::ManageException(tracer, VYR_TRACE_LABEL);
}

// Text that cannot be converted gives a failure code, and bytes then keeps its former contents.
vyr::result_t DecodeHexString(vyr::ITracer* tracer, vyr::string_view text, vyr::Bytes& bytes)
{
    return RunAndManageException(
        tracer, [&] { bytes = vyr::text::HexStringToBytes(text, vyr::text::InvalidDigitName::SignedCode); });
}

} // namespace

// The reader must not be null. A success of the inner method, sFalse included, is returned as it
// is; only a failure is translated into the result that data records.
vyr::result_t StrongNameVerifierImpl::VerifySignatureByIo(IStreamReader* reader, SignatureVerificationData& data)
{
    const vyr::result_t outcome = InternalVerifySignatureByIo(*reader, data);
    if (vyr::SUCCEEDED(outcome))
        return outcome;

    // The flag is read before SetResultByCode and written back after it, so a file whose digest
    // does not match is still reported as carrying a strong name, whatever that call does to the
    // flags.
    const bool strongNameSigned = data.Flags().Has(ResultFlag::StrongNameSigned);
    const vyr::result_t result = data.SetResultByCode(outcome);
    VYR_RETURN_IF_FAILED(tracer_, result, "OriginaError=" << vyr::FormatResult(outcome));
    data.Flags().Set(ResultFlag::StrongNameSigned, strongNameSigned);
    VYR_RETURN_END(tracer_, Info, result, "OriginaError=" << vyr::FormatResult(outcome));
}

vyr::result_t StrongNameVerifierImpl::InternalVerifySignatureByIo(IStreamReader& reader,
                                                                  SignatureVerificationData& data) const
{
    ImageContext context(tracer_, reader);
    VYR_RETURN_IF_FAILED(tracer_, GetPeNetHeader(tracer_, context));
    // The format is reported before any question about the signature, so the sink learns of a .NET
    // image even if it is unsigned or the signature lookup is disabled.
    if (data.fileFormatSink)
        VYR_RETURN_IF_FAILED(tracer_,
                             data.fileFormatSink->SetFileFormat(authenticode::FileFormat::PortableExecutableDotNet));

    const Cor20Header& header = context.cor20Header;
    if (!header.strongNameSignature.IsPresent())
        VYR_RETURN(tracer_, vyr::sFalse, "Not Signed.");
    if (!header.isStrongNameSigned)
        VYR_RETURN(tracer_, vyr::sFalse, "Test-signed or delay-signed.");
    if (data.IsEmbeddedSignatureLookupDisabled())
        VYR_RETURN(tracer_, vyr::sFalse);
    if (!header.metadata.IsPresent())
        VYR_RETURN(tracer_, vyr::sFalse, "Metadata is absent!");

    VYR_PASS_IF_FAILED(ReadSignature(context));
    // Set once the signature's bytes are read, before anything is verified: the flag says that a
    // strong name is there, not that it is valid. It stays set when the identity key turns out to
    // be empty below.
    data.Flags().Set(ResultFlag::StrongNameSigned);
    data.state.Set(StateFlag::EmbeddedSignatureFound);

    VYR_RETURN_IF_FAILED(tracer_, LoadIdentityKeyFromMetadata(tracer_, context));
    if (context.identityKey.empty())
        VYR_RETURN(tracer_, vyr::sFalse);
    // Only failures stop here. When VerifyHash returns sFalse because validation is suppressed,
    // the unhashed room is still declared and Verdict gives the answer.
    VYR_RETURN_IF_FAILED(tracer_, VerifyHash(context, data));
    DeclareUnhashedRoom(context, data.uncoveredRoom);
    return data.Verdict();
}

// Sets signatureOffset as well as the signature. The content hash leaves out the range at that
// offset, so this has to run before VerifyHash.
vyr::result_t StrongNameVerifierImpl::ReadSignature(ImageContext& context) const
{
    const pe::DataDirectory directory = context.cor20Header.strongNameSignature;
    VYR_RETURN_IF_FAILED(tracer_, context.rvaConverter.Convert(directory.virtualAddress, context.signatureOffset));
    // Convert vouches only for the first byte, so the end is tested here: in a file of 4096 bytes,
    // 128 bytes at offset 4000 are refused. It also bounds the allocation below, whose size comes
    // from the image, by the size of the file.
    if (!vyr::RangeFits(context.signatureOffset, directory.size, context.fileSize))
        VYR_RETURN(tracer_, ProviderResult::TrustFailure,
                   "Incorrect Strong Name Signature size! FileSize="
                       << context.fileSize << ", Offset=" << context.signatureOffset << ", Size=" << directory.size);

    VYR_TRACE_INFO(tracer_, "Strong Name Signature present: " << directory.size << " bytes");
    VYR_RETURN_IF_FAILED(tracer_, RunAndManageException(tracer_, [&] { context.signature.resize(directory.size); }),
                         "Failed to allocate " << directory.size);
    VYR_RETURN_IF_FAILED(tracer_, ReadExactly(context.reader, context.signatureOffset, context.signature));
    return vyr::sOK;
}

vyr::result_t StrongNameVerifierImpl::VerifyHash(const ImageContext& context, SignatureVerificationData& data) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    StrongNameKey identity;
    VYR_RETURN_IF_FAILED(tracer_, CrackSignatureKey(tracer_, /*useEffectiveKey=*/true, context.identityKey, identity));
    // The signer's key is recorded before its trust is known, so the caller can see it for
    // untrusted and unchecked files too.
    if (data.result2)
    {
        data.result2->signerKey.publicKeyKind = PublicKeyType::Rsa;
        data.result2->signerKey.publicKey = identity.publicKey;
    }
    // Neither trust nor digest is looked at in this case, and NotChecked tells the caller so.
    if (data.IsCertificateValidationSuppressed())
    {
        data.Flags().Set(ResultFlag::NotChecked);
        return vyr::sFalse;
    }

    VYR_RETURN_IF_FAILED(tracer_, VerifyIdentityKeyTrust(identity, data));
    // A successful call only means that the trust check ran; its answer is in data. An untrusted
    // key ends the work here, before the file is read for hashing.
    if (!data.IsTrusted())
        VYR_RETURN(tracer_, ProviderResult::Untrusted);
    VYR_TRACE_INFO(tracer_, "Strong Name Signature: trust of identity key is verified.");

    // The enhanced form needs both the signature key and its countersignature. If either is empty,
    // the identity key itself has to verify the content.
    const bool enhanced = !context.signaturePublicKey.empty() && !context.countersignature.empty();
    VYR_PASS_IF_FAILED(enhanced ? VerifyEnhanced(context, identity) : VerifyClassic(context, identity));

    VYR_TRACE_INFO(tracer_, "Strong Name Signature: verification succeeded!");
    // Reached only when the signature matched, so this id is not set for a file that failed or was
    // not checked.
    data.signatureDetails.fileDigest.id = ToHashId(FileHashType::NetSignatureHashFlag);
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

// The key in question is the identity key in both forms. The separate key of an enhanced strong
// name gets its standing from the countersignature instead.
vyr::result_t StrongNameVerifierImpl::VerifyIdentityKeyTrust(const StrongNameKey& identity,
                                                             SignatureVerificationData& data) const
{
    const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_.get(), tracer_);
    return processor->VerifyPublicKey(PublicKeyType::Rsa, identity.publicKey, data);
}

// One key does everything here: the identity key's blob names the hash algorithm for the content,
// and the same key verifies the signature.
vyr::result_t StrongNameVerifierImpl::VerifyClassic(const ImageContext& context, const StrongNameKey& identity) const
{
    HashValue digest;
    VYR_RETURN_IF_FAILED(tracer_, CalculateContentHash(tracer_, identity.hashClassId, context, digest));
    VYR_RETURN_IF_FAILED(tracer_, VerifyStrongNameDigest(digest, identity, context.signature),
                         "Strong Name Signature: digest is not verified (integrity is broken)");
    VYR_TRACE_INFO(tracer_, "Strong Name Signature: digest is verified (integrity is OK).");
    return vyr::sOK;
}

// Follows a chain of two signatures. The identity key, already found trusted by VerifyHash, has to
// verify the countersignature over the signature key's blob, and only then does the signature key
// verify the content. Without the first link, an image could bring along a key of its own choice.
vyr::result_t StrongNameVerifierImpl::VerifyEnhanced(const ImageContext& context, const StrongNameKey& identity) const
{
    constexpr const char* kEnhanced = "Enhanced (Migrated) Strong Name Signature: ";
    vyr::Bytes keyBlob;
    vyr::Bytes countersignature;
    StrongNameKey signatureKey;
    VYR_RETURN_IF_FAILED(tracer_, DecodeHexString(tracer_, context.signaturePublicKey, keyBlob));
    VYR_RETURN_IF_FAILED(tracer_, DecodeHexString(tracer_, context.countersignature, countersignature));
    // The neutral key has its special meaning only as an identity, so no replacement takes place
    // for the signature key.
    VYR_RETURN_IF_FAILED(tracer_, CrackSignatureKey(tracer_, /*useEffectiveKey=*/false, keyBlob, signatureKey));

    HashValue digest;
    // The whole decoded blob is hashed, header included, with the identity key's algorithm. The
    // content below uses the signature key's: with SHA-1 in the identity blob and SHA-256 in the
    // other, the blob is hashed with SHA-1 and the file with SHA-256.
    VYR_RETURN_IF_FAILED(tracer_, CalculateKeyHash(tracer_, identity.hashClassId, keyBlob, digest));
    VYR_RETURN_IF_FAILED(tracer_, VerifyStrongNameDigest(digest, identity, countersignature),
                         kEnhanced << "signature key digest is not verified (integrity is broken)");
    VYR_TRACE_INFO(tracer_, kEnhanced << "signature key digest is verified (integrity is OK)");

    VYR_RETURN_IF_FAILED(tracer_, CalculateContentHash(tracer_, signatureKey.hashClassId, context, digest));
    VYR_RETURN_IF_FAILED(tracer_, VerifyStrongNameDigest(digest, signatureKey, context.signature),
                         kEnhanced << "content digest is not verified (integrity is broken)");
    VYR_TRACE_INFO(tracer_, kEnhanced << "content digest is verified (integrity is OK)");
    return vyr::sOK;
}

// Serves content digests and key digests alike. The key has to come from CrackSignatureKey, which
// leaves it in the DER form that the verifier expects.
vyr::result_t StrongNameVerifierImpl::VerifyStrongNameDigest(const HashValue& digest, const StrongNameKey& key,
                                                             vyr::ByteRange signature) const
{
    const auto verifier = crypto::fsv::GetInternalFactory()->CreateStrongNameDigestVerifier(tracer_);
    return verifier->VerifyDigest(digest, key.publicKey, signature);
}

} // namespace filesystem_services::cli
