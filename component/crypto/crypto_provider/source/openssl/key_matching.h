// Which public keys can verify which signature algorithms.
#pragma once

#include <crypto/asn1/der/structure_readers.h>
#include <internal/crypto_provider/digest_verifier.h>

namespace crypto::crypto_provider::openssl {

/// On success `keyAlgorithm` is the identifier under which the library must read the key: the key's own, or for
/// RSASSA-PSS the signature's, from which the library then takes hash, mask function and salt length.
vyr::result_t DoesPublicKeyInfoMatchSignatureInfo(vyr::ITracer* tracer, const PublicKeyInfo& key,
                                                  const SignatureInfo& signature,
                                                  asn1::der::AlgorithmIdentifierView& keyAlgorithm);

} // namespace crypto::crypto_provider::openssl
