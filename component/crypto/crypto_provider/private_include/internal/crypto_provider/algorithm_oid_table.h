// What the OIDs of signature, digest and public-key algorithms stand for. An OID is given as its content octets.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/crypto_provider/public_key_type.h>
#include <vyr/range.h>
#include <vyr/result.h>

namespace crypto::crypto_provider {

/// A digest algorithm has no key type, a key algorithm no hash type. An unknown OID has neither and gives
/// `ProviderResult::UnsupportedAlgorithm`.
vyr::result_t GetHashAndKeyType(vyr::ByteRange oid, HashType& hashType, PublicKeyType& keyType);

/// The OID of the digest that a signature algorithm uses, empty when it is not known. RSASSA-PSS names it in its
/// encoded `parameters`, into which the result may then point.
vyr::ByteRange GetSignatureDigestAlgorithm(vyr::ByteRange oid, vyr::ByteRange parameters);

} // namespace crypto::crypto_provider
