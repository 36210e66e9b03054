// The check of a file against the system's catalogues. It may be used from several threads at once.
#pragma once

#include "winapi/system_hash_calculator.h"
#include <crypto/crypto_provider/system_catalog_search.h>
#include <internal/crypto_provider/catalogue_verifier.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider::winapi {

// Its members are set in the constructor and no method assigns them again, so calls share only the
// search and the calculator.
class CatalogueVerifierImpl : public vyr::Implements<ICatalogueVerifier>
{
public:
    CatalogueVerifierImpl(vyr::ITracer* tracer, vyr::intrusive_ptr<ISystemCatalogSearch> search, CatalogueSearch whose);

    vyr::result_t CalculateFileHashes(const VerifiedFile& file, vyr::vector_t<vyr::Bytes>* hashes) override;
    // Gives sOK with at least one catalogue, or sFalse with an emptied list.
    vyr::result_t SearchHash(vyr::ByteRange hash, vyr::vector_t<vyr::u16string_t>* catalogues) override;
    vyr::result_t VerifyHashByCatalog(const VerifiedFile& file, vyr::ByteRange hash, const vyr::u16string_t& catalogue,
                                      IFileVerificationResult** result) override;
    vyr::result_t GetRequiredHashTypes(vyr::vector_t<hash::HashClassId>* hashTypes) override;

private:
    // Moves the position of the caller's own handle, which stays moved after the call.
    vyr::result_t Rewind(os::File& file) const;

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ISystemCatalogSearch> search_;
    // Made for the kind of search named to the constructor; it both computes the digests and names
    // the required hash types.
    std::unique_ptr<ISystemHashCalculator> calculator_;
};

} // namespace crypto::crypto_provider::winapi
