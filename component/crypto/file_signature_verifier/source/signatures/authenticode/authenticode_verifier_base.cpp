/*
 * Settles the verdict on a file from its embedded signature and from the catalogues that may list
 * it. VerifyHashes finishes a record that already holds the parsed signature and the calculated
 * digests, while VerifySignatureByFilename starts from the path alone and clears the old verdict
 * first. Both are content with a trusted embedded signature and otherwise turn to the catalogues,
 * unless those are disabled. The steps share nothing but the SignatureVerificationData, whose
 * flags one step leaves for the next, so their order matters.
 */
#include "signatures/authenticode/authenticode_verifier_base.h"

#include "internal_factory.h"
#include "signatures/authenticode/catalogue_processor.h"
#include "signatures/authenticode/hash_hint.h"
#include "signatures/authenticode/signature_processor.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

/// The verdict of a signature whose content could not be compared with it.
void MarkUncomparable(SignatureVerificationData& data) noexcept
{
    // Other flags, such as Signed and Embedded, stay, so the caller can still tell that a
    // signature was there.
    data.Flags().Clear(ResultFlag::Trusted | ResultFlag::Explicit).Set(ResultFlag::Failure | ResultFlag::Invalid);
}

/// An expired signature without a timestamp still says whether the file is intact, unless a catalogue has spoken.
bool IsExpiredWithoutTimestamp(const SignatureVerificationData& data) noexcept
{
    return !data.IsSignedByCatalog() && data.IsExpired() &&
           data.result->signatureInfo.signingTime == vyr::datetime::TimeValue{};
}

} // namespace

void TraceVerificationByFilename(vyr::ITracer* tracer, std::u16string_view path, const SignatureVerificationData& data)
{
    VYR_TRACE_INFO(tracer, "verifying signature by filename \"" << path << "\", flags " << data.settings->flags
                                                                << ", checker "
                                                                << (data.GetChecker() ? "present" : "absent"));
}

// The answer is read from the flags at the end, so CheckContentHash may return sOK for a file that
// it has just marked as invalid.
vyr::result_t AuthenticodeSignatureVerifierBase::VerifyHashes(const VerifiedFile* file,
                                                              SignatureVerificationData& data) const
{
    VYR_TRACE_BEGIN(tracer_, Info, "filename is " << (file ? "provided." : "not provided."));
    // A custom signature keeps the flags it came with. For other records without an embedded
    // signature, nothing from before may reach the steps below.
    if (!data.IsCustomSignature())
    {
        if (data.IsEmbeddedSignatureFound())
            data.Flags().Set(ResultFlag::Embedded | ResultFlag::Signed);
        else
            data.Flags() = {};
    }
    if (data.IsEmbeddedSignatureFound() && data.IsCertificateValidationSuppressed())
        VYR_RETURN_END(tracer_, Info, vyr::sFalse,
                       "Certificate verification is suppressed, so external signature check is not applicable.");

    // Taken before the lookup, because a catalogue may make the record trusted, and that must not
    // lead to a comparison with the hash of the embedded signature.
    const bool trustedBySignature = data.IsTrusted();
    if (!trustedBySignature)
        VYR_RETURN_IF_FAILED(tracer_, VerifyExternalSignature(file, data));
    // The expiry is asked after the lookup, since it counts only if no catalogue has signed the
    // file.
    if (trustedBySignature || IsExpiredWithoutTimestamp(data))
        VYR_RETURN_IF_FAILED(tracer_, CheckContentHash(data));
    VYR_RETURN_END(tracer_, Info, data.Verdict(), "Signature flags: " << data.Flags());
}

// The order of the cases matters: a digest that was calculated is compared even when skipping was
// requested. A declared algorithm without a slot is marked as not supported, and a slot left empty
// without a request to skip makes the signature invalid.
vyr::result_t AuthenticodeSignatureVerifierBase::CheckContentHash(SignatureVerificationData& data) const
{
    const FileHashType kind = data.GetDeclaredHashType();
    const HashValue* const calculated = data.GetContentHashSlot(kind);
    if (kind == FileHashType::Empty)
    {
        JudgeUndeclaredContentHash(data);
    }
    else if (!calculated)
    {
        VYR_TRACE_ERROR(tracer_, "unknown signature hash algorithm: " << ToHashId(kind));
        MarkUncomparable(data);
        data.Flags().Set(ResultFlag::NotSupported);
    }
    else if (!calculated->digest.empty())
    {
        return CompareWithContentHash(tracer_, *calculated, data);
    }
    else if (data.IsEmbeddedSignatureHashSkipped())
    {
        VYR_TRACE_INFO(tracer_, "Hash calculation and comparison is skipped by control flags.");
        data.Flags().Set(ResultFlag::EmbeddedSignatureHashCalculationSkipped);
    }
    else
    {
        VYR_TRACE_ERROR(tracer_, "known hash value wasn't calculated");
        MarkUncomparable(data);
    }
    return vyr::sOK;
}

void AuthenticodeSignatureVerifierBase::JudgeUndeclaredContentHash(SignatureVerificationData& data) const
{
    // For these formats the flags stay as the signature left them, and no mark tells that nothing
    // was compared.
    if (data.fileFormat == FileFormat::P7x || data.fileFormat == FileFormat::Cat)
    {
        VYR_TRACE_DEBUG(tracer_, "Content hash may be missed (P7X or CAT)");
    }
    else if (data.fileFormat == FileFormat::Elf)
    {
        VYR_TRACE_DEBUG(tracer_, "Content hash may be missed (ELF)");
    }
    else if (data.IsEmbeddedSignatureHashSkipped())
    {
        // An expired signature can get here without being trusted. The skip is then only traced.
        if (data.IsTrusted())
            data.Flags().Set(ResultFlag::EmbeddedSignatureHashCalculationSkipped);
        VYR_TRACE_INFO(tracer_, "hash comparison is skipped");
    }
    else
    {
        VYR_TRACE_ERROR(tracer_, "hash calculating must be suppressed");
        MarkUncomparable(data);
    }
}

vyr::result_t AuthenticodeSignatureVerifierBase::VerifyExternalSignature(const VerifiedFile* file,
                                                                         SignatureVerificationData& data) const
{
    if (data.IsCatalogLookupDisabled())
    {
        data.Flags().Set(ResultFlag::CatalogSearchSkipped);
        VYR_RETURN_AT(tracer_, Info, vyr::sFalse, "check by catalog was skipped, param flags=" << data.settings->flags);
    }

    // An empty digest was not calculated and is left out. With neither present there is no lookup,
    // and the flags decide as they are.
    vyr::vector_t<vyr::ByteRange> hashes;
    for (const HashValue* hash : {&data.sha1ForCatalog, &data.sha256ForCatalog})
    {
        if (!hash->digest.empty())
            hashes.push_back(hash->digest);
    }
    if (!hashes.empty())
    {
        VYR_TRACE_INFO(tracer_, "checking file hash via catalog...");
        const vyr::result_t result =
            CatalogueProcessor(locator_.get(), tracer_).VerifyHashesByCatalogue(file, hashes, data);
        // A failed lookup is traced but not returned, so the answer still comes from the flags.
        if (vyr::FAILED(result))
            VYR_TRACE_ERROR(tracer_, "result=" << vyr::FormatResult(result)
                                               << ", message=failure catalogueProcessor.VerifyHashesByCatalogue");
    }
    VYR_RETURN_END(tracer_, Info, data.Verdict(), "Signature flags: " << data.Flags());
}

vyr::result_t AuthenticodeSignatureVerifierBase::VerifySignatureByFilename(const VerifiedFile& file,
                                                                           SignatureVerificationData& data) const
{
    TraceVerificationByFilename(tracer_, file.path, data);
    data.ClearVerdict();

    vyr::result_t result = vyr::sFalse;
    bool found = false;
    if (!data.IsEmbeddedSignatureLookupDisabled())
    {
        result = VerifyEmbeddedSignature(file, data);
        VYR_PASS_IF_FAILED(result);
        found = data.IsEmbeddedSignatureFound();
    }

    // With validation suppressed, NotChecked takes the place of trust. A signature that is found
    // and NotChecked gives untrusted = false and infoNotFound = false, so its result is returned.
    // One that is found, not suppressed and not trusted gives untrusted = true, and the catalogues
    // are asked.
    const bool suppressed = data.IsCertificateValidationSuppressed();
    const bool untrusted = !suppressed && !data.IsTrusted();
    const bool infoNotFound = suppressed && !data.IsNotChecked();
    VYR_TRACE_DEBUG(tracer_, "isEmbeddedSignatureFound=" << found << ", isSignatureUntrusted=" << untrusted
                                                         << ", isSignatureInfoNotFound=" << infoNotFound << ".");
    if (found && !untrusted && !infoNotFound)
        return result;

    if (!data.IsCatalogLookupDisabled())
        return PreferCatalogueVerdict(file, data);
    data.Flags().Set(ResultFlag::CatalogSearchSkipped);
    return result;
}

/// The result stays as it is unless a catalogue lists the file.
vyr::result_t AuthenticodeSignatureVerifierBase::PreferCatalogueVerdict(const VerifiedFile& file,
                                                                        SignatureVerificationData& data) const
{
    // The embedded result is set aside and the flags are emptied, because IsSigned below must
    // answer for the catalogue alone.
    CandidateVerification embedded(data);
    embedded.data.CopyResultFrom(data);
    data.Flags() = {};

    const vyr::result_t result = VerifySignatureByCatalogue(file, data);
    if (vyr::SUCCEEDED(result) && data.IsSigned())
        return result;

    // The mark goes into the saved copy, since that copy is about to overwrite the record. The
    // code returned is still that of the lookup.
    if (vyr::FAILED(result) || data.IsCatalogSearchSkipped())
        embedded.data.Flags().Set(ResultFlag::CatalogSearchSkipped);
    data.CopyResultFrom(embedded.data);
    return result;
}

vyr::result_t AuthenticodeSignatureVerifierBase::VerifyEmbeddedSignature(const VerifiedFile& file,
                                                                         SignatureVerificationData& data) const
{
    VYR_TRACE_INFO(tracer_, "verifying embedded signature by file name...");
    const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_.get(), tracer_);
    return processor->VerifyEmbeddedSignature(file, data);
}

vyr::result_t AuthenticodeSignatureVerifierBase::VerifySignatureByCatalogue(const VerifiedFile& file,
                                                                            SignatureVerificationData& data) const
{
    VYR_TRACE_INFO(tracer_, "verifying signature via catalog by file name...");
    return CatalogueProcessor(locator_.get(), tracer_).VerifySignatureByCatalogue(file, data);
}

} // namespace filesystem_services::authenticode
