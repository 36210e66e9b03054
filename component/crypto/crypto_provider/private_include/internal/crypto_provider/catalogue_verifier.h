// The check of a file against the system's catalogues.
#pragma once

#include <crypto/hash_value.h>
#include <internal/crypto_provider/file_verification.h>

namespace crypto::crypto_provider {

struct ICatalogueVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x9AEA2A29;

    /// The digests by which the catalogues list the file.
    virtual vyr::result_t CalculateFileHashes(const VerifiedFile& file, vyr::vector_t<vyr::Bytes>* hashes) = 0;
    /// The paths of the catalogues that list the hash; sFalse when none does.
    virtual vyr::result_t SearchHash(vyr::ByteRange hash, vyr::vector_t<vyr::u16string_t>* catalogues) = 0;
    /// The system's verdict on the file as a member of the catalogue.
    virtual vyr::result_t VerifyHashByCatalog(const VerifiedFile& file, vyr::ByteRange hash,
                                              const vyr::u16string_t& catalogue, IFileVerificationResult** result) = 0;
    /// The algorithms of CalculateFileHashes.
    virtual vyr::result_t GetRequiredHashTypes(vyr::vector_t<hash::HashClassId>* hashTypes) = 0;
};

} // namespace crypto::crypto_provider
