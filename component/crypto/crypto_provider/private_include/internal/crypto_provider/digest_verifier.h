// The check that a signature, made with a given key, signs a given digest.
#pragma once

#include <internal/crypto_provider/signature_data.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider {

using PublicKeyInfo = PublicKeyData;
using SignatureInfo = SignatureData;

struct MessageDigestInfo
{
    vyr::ByteRange hashAlgorithm; ///< Content octets of the OID.
    vyr::ByteRange digest;
};

/// Knows RSASSA-PKCS1-v1_5, RSASSA-PSS, DSA and ECDSA over MD5, SHA-1 and SHA-2. Any thread may call it.
struct IDigestVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x47183B6E;

    /// Only sOK means that the signature verifies: a mismatch is sFalse, which is a success code.
    /// Exceptions pass through.
    virtual vyr::result_t VerifyDigestUsingPublicKey(const PublicKeyInfo& key, const SignatureInfo& signature,
                                                     const MessageDigestInfo& digest) = 0;
};

namespace openssl {

vyr::intrusive_ptr<IDigestVerifier> CreateDigestVerifier(vyr::ITracer* tracer);

} // namespace openssl
} // namespace crypto::crypto_provider
