/*
 * Reads one catalogue file for two purposes. Load parses the members into the hash storage without
 * judging the signature, and Verify reads the file again to check the signature once a request has
 * hit one of those members. The SHA-256 taken by Load ties the two readings together, so a file
 * that changed in between gets no verdict. Load has to finish before the first Verify, which keeps
 * the outcome with its time for later requests.
 */
#include "signatures/authenticode/catalogue_cache/catalogue.h"

#include "internal_factory.h"
#include "signatures/authenticode/catalogue_file.h"
#include "signatures/authenticode/signature_processor.h"

#include <crypto/file_signature_verifier/catalogue_cache.h>
#include <internal/crypto_provider/hash_calculator.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/framework.h>

namespace filesystem_services::authenticode::detail {
namespace {

namespace provider = crypto::crypto_provider;

constexpr LoadFailureTexts kLoadFailureTexts{"cannot open catalogue file", "cannot get catalogue file size",
                                             "cannot load catalogue file"};

// A request without settings2 counts as one that wants full validation.
bool SuppressesValidation(const SignatureVerificationData& data)
{
    return data.settings2 && data.HasSetting(VerificationFlag::DontValidateCertificates);
}

} // namespace

vyr::result_t Catalogue::Load()
try
{
    vyr::Bytes content;
    VYR_RETURN_IF_FAILED(context_.tracer, LoadCatalogue(content, fingerprint_));
    size_ = content.size();

    SignatureDetails details;
    details.flags = provider::SignedDataFlag::CatalogMembers;
    vyr::ByteRange rest = content;
    // The parser hands the members and the date back through ProcessHash and ProcessCatalogueDate
    // of this object. The details themselves are dropped afterwards.
    VYR_RETURN_IF_FAILED(context_.tracer,
                         provider::PkcsProcessor(context_.tracer).ParseSignedData(rest, details, this));
    return vyr::sOK;
}
catch (const std::bad_alloc&)
{
    // That says nothing about the file, which is tried again by the next pass.
    throw;
}
VYR_CATCH_ALL(context_.tracer)

vyr::result_t Catalogue::ProcessCatalogueDate(const vyr::datetime::TimeValue& creationTime)
{
    VYR_TRACE_INFO(context_.tracer, "Catalogue created at " << creationTime.count());
    // The index compares these dates when two catalogues list the same digest, so the date must be
    // known before the hashes are linked.
    creationTime_ = creationTime;
    return vyr::sOK;
}

// Being const, it leaves the stored fingerprint alone unless the caller passes it in, as Load
// does. Verification passes a local one to compare with it.
vyr::result_t Catalogue::LoadCatalogue(vyr::Bytes& content, vyr::Bytes& fingerprint) const
{
    VYR_TRACE_INFO(context_.tracer, "Loading catalog " << path_);
    VYR_PASS_IF_FAILED(LoadCatalogueFile(context_.tracer, path_, kLoadFailureTexts, content));

    const auto calculator = provider::CreateHashCalculator(HashClassId::Sha256);
    HashValue hash;
    VYR_RETURN_IF_FAILED(context_.tracer, calculator->UpdateRange(content));
    VYR_RETURN_IF_FAILED(context_.tracer, calculator->Finalize(&hash));
    fingerprint = std::move(hash.digest);
    return vyr::sOK;
}

// The lock is held during the whole check, so threads that need the same catalogue wait and then
// share one outcome. A kept failure is returned without touching the request's result.
vyr::result_t Catalogue::Verify(SignatureVerificationData& data)
{
    VYR_TRACE_BEGIN(context_.tracer, Info);
    const vyr::sync::LockGuard guard(lock_);
    if (IsVerificationDue(data))
        lastVerification_ = VerifyFile(data);
    else
        VYR_TRACE_INFO(context_.tracer, "Skipped catalog verification (already done)");

    const vyr::result_t code = lastVerification_->code;
    VYR_RETURN_IF_FAILED(context_.tracer, code);
    if (data.result2)
        *data.result2 = lastVerification_->result;
    else
        *data.result = lastVerification_->result;
    VYR_RETURN_AT(context_.tracer, Info, code);
}

// The caller holds the lock. The unchecked case comes before the validity time, so that even an
// unlimited validity does not let an unchecked verdict answer a request that wants validation. The
// other way round, a full verdict also serves a request that suppresses validation.
bool Catalogue::IsVerificationDue(const SignatureVerificationData& data) const
{
    if (!lastVerification_)
        return true;

    const VerificationResultFlags flags = lastVerification_->result.flags;
    if (flags.Has(ResultFlag::NotChecked) && !flags.HasAny(ResultFlag::Failure | ResultFlag::Invalid) &&
        !SuppressesValidation(data))
    {
        VYR_TRACE_INFO(context_.tracer,
                       "Previously we did not check the validity of the catalogue, now it is necessary to do this");
        return true;
    }
    if (context_.verificationValidityTime == CatalogueCacheSettings::kValidForEver)
    {
        VYR_TRACE_INFO(context_.tracer, "Validation time value not set");
        return false;
    }
    // With the last check at 1000 and a validity of 600, a request at 1599 reuses the outcome and
    // one at 1600 renews it.
    if (data.verificationTime.count() <
        lastVerification_->time.count() + static_cast<std::uint64_t>(context_.verificationValidityTime))
    {
        VYR_TRACE_INFO(context_.tracer, "The time for the next check has not come yet");
        return false;
    }
    return true;
}

/// An attempt that fails is kept too, with no verdict: neither an unfinished nor an outdated one may vouch for a file.
Catalogue::Verification Catalogue::VerifyFile(const SignatureVerificationData& data) const
{
    vyr::Bytes content;
    vyr::Bytes fingerprint;
    if (const vyr::result_t loaded = LoadCatalogue(content, fingerprint); vyr::FAILED(loaded))
    {
        VYR_TRACE_INFO(context_.tracer, "result=" << vyr::FormatResult(loaded) << ", message=Load catalogue result");
        // The failure carries the time of the request, so it is reused like a verdict until the
        // next check is due.
        return {data.verificationTime, loaded};
    }

    // The signature that is there now says nothing about the members of the file that was there before.
    if (fingerprint != fingerprint_)
    {
        VYR_TRACE_WARNING(context_.tracer, "catalogue " << path_ << " has changed since it was loaded");
        return {data.verificationTime, vyr::sFalse};
    }

    VerificationResult2 result;
    const vyr::result_t code = InternalVerifyCatalog(content, data, result);
    VYR_TRACE_INFO(context_.tracer,
                   "result=" << vyr::FormatResult(code) << ", message=Internal verification catalogue result");
    if (vyr::FAILED(code))
        return {data.verificationTime, code};
    return {data.verificationTime, code, std::move(result)};
}

vyr::result_t Catalogue::InternalVerifyCatalog(vyr::ByteRange content, const SignatureVerificationData& data,
                                               VerificationResult2& result) const
{
    // Later requests reuse the verdict, so what this one wants skipped is not.
    VerificationSettings2 settings;
    settings.checker = data.GetChecker();
    SignatureVerificationData catalogue(data.verificationTime, &settings, &result, context_.cryptoProvider.get());
    catalogue.state = StateFlag::Catalogue;
    if (SuppressesValidation(data))
    {
        VYR_TRACE_INFO(context_.tracer, "Verification flag has 'DontValidateCertificates' value");
        catalogue.state.Set(StateFlag::CertificateValidationSuppressed);
    }

    const auto processor =
        crypto::fsv::GetInternalFactory()->CreateSignatureProcessor(context_.locator.get(), context_.tracer);
    VYR_RETURN_IF_FAILED(context_.tracer, processor->VerifySignedData(content, catalogue));
    // Reached for every check that did not fail, whatever it found: sOK says that the check was
    // completed, and the flags hold the verdict.
    result.flags.Set(ResultFlag::Catalog);
    result.catalogueName = path_;
    return vyr::sOK;
}

} // namespace filesystem_services::authenticode::detail
