// The search of the system's catalogues. A host may register its own; otherwise the module asks the system.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <vyr/object.h>
#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider {

/// Called from any thread, also concurrently.
struct ISystemCatalogSearch : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xB6CE9AED;

    /// Asked once for each provider. With false the provider does without system catalogues.
    virtual vyr::result_t IsSupported(bool* supported) = 0;
    /// The paths of catalogues that list a SHA-1 or SHA-256 hash; sFalse, and the list untouched, when none does.
    virtual vyr::result_t SearchCatalog(HashType hashType, vyr::ByteRange hash,
                                        vyr::vector_t<vyr::u16string_t>* catalogues) = 0;
};

} // namespace crypto::crypto_provider
