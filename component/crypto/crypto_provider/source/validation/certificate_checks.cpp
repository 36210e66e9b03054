#include "validation/certificate_checks.h"

#include <crypto/asn1/der/oids.h>
#include <internal/crypto_provider/path_validator.h>
#include <system_trust/key_purpose.h>
#include <vyr/framework.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace crypto::crypto_provider::certificate {
namespace {

namespace der = asn1::der;

/// One of them must be set; empty when the purpose asks for none.
KeyUsageBits GetSuitableKeyUsages(KeyPurpose purpose)
{
    using enum KeyUsageBit;
    switch (purpose)
    {
    case KeyPurpose::ServerAuth:
        return DigitalSignature | KeyEncipherment | KeyAgreement;
    case KeyPurpose::ClientAuth:
        return DigitalSignature | KeyAgreement;
    case KeyPurpose::CodeSigning:
        return DigitalSignature;
    case KeyPurpose::EmailProtection:
        return DigitalSignature | NonRepudiation | KeyEncipherment | KeyAgreement;
    case KeyPurpose::TimeStamping:
    case KeyPurpose::OcspSigning:
        return DigitalSignature | NonRepudiation;
    case KeyPurpose::Any:
        break;
    }
    return {};
}

system_trust::OidContent ContentOf(vyr::ByteRange oid)
{
    return {oid.data(), oid.size()};
}

} // namespace

void CertificateHelper::VerifyValidityPeriod(vyr::datetime::TimeValue time, ChainStatus& status) const
{
    if (time < certificate_.fields->notBefore || certificate_.fields->notAfter < time)
        status.errors.Set(ChainError::NotTimeValid);
}

void CertificateHelper::VerifySignatureAlgorithmStrength(ChainStatus& status) const
{
    const vyr::ByteRange digest = certificate_.fields->signatureDigestAlgorithm;
    if (certificate_.fields->signature.algorithm == der::encryption_algorithms::Dsa() ||
        digest == der::digest_algorithms::Md2() || digest == der::digest_algorithms::Md5() ||
        digest == der::digest_algorithms::Sha1())
    {
        status.errors.Set(ChainError::WeakSignature);
    }
}

void CertificateHelper::VerifyCriticalExtensions(ChainStatus& status) const
{
    if (certificate_.hasUnsupportedCriticalExtension)
        status.errors.Set(ChainError::NotSupportedCriticalExt);
}

void CertificateHelper::VerifyKeyUsage(KeyPurpose purpose, ChainStatus& status) const
{
    const KeyUsageBits suitable = GetSuitableKeyUsages(purpose);
    if (!suitable.Empty() && !certificate_.AllowsAnyKeyUsage(suitable))
        status.errors.Set(ChainError::NotValidForUsage);
}

vyr::result_t CertificateHelper::VerifyExtendedKeyUsage(KeyPurpose purpose, ChainStatus& status) const
{
    const vyr::ByteRange required = GetKeyPurposeOid(purpose);
    if (required.empty())
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Unknown key purpose " << purpose);

    // The rule that the chain engine applies too, so that both validators agree on every path.
    std::optional<std::vector<system_trust::OidContent>> policies;
    if (const auto& applicationPolicies = certificate_.applicationCertificatePolicies)
    {
        policies.emplace();
        for (const PolicyInformation& policy : *applicationPolicies)
            policies->push_back(ContentOf(policy.policyIdentifier));
        VYR_TRACE_DEBUG(tracer_, "Decided by Application Certificate Policies.");
    }
    std::optional<std::vector<system_trust::OidContent>> usages;
    if (const auto& extendedKeyUsage = certificate_.extendedKeyUsage)
    {
        usages.emplace();
        for (const vyr::ByteRange usage : *extendedKeyUsage)
            usages->push_back(ContentOf(usage));
    }
    const bool matched =
        system_trust::PurposesAllow(policies ? &*policies : nullptr, usages ? &*usages : nullptr, ContentOf(required));

    if (!matched && purpose != KeyPurpose::Any)
        status.errors.Set(ChainError::NotValidForUsage);
    return vyr::sOK;
}

void CertificateHelper::VerifyMayIssueCertificates(ChainStatus& status) const
{
    if (!IsCa())
        status.errors.Set(ChainError::InvalidBasicConstraints);
    if (!certificate_.AllowsAnyKeyUsage(KeyUsageBit::KeyCertSign))
        status.errors.Set(ChainError::NotValidForUsage);
}

void CertificateHelper::VerifyCaBitsConsistency(ChainStatus& status) const
{
    const bool maySignCertificates = certificate_.AllowsAnyKeyUsage(KeyUsageBit::KeyCertSign);
    const bool limitsPathLength = certificate_.basicConstraints && certificate_.basicConstraints->pathLen;
    const bool claimsCa = IsCa() || limitsPathLength || (certificate_.keyUsage && maySignCertificates);
    if (claimsCa && !(IsCa() && maySignCertificates))
        status.errors.Set(ChainError::InconsistentCaBits);
}

bool CertificateHelper::IsCa() const
{
    return certificate_.basicConstraints && certificate_.basicConstraints->isCa;
}

} // namespace crypto::crypto_provider::certificate
