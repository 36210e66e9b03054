/*
 * Translates between the ways a hash algorithm is identified: class id, file digest type, OID and
 * printable name. kHashAlgorithmTable serves the ordinary digests and kJavaDigests the SHA-3 ones;
 * a lookup in one does not consult the other, except that GetHashName falls back to the second. A
 * lookup that misses returns None, an empty range or a fixed text instead of failing.
 */
#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/hash_calculator.h>

#include <algorithm>

namespace crypto {

const char* hash::GetHashName(HashClassId id) noexcept
{
    switch (id)
    {
    case HashClassId::Sha1:
        return "SHA1";
    case HashClassId::Sha224:
        return "SHA224";
    case HashClassId::Sha256:
        return "SHA256";
    case HashClassId::Sha384:
        return "SHA384";
    case HashClassId::Sha512:
        return "SHA512";
    case HashClassId::Md5:
        return "MD5";
    case HashClassId::Md2:
        return "MD2";
    // None leaves the switch just as the SHA-3 ids do, finds no row there and prints as "unknown
    // hash id", so the result is never null.
    case HashClassId::None:
        break;
    }
    return crypto_provider::java_digests::FindName(id);
}

namespace crypto_provider {
namespace {

namespace digests = asn1::der::digest_algorithms;
using hash::HashClassId;

struct HashAlgorithmRow
{
    HashClassId id = HashClassId::None;
    HashType type = HashType::None;
    vyr::ByteRange oid;
};

constexpr HashAlgorithmRow kHashAlgorithmTable[] = {
    {HashClassId::Sha1, HashType::Sha1, digests::Sha1()},
    // A signer may hash with SHA-224 (RFC 5754 §2.1), which no file digest of this module is.
    {HashClassId::Sha224, HashType::None, digests::Sha224()},
    {HashClassId::Sha256, HashType::Sha256, digests::Sha256()},
    {HashClassId::Sha384, HashType::Sha384, digests::Sha384()},
    {HashClassId::Sha512, HashType::Sha512, digests::Sha512()},
    {HashClassId::Md5, HashType::Md5, digests::Md5()},
    {HashClassId::Md2, HashType::Md2, digests::Md2()},
};

// Searches by whichever column the member pointer names and returns a copy of the first matching
// row. A miss gives a default row, with None in both id columns and an empty OID.
template <class Key>
HashAlgorithmRow FindRow(Key HashAlgorithmRow::*column, Key key) noexcept
{
    for (const HashAlgorithmRow& row : kHashAlgorithmTable)
    {
        if (row.*column == key)
            return row;
    }
    return {};
}

} // namespace

// The result is None both for an unknown id and for Sha224, which has a row but no HashType.
HashType FindHashTypeByAlgorithmId(HashClassId id) noexcept
{
    return FindRow(&HashAlgorithmRow::id, id).type;
}

HashClassId FindAlgorithmIdByHashType(HashType type) noexcept
{
    // The guard is needed because the Sha224 row holds HashType::None: without it, a search for
    // None would stop at that row and return Sha224.
    return type == HashType::None ? HashClassId::None : FindRow(&HashAlgorithmRow::type, type).id;
}

HashClassId FindAlgorithmIdByOid(vyr::ByteRange oid) noexcept
{
    return FindRow(&HashAlgorithmRow::oid, oid).id;
}

vyr::ByteRange FindOidByHashType(HashType type) noexcept
{
    // Guarded for the same reason: None has to give an empty range, not the OID of SHA-224.
    return type == HashType::None ? vyr::ByteRange() : FindRow(&HashAlgorithmRow::type, type).oid;
}

namespace java_digests {
namespace {

struct JavaDigest
{
    HashClassId id;
    vyr::ByteRange oid;
    const char* name;
};

constexpr JavaDigest kJavaDigests[] = {
    {Sha3_224, digests::Sha3_224(), "SHA3-224"},
    {Sha3_256, digests::Sha3_256(), "SHA3-256"},
    {Sha3_384, digests::Sha3_384(), "SHA3-384"},
    {Sha3_512, digests::Sha3_512(), "SHA3-512"},
};

} // namespace

HashClassId FindAlgorithmIdByOid(vyr::ByteRange oid) noexcept
{
    for (const JavaDigest& row : kJavaDigests)
    {
        if (row.oid == oid)
            return row.id;
    }
    return HashClassId::None;
}

const char* FindName(HashClassId id) noexcept
{
    for (const JavaDigest& row : kJavaDigests)
    {
        if (row.id == id)
            return row.name;
    }
    return "unknown hash id";
}

bool Includes(HashClassId id) noexcept
{
    return std::any_of(std::begin(kJavaDigests), std::end(kJavaDigests),
                       [id](const JavaDigest& row) { return row.id == id; });
}

} // namespace java_digests

} // namespace crypto_provider
} // namespace crypto
