// The checks of path validation that look at one certificate alone. Each adds an error to the status when it fails.
#pragma once

#include <crypto/crypto_provider/chain_status.h>
#include <crypto/crypto_provider/key_purpose.h>
#include <internal/crypto_provider/parsed_certificate.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::certificate {

class CertificateHelper
{
public:
    /// Both must outlive the helper.
    CertificateHelper(vyr::ITracer* tracer, const ParsedCertificate& certificate)
        : tracer_(tracer), certificate_(certificate)
    {}

    /// Both ends belong to the period.
    void VerifyValidityPeriod(vyr::datetime::TimeValue time, ChainStatus& status) const;
    void VerifySignatureAlgorithmStrength(ChainStatus& status) const;
    void VerifyCriticalExtensions(ChainStatus& status) const;
    void VerifyKeyUsage(KeyPurpose purpose, ChainStatus& status) const;
    /// Fails for a purpose that has no OID.
    vyr::result_t VerifyExtendedKeyUsage(KeyPurpose purpose, ChainStatus& status) const;
    /// RFC 5280 §6.1.4 (k) and (n).
    void VerifyMayIssueCertificates(ChainStatus& status) const;
    /// A certificate that shows any sign of being a CA must show all of them.
    void VerifyCaBitsConsistency(ChainStatus& status) const;

private:
    bool IsCa() const;

    vyr::ITracer* tracer_;
    const ParsedCertificate& certificate_;
};

} // namespace crypto::crypto_provider::certificate
