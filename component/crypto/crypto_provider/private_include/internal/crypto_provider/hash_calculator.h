// The calculators of all digests that verification needs, and the table that relates their ids to hash types and OIDs.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/hash_value.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/range.h>

namespace vyr {
struct IIO;
}

namespace crypto::crypto_provider {

/// A new calculator is ready for Update. One thread uses it at a time.
struct IProviderHashCalculator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xB230CEC8;

    /// Starts over; needed after Finalize.
    virtual vyr::result_t Init() = 0;
    /// Refuses a null pointer whatever the size.
    virtual vyr::result_t Update(const void* data, std::size_t size) = 0;
    /// Adds the whole stream, from its first byte.
    virtual vyr::result_t UpdateFromStream(vyr::IIO* stream) = 0;
    /// The id of the value is the calculator's HashClassId.
    virtual vyr::result_t Finalize(HashValue* value) = 0;

    /// Update for a range, which has no pointer when it is empty.
    vyr::result_t UpdateRange(vyr::ByteRange data)
    {
        return data.empty() ? vyr::sOK : Update(data.data(), data.size());
    }
};

/// SHA-3 (FIPS 202) is none of the module's hash classes: no file digest, catalogue or public calculator takes it. Java
/// verifies a JAR whose manifest or signer hashes with it, and only the JAR's checks ask for these calculators.
namespace java_digests {
inline constexpr hash::HashClassId Sha3_224{0x5A3E0224};
inline constexpr hash::HashClassId Sha3_256{0x5A3E0256};
inline constexpr hash::HashClassId Sha3_384{0x5A3E0384};
inline constexpr hash::HashClassId Sha3_512{0x5A3E0512};

/// None for an OID that names none of them.
hash::HashClassId FindAlgorithmIdByOid(vyr::ByteRange oid) noexcept;
/// "unknown hash id" for an id that names none of them.
const char* FindName(hash::HashClassId id) noexcept;
bool Includes(hash::HashClassId id) noexcept;
} // namespace java_digests

/// Null for an id that names no calculator.
vyr::intrusive_ptr<IProviderHashCalculator> CreateHashCalculator(hash::HashClassId id);

// Each of these gives None, or an empty range, when the table has no such row. SHA-224 has no hash type.
HashType FindHashTypeByAlgorithmId(hash::HashClassId id) noexcept;
hash::HashClassId FindAlgorithmIdByHashType(HashType type) noexcept;
hash::HashClassId FindAlgorithmIdByOid(vyr::ByteRange oid) noexcept;
vyr::ByteRange FindOidByHashType(HashType type) noexcept;

} // namespace crypto::crypto_provider
