// Certification path validation (RFC 5280 §6.1) of a chain that is already built.
#pragma once

#include <crypto/crypto_provider/key_purpose.h>
#include <internal/crypto_provider/certificate_chain.h>

namespace crypto::crypto_provider {

/// Content octets of policy OIDs.
using PolicyList = vyr::vector_t<vyr::Bytes>;

/// Takes the top of the chain for the trust anchor. It checks neither signatures, nor revocation, nor trust.
struct ICertificatePathValidator : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xE48FEA2B;

    /// Adds what it finds to the status of the elements and of the chain. A failure means only that the validation
    /// did not run to its end. `validPolicies` may be null, and is left alone for a chain of one certificate.
    virtual vyr::result_t ValidateCertificateChain(ICertificateChain* chain, KeyPurpose purpose,
                                                   vyr::datetime::TimeValue time, PolicyList* validPolicies) = 0;
};

/// The content octets of the purpose's OID; empty for a value that has none.
vyr::ByteRange GetKeyPurposeOid(KeyPurpose purpose) noexcept;

} // namespace crypto::crypto_provider
