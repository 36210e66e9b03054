/*
 * Translates algorithm identifiers into hash type, key type and digest identifier. Both public
 * functions search one constant table, each reading different columns of it. RSASSA-PSS is the
 * exception: its identifier names no hash, so the digest is taken from the signature's parameters
 * instead.
 */
#include <internal/crypto_provider/algorithm_oid_table.h>

#include <crypto/asn1/der/oids.h>
#include <crypto/asn1/der/structure_readers.h>
#include <crypto/crypto_provider/provider_result.h>

namespace crypto::crypto_provider {
namespace {

namespace der = asn1::der;
namespace digests = der::digest_algorithms;
namespace keys = der::encryption_algorithms;
namespace signatures = der::signature_algorithms;

// A bare digest has no key type and names itself as `digestOid`. A key algorithm, like RSASSA-PSS,
// has HashType::None and an empty `digestOid`.
struct AlgorithmOidEntry
{
    vyr::ByteRange oid;
    PublicKeyType keyType;
    HashType hashType;
    vyr::ByteRange digestOid;
};

// `hashType` and `digestOid` have to name the same hash in each row, because GetHashAndKeyType
// reads the one and GetSignatureDigestAlgorithm the other. Several identifiers may share their
// values, as Sha1WithRsa and Sha1WithRsaOiw do, so a search by hash and key type would not be
// unique.
constexpr AlgorithmOidEntry kAlgorithmOidTable[] = {
    {digests::Sha1(), PublicKeyType::Unknown, HashType::Sha1, digests::Sha1()},
    {signatures::Sha1WithRsa(), PublicKeyType::Rsa, HashType::Sha1, digests::Sha1()},
    {signatures::Sha1WithRsaOiw(), PublicKeyType::Rsa, HashType::Sha1, digests::Sha1()},
    {signatures::DsaWithSha1(), PublicKeyType::Dsa, HashType::Sha1, digests::Sha1()},
    {signatures::EcdsaWithSha1(), PublicKeyType::Ecdsa, HashType::Sha1, digests::Sha1()},
    {digests::Sha256(), PublicKeyType::Unknown, HashType::Sha256, digests::Sha256()},
    {signatures::Sha256WithRsa(), PublicKeyType::Rsa, HashType::Sha256, digests::Sha256()},
    {signatures::DsaWithSha256(), PublicKeyType::Dsa, HashType::Sha256, digests::Sha256()},
    {signatures::EcdsaWithSha256(), PublicKeyType::Ecdsa, HashType::Sha256, digests::Sha256()},
    {digests::Sha384(), PublicKeyType::Unknown, HashType::Sha384, digests::Sha384()},
    {signatures::Sha384WithRsa(), PublicKeyType::Rsa, HashType::Sha384, digests::Sha384()},
    {signatures::EcdsaWithSha384(), PublicKeyType::Ecdsa, HashType::Sha384, digests::Sha384()},
    {digests::Sha512(), PublicKeyType::Unknown, HashType::Sha512, digests::Sha512()},
    {signatures::Sha512WithRsa(), PublicKeyType::Rsa, HashType::Sha512, digests::Sha512()},
    {signatures::EcdsaWithSha512(), PublicKeyType::Ecdsa, HashType::Sha512, digests::Sha512()},
    {digests::Md5(), PublicKeyType::Unknown, HashType::Md5, digests::Md5()},
    {digests::Md2(), PublicKeyType::Unknown, HashType::Md2, digests::Md2()},
    {signatures::Md5WithRsa(), PublicKeyType::Rsa, HashType::Md5, digests::Md5()},
    {signatures::Md5WithRsaOiw(), PublicKeyType::Rsa, HashType::Md5, digests::Md5()},
    {signatures::Md2WithRsa(), PublicKeyType::Rsa, HashType::Md2, digests::Md2()},
    {keys::Rsa(), PublicKeyType::Rsa, HashType::None, {}},
    {signatures::RsassaPss(), PublicKeyType::Rsa, HashType::None, {}},
    {keys::Dsa(), PublicKeyType::Dsa, HashType::None, {}},
    {keys::EcDsa(), PublicKeyType::Ecdsa, HashType::None, {}},
};

// Compares the rows one after the other and gives the first match, so a second row with the same
// identifier would have no effect. The result points into the constant table and is null for an
// unknown identifier.
const AlgorithmOidEntry* FindAlgorithm(vyr::ByteRange oid)
{
    for (const AlgorithmOidEntry& entry : kAlgorithmOidTable)
    {
        if (entry.oid == oid)
            return &entry;
    }
    return nullptr;
}

// An empty result means that the parameters or the hash identifier inside them could not be
// parsed. An omitted hash is no error and gives SHA-1.
vyr::ByteRange GetPssDigestAlgorithm(vyr::ByteRange parameters)
{
    vyr::ByteRange hashAlgorithm, maskGenAlgorithm, saltLength, trailerField;
    if (!der::ParseRsassaPssParameters(parameters, hashAlgorithm, maskGenAlgorithm, saltLength, trailerField))
        return {};
    // The default of RFC 4055 §3.1.
    if (hashAlgorithm.empty())
        return digests::Sha1();

    der::AlgorithmIdentifierView identifier;
    // The identifier is handed on as it stands, without a search in the table, so it may name a
    // hash that the table does not hold.
    return der::ParseAlgorithmIdentifier(hashAlgorithm, identifier) ? identifier.algorithm : vyr::ByteRange();
}

} // namespace

// Both outputs are written on failure too, as None and Unknown. Success does not promise a hash: a
// plain RSA key identifier or RSASSA-PSS gives sOK with HashType::None.
vyr::result_t GetHashAndKeyType(vyr::ByteRange oid, HashType& hashType, PublicKeyType& keyType)
{
    const AlgorithmOidEntry* entry = FindAlgorithm(oid);
    hashType = entry ? entry->hashType : HashType::None;
    keyType = entry ? entry->keyType : PublicKeyType::Unknown;
    return entry ? vyr::sOK : ProviderResult::UnsupportedAlgorithm;
}

vyr::ByteRange GetSignatureDigestAlgorithm(vyr::ByteRange oid, vyr::ByteRange parameters)
{
    // This has to come before the search, because the table's row for RSASSA-PSS has an empty
    // digest. For other algorithms `parameters` is ignored.
    if (oid == signatures::RsassaPss())
        return GetPssDigestAlgorithm(parameters);
    const AlgorithmOidEntry* entry = FindAlgorithm(oid);
    // Empty for an unknown identifier and also for one that names just a key algorithm.
    return entry ? entry->digestOid : vyr::ByteRange();
}

} // namespace crypto::crypto_provider
