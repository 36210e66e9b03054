// A certificate as it is written to a trace.
#pragma once

#include <crypto/crypto_provider/certificate.h>

namespace crypto::crypto_provider {

///     VYR_TRACE_DEBUG(tracer_, "Adding certificate " << CertificateInfo{certificate});
struct CertificateInfo
{
    vyr::intrusive_ptr<ICertificate> certificate;
};

/// Thumbprint, subject, issuer and validity period. What cannot be read stays empty.
vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateInfo& info);

} // namespace crypto::crypto_provider
