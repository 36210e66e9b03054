// The check that one certificate's key signed another certificate.
#pragma once

#include <crypto/crypto_provider/certificate.h>
#include <internal/crypto_provider/digest_verifier.h>

namespace crypto::crypto_provider {

class CertificateDigestVerifier
{
public:
    CertificateDigestVerifier(vyr::ITracer* tracer, vyr::intrusive_ptr<IDigestVerifier> verifier);

    /// sOK or a failure, errNotMatched among them. Names are not compared; the two may be one certificate.
    vyr::result_t VerifyCertificateDigest(ICertificate* subject, ICertificate* issuer) const;

    const vyr::TracerHolder& GetTracer() const noexcept { return tracer_; }

private:
    vyr::result_t VerifyCertificateDigestImpl(ICertificate* subject, const CertificateFields& subjectFields,
                                              const CertificateFields& issuerFields) const;

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IDigestVerifier> verifier_;
};

} // namespace crypto::crypto_provider
