// The check of one signer's signature value (RFC 5652 §5.4 and §5.6).
#pragma once

#include <internal/crypto_provider/digest_verifier.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace filesystem_services::authenticode {

class EncryptedDigestVerifier
{
public:
    /// `javaDigests`: the signer is a JAR's, which may also hash with the digests that Java takes there.
    EncryptedDigestVerifier(vyr::ITracer* tracer, crypto::crypto_provider::IDigestVerifier* digestVerifier,
                            bool javaDigests = false)
        : tracer_(tracer), digestVerifier_(digestVerifier), javaDigests_(javaDigests)
    {}

    /// Checks the signature over the signed attributes (their content octets); without those, over the digest in
    /// `digest`; without that, over the content. Only sOK means that it verifies: a mismatch or an unusable key is
    /// sFalse, and a failure means that the digest could not be calculated.
    vyr::result_t Verify(const crypto::crypto_provider::PublicKeyInfo& publicKey,
                         const crypto::crypto_provider::SignatureInfo& signature,
                         crypto::crypto_provider::MessageDigestInfo digest, vyr::ByteRange content = {},
                         vyr::ByteRange signedAttributes = {}, bool externalContent = false) const;

    /// `algorithm` is the content octets of an OID.
    vyr::result_t CalculateHash(vyr::ByteRange data, vyr::ByteRange algorithm, vyr::Bytes& digest) const;

private:
    vyr::result_t CalculateDigest(vyr::ByteRange content, vyr::ByteRange signedAttributes, vyr::ByteRange algorithm,
                                  bool externalContent, vyr::Bytes& digest) const;

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<crypto::crypto_provider::IDigestVerifier> digestVerifier_;
    bool javaDigests_;
};

} // namespace filesystem_services::authenticode
