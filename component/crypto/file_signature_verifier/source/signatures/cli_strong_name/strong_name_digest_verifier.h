// The check of a strong name's RSA signature over a digest.
#pragma once

#include <crypto/hash_value.h>
#include <vyr/tracer.h>

namespace filesystem_services::cli {

struct IStrongNameDigestVerifier
{
    virtual ~IStrongNameDigestVerifier() = default;

    /// The digest's id is a HashType, the key a DER RSAPublicKey, and the signature has its least significant byte
    /// first. BadDigest unless it verifies.
    virtual vyr::result_t VerifyDigest(const crypto::HashValue& digest, vyr::ByteRange publicKey,
                                       vyr::ByteRange signature) = 0;
};

class StrongNameDigestVerifier final : public IStrongNameDigestVerifier
{
public:
    explicit StrongNameDigestVerifier(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t VerifyDigest(const crypto::HashValue& digest, vyr::ByteRange publicKey,
                               vyr::ByteRange signature) override;

private:
    vyr::TracerHolder tracer_;
};

} // namespace filesystem_services::cli
