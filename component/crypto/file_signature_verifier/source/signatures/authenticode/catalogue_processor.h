// The step of the pipeline that takes a file's verdict from the catalogues that list it.
#pragma once

#include "signatures/authenticode/hash_verifier.h"

#include <vyr/service_locator.h>

namespace filesystem_services::authenticode {

/// A catalogue's verdict replaces the record's only when it ranks higher. The lookups give sOK when the record ends
/// trusted, else sFalse.
class CatalogueProcessor
{
public:
    CatalogueProcessor(vyr::IServiceLocator* locator, vyr::ITracer* tracer) : locator_(locator), tracer_(tracer) {}

    /// sFalse and an empty list when there are no catalogues to search.
    vyr::result_t GetRequiredHashTypes(const SignatureVerificationData& data, HashIdList& hashTypes) const;
    /// Takes the digests from the record, else from the caller's hint, else from the file.
    vyr::result_t VerifySignatureByCatalogue(const VerifiedFile& file, SignatureVerificationData& data) const;
    /// The file may be null.
    vyr::result_t VerifyHashesByCatalogue(const VerifiedFile* file, const vyr::vector_t<vyr::ByteRange>& hashes,
                                          SignatureVerificationData& data) const;

private:
    vyr::result_t GetCatalogueVerifier(const SignatureVerificationData& data,
                                       vyr::intrusive_ptr<IHashVerifier>& verifier) const;
    vyr::vector_t<vyr::Bytes> GetKnownHashes(const SignatureVerificationData& data) const;
    vyr::result_t CalculateHashes(IHashVerifier& verifier, const VerifiedFile& file, SignatureVerificationData& data,
                                  vyr::vector_t<vyr::Bytes>& hashes) const;
    vyr::result_t InternalVerifyHashByCatalog(IHashVerifier& verifier, const VerifiedFile* file,
                                              const vyr::vector_t<vyr::ByteRange>& hashes,
                                              SignatureVerificationData& data) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services::authenticode
