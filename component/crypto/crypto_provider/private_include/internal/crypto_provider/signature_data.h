// A signature and a public key, each with its algorithm, as views into the bytes they were parsed from.
#pragma once

#include <vyr/range.h>

namespace crypto::crypto_provider {

struct SignatureData
{
    vyr::ByteRange algorithm;  ///< Content octets of the OID.
    vyr::ByteRange parameters; ///< The whole element; empty when it is absent or a NULL.
    vyr::ByteRange signature;  ///< Content octets, without the unused-bits octet of a certificate's BIT STRING.
};

struct PublicKeyData
{
    vyr::ByteRange algorithm;  ///< Content octets of the OID.
    vyr::ByteRange parameters; ///< The whole element, also when it is a NULL; empty when it is absent.
    vyr::ByteRange publicKey;  ///< Content octets, without the unused-bits octet.
};

} // namespace crypto::crypto_provider
