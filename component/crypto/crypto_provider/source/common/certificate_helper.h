// Whether a certificate is its own issuer.
#pragma once

#include <internal/crypto_provider/certificate_digest_verifier.h>

namespace crypto::crypto_provider::common {

struct RenderedNames
{
    vyr::u16string_t subject;
    vyr::u16string_t issuer;
    /// A name that cannot be rendered equals nothing.
    bool equal = false;
};

struct CertificateHelper
{
    static vyr::result_t GetRenderedNames(ICertificate& certificate, RenderedNames& names);

    /// By its names and its signature. The verdict is not stored in the certificate.
    static vyr::result_t IsCertificateSelfSigned(const CertificateDigestVerifier& verifier, ICertificate* certificate,
                                                 bool* selfSigned);
};

} // namespace crypto::crypto_provider::common
