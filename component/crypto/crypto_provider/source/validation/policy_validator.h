// The certificate-policy half of path validation (RFC 5280 §6.1).
#pragma once

#include "validation/policy_level.h"

#include <internal/crypto_provider/parsed_certificate.h>

namespace crypto::crypto_provider::certificate {

/// Any policy is acceptable to the user and nothing is inhibited at the start; qualifiers play no role.
/// It is shown the certificates from the one below the trust anchor down to the end entity.
class PolicyValidator
{
public:
    explicit PolicyValidator(vyr::ITracer* tracer) : tracer_(tracer) {}

    /// §6.1.2. The length does not count the trust anchor.
    void Initialize(std::uint32_t pathLength);
    /// §6.1.3 (d) to (f).
    void OnBasicCertificateProcessing(const ParsedCertificate& certificate, bool isLast, ChainErrors& errors);
    /// §6.1.4 (a) and (b).
    void ProcessPolicyMappings(const ParsedCertificate& certificate, ChainErrors& errors);
    /// §6.1.4 (h) to (j).
    void OnPrepareForNextCertificate(const ParsedCertificate& certificate);
    /// §6.1.5 (a), (b) and (g).
    void OnWrapUp(const ParsedCertificate& certificate, ChainErrors& errors);

    /// Empty until the wrap-up.
    const PolicyList& GetValidPolicies() const noexcept { return validPolicies_; }

private:
    void VerifyCertificatePolicies(const vyr::vector_t<PolicyInformation>& policies, bool anyPolicyAllowed);
    void ApplyMappings(const vyr::vector_t<PolicyMapping>& mappings);
    bool LacksRequiredPolicy() const noexcept { return explicitPolicy_ == 0 && tree_.Empty(); }

    vyr::TracerHolder tracer_;
    PolicyLevel tree_;
    std::uint32_t explicitPolicy_ = 0;
    std::uint32_t inhibitAnyPolicy_ = 0;
    std::uint32_t policyMapping_ = 0;
    PolicyList validPolicies_;
};

} // namespace crypto::crypto_provider::certificate
