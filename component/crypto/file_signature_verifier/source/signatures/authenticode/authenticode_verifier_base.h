// The steps that settle a file's verdict. Each gives sOK for a trusted verdict, sFalse for another, or a failure.
#pragma once

#include "signature_verification_data.h"

#include <internal/crypto_provider/file_verification.h>
#include <vyr/service_locator.h>

namespace filesystem_services::authenticode {

using crypto::crypto_provider::VerifiedFile;

class AuthenticodeSignatureVerifierBase
{
public:
    AuthenticodeSignatureVerifierBase(vyr::IServiceLocator* locator, vyr::ITracer* tracer)
        : locator_(locator), tracer_(tracer)
    {}

    /// After a format processor: compares the content with its signature, or turns to the catalogues when that is not
    /// trusted. `file` is null when the stream has no name.
    vyr::result_t VerifyHashes(const VerifiedFile* file, SignatureVerificationData& data) const;
    /// Looks the record's catalogue hashes up.
    vyr::result_t VerifyExternalSignature(const VerifiedFile* file, SignatureVerificationData& data) const;

    /// Without a format processor: the system's check of the embedded signature, then the catalogues.
    vyr::result_t VerifySignatureByFilename(const VerifiedFile& file, SignatureVerificationData& data) const;
    vyr::result_t VerifyEmbeddedSignature(const VerifiedFile& file, SignatureVerificationData& data) const;
    vyr::result_t VerifySignatureByCatalogue(const VerifiedFile& file, SignatureVerificationData& data) const;

protected:
    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;

private:
    vyr::result_t CheckContentHash(SignatureVerificationData& data) const;
    void JudgeUndeclaredContentHash(SignatureVerificationData& data) const;
    vyr::result_t PreferCatalogueVerdict(const VerifiedFile& file, SignatureVerificationData& data) const;
};

/// Traces the start of a check by name, with the caller's settings.
void TraceVerificationByFilename(vyr::ITracer* tracer, std::u16string_view path, const SignatureVerificationData& data);

} // namespace filesystem_services::authenticode
