/*
 * Judges a file by the catalogues that list its digest. The system's verifier supplies the digests
 * and the catalogue paths; each catalogue is then loaded, its signature is verified by the
 * signature processor, and its members are searched for the digest during the parse. Each path
 * gets a candidate verdict of its own, and the record takes one over only when it beats what the
 * record has. The system's judgement is asked for only when the module finds a catalogue's
 * signature invalid.
 */
#include "signatures/authenticode/hash_verifier_facade.h"

#include "internal_factory.h"
#include "signatures/authenticode/catalogue_file.h"
#include "signatures/authenticode/signature_processor.h"
#include "signatures/authenticode/system_verdict.h"

#include <vyr/framework.h>

namespace filesystem_services::authenticode {
namespace {

using crypto::crypto_provider::ICatalogueVerifier;
using crypto::crypto_provider::SignedDataFlag;

constexpr LoadFailureTexts kLoadFailureTexts{"Failed to open file.", "Failed to get file size.",
                                             "Failed to load file."};

/// Looks for one digest among a catalogue's members.
class FieldCallback final : public crypto::crypto_provider::IFieldCallback
{
public:
    FieldCallback(vyr::ITracer* tracer, vyr::ByteRange target) : tracer_(tracer), target_(target) {}

    bool IsHashFound() const noexcept { return found_; }

    vyr::result_t ProcessCatalogueDate(const TimeValue& creationTime) override
    {
        VYR_TRACE_INFO(tracer_, "Catalogue created at " << creationTime);
        return vyr::sOK;
    }

    vyr::result_t ProcessHash(const HashValue& hash) override
    {
        // Once set, the mark stays, so members reported after the match cannot undo it.
        found_ = found_ || vyr::ByteRange(hash.digest) == target_;
        return found_ ? vyr::sFalse : vyr::sOK;
    }

private:
    vyr::ITracer* tracer_;
    // A view of the caller's digest, which must outlive this object.
    vyr::ByteRange target_;
    bool found_ = false;
};

class CatalogueVerifierFacadeImpl : public vyr::Implements<IHashVerifier>
{
public:
    CatalogueVerifierFacadeImpl(vyr::IServiceLocator* locator, vyr::ITracer* tracer, ICatalogueVerifier* system)
        : locator_(locator), tracer_(tracer), system_(system)
    {
        VYR_CHECK(system_);
    }

    vyr::result_t CalculateFileHashes(const VerifiedFile& file, vyr::vector_t<vyr::Bytes>* hashes) override
    {
        VYR_TRACE_BEGIN(tracer_, Info);
        VYR_RETURN_IF_FAILED(tracer_, system_->CalculateFileHashes(file, hashes));
        VYR_RETURN_END(tracer_, Info, vyr::sOK);
    }

    // Tries the catalogues in the order the system gives them and returns the record's verdict, or
    // sFalse at once when there are none.
    vyr::result_t VerifyHash(const VerifiedFile* file, vyr::ByteRange hash, SignatureVerificationData& data) override
    {
        vyr::vector_t<vyr::u16string_t> paths;
        // A failed search is noted as a flag and does not end the verification; other failures do.
        if (const vyr::result_t searched = system_->SearchHash(hash, &paths);
            searched == ProviderResult::CatalogSearchFailed)
            data.Flags().Set(ResultFlag::CatalogSearchSkipped);
        else
            VYR_RETURN_IF_FAILED(tracer_, searched);
        if (paths.empty())
            return vyr::sFalse;

        for (const vyr::u16string_t& path : paths)
        {
            // A fresh candidate for each path keeps a bad catalogue from touching the verdict that
            // an earlier one gave.
            CandidateVerification candidate(data);
            VYR_RETURN_IF_FAILED(tracer_, VerifyCatalog(path, hash, candidate));
            // A catalogue that could not be loaded, or that lacks the digest, is not marked
            // Invalid by VerifyCatalog and so does not bring the system in.
            if (candidate.result.flags.Has(ResultFlag::Invalid))
                VYR_RETURN_IF_FAILED(tracer_, FallBackToSystem(file, hash, path, candidate.data));
            if (!data.IsVerdictLowerThan(candidate.data))
                continue;

            data.TakeResultFrom(candidate.data);
            // Set after the result is taken over, so that the name belongs to the catalogue whose
            // verdict the record now has.
            data.result->catalogueName = path;
            if (!data.IsFurtherVerificationNeeded())
                break;
        }
        return data.Verdict();
    }

    vyr::result_t GetRequiredHashTypes(HashIdList* hashTypes) override
    {
        return system_->GetRequiredHashTypes(hashTypes);
    }

private:
    /// sOK when the catalogue lists the digest and the candidate has its verdict. The system's word that it does is not
    /// relied on: the digest is looked for in the very bytes that are verified.
    vyr::result_t VerifyCatalog(const vyr::u16string_t& path, vyr::ByteRange hash,
                                CandidateVerification& candidate) const
    {
        VYR_TRACE_INFO(tracer_, "verifying catalog: " << path);
        vyr::Bytes content;
        // sFalse and not a failure, so that one unreadable catalogue does not keep the others from
        // being tried.
        if (vyr::FAILED(LoadCatalogueFile(tracer_, path, kLoadFailureTexts, content)))
            VYR_RETURN(tracer_, vyr::sFalse);
        VYR_TRACE_INFO(tracer_, "Loaded content of file '" << path << "' with size: " << content.size() << ".");

        FieldCallback members(tracer_, hash);
        // A second candidate, so that the catalogue's verdict reaches the caller's one only after
        // the digest is found among the members.
        CandidateVerification catalogue(candidate.data);
        // The state is replaced, not extended: a flag that describes the file would mislead the
        // parse. DetachedContent, for instance, would make VerifySignedData take the file's
        // content for the catalogue's. The Catalogue flag makes it expect catalogue content and
        // hold later signatures to the content of the first.
        catalogue.data.state =
            (candidate.data.state & StateFlag::CertificateValidationSuppressed) | StateFlag::Catalogue;
        // Without this flag the callback below is not handed to the parser, and no digest would
        // ever be found.
        catalogue.data.signatureDetails.flags = SignedDataFlag::CatalogMembers;
        catalogue.data.catalogueFieldCallback = &members;
        const auto processor = crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(locator_.get(), tracer_);
        VYR_RETURN_IF_FAILED(tracer_, processor->VerifySignedData(content, catalogue.data));

        // Asked before the members are: a catalogue that cannot be parsed may have reported none,
        // and it must still be marked Invalid for VerifyHash to turn to the system.
        if (catalogue.result.flags.Has(ResultFlag::Invalid))
        {
            VYR_TRACE_ERROR(tracer_, "invalid signature found");
            candidate.result.flags = ResultFlag::Signed | ResultFlag::Invalid;
            return vyr::sFalse;
        }
        if (!members.IsHashFound())
        {
            VYR_TRACE_ERROR(tracer_, "no hash found - possibly catalog format has been changed");
            return vyr::sFalse;
        }

        candidate.result = std::move(catalogue.result);
        return vyr::sOK;
    }

    /// The system may be able to read a catalogue that the module cannot.
    vyr::result_t FallBackToSystem(const VerifiedFile* file, vyr::ByteRange hash, const vyr::u16string_t& path,
                                   SignatureVerificationData& data) const
    {
        // The system's check needs the file itself, so without one the Invalid verdict stands.
        if (!file)
        {
            VYR_TRACE_INFO(tracer_, "empty filename to check - skip fallback system catalog verification.");
            return vyr::sOK;
        }

        VYR_TRACE_INFO(tracer_, "fall back to the system catalog verification: catalog='" << path << "' , target='"
                                                                                          << file->path << "'.");
        vyr::intrusive_ptr<IFileVerificationResult> systemResult;
        const vyr::result_t systemCode = system_->VerifyHashByCatalog(*file, hash, path, systemResult.put());
        VYR_TRACE_INFO(tracer_, "system catalog verification result: " << vyr::FormatResult(systemCode));

        // The system's code is translated into the verdict and not returned, since a failing code
        // may be a finding about the catalogue; only a failure to translate it is passed on.
        VYR_PASS_IF_FAILED(SetSystemVerdict(systemCode, data));
        if (data.IsSigned())
            data.Flags().Set(ResultFlag::CheckedBySystem);
        // The system may give a code without a result object, and then the code alone makes the
        // verdict.
        return systemResult ? ReviewSystemVerdict(tracer_, systemCode, *systemResult, data) : vyr::sOK;
    }

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICatalogueVerifier> system_;
};

} // namespace

// On success the caller receives the new object's reference and must release it. A missing
// verifier is refused here, before the constructor's own check could fail on it.
vyr::result_t CreateHashVerifierFacade(vyr::IServiceLocator* locator, vyr::ITracer* tracer,
                                       ICatalogueVerifier* catalogueVerifier, IHashVerifier** facade)
try
{
    if (!catalogueVerifier)
        VYR_RETURN(tracer, vyr::errInvalidArgument);

    *facade = vyr::MakeObject<CatalogueVerifierFacadeImpl>(locator, tracer, catalogueVerifier).detach();
    return vyr::sOK;
}
// Belongs to the function's try block, so it also covers what the allocation or the constructor
// throws.
VYR_CATCH_ALL(tracer)

} // namespace filesystem_services::authenticode
