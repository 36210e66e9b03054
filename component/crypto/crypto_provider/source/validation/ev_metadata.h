// The decision whether a validated chain is an extended-validation chain.
#pragma once

#include <internal/crypto_provider/path_validator.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::certificate {

class ExtendedValidationMetadata
{
public:
    explicit ExtendedValidationMetadata(vyr::ITracer* tracer) : tracer_(tracer) {}

    /// True when the root with this SHA-256 fingerprint is listed with one of the policies. anyPolicy is not special.
    bool IsCertificateChainEv(vyr::ByteRange rootFingerprint, const PolicyList& validPolicies) const;

private:
    vyr::TracerHolder tracer_;
};

} // namespace crypto::crypto_provider::certificate
