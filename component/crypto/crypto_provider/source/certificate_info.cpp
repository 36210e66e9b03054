/*
 * Writes a certificate as text, with its SHA-1 thumbprint, names and validity period, reading them
 * afresh at each print.
 */
#include <internal/crypto_provider/certificate_info.h>
#include <vyr/format.h>

namespace crypto::crypto_provider {

vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateInfo& info)
{
    vyr::Bytes thumbprint;
    vyr::u16string_t subject;
    vyr::u16string_t issuer;
    vyr::datetime::TimeValue notBefore{};
    vyr::datetime::TimeValue notAfter{};
    // The results of these four calls are not looked at: a failed one does not stop the output,
    // and the other values are still printed.
    info.certificate->GetThumbprint(HashType::Sha1, &thumbprint);
    info.certificate->GetName(CertificateNameType::Subject, &subject);
    info.certificate->GetName(CertificateNameType::Issuer, &issuer);
    info.certificate->GetValidityPeriod(&notBefore, &notAfter);

    return stream << "thumbprint=" << vyr::text::hex_bytes(thumbprint) << ", subject='" << subject << "', issuer='"
                  << issuer << "', notBefore=" << notBefore << ", notAfter=" << notAfter;
}

} // namespace crypto::crypto_provider
