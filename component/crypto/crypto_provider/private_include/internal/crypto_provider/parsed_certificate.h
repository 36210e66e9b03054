// A certificate with its names and the extensions that steer path validation decoded.
#pragma once

#include <crypto/crypto_provider/certificate.h>
#include <internal/crypto_provider/pkcs_processor.h>
#include <vyr/flags.h>

#include <memory>
#include <optional>

namespace crypto::crypto_provider::certificate {

/// RFC 5280 §4.2.1.3. Every bit that is checked lies in the first byte of the bit string.
enum class KeyUsageBit : std::uint8_t
{
    DigitalSignature = 0x80,
    NonRepudiation = 0x40,
    KeyEncipherment = 0x20,
    KeyAgreement = 0x08,
    KeyCertSign = 0x04,
    CrlSign = 0x02,
};
VYR_DECLARE_FLAGS(KeyUsageBits, KeyUsageBit);

/// An extension that the certificate lacks stays empty; of a repeated one the last counts.
struct ParsedCertificate
{
    /// Fails when a name or a known extension is malformed. Exceptions pass through.
    static vyr::result_t Create(vyr::ITracer* tracer, vyr::intrusive_ptr<ICertificate> certificate,
                                std::unique_ptr<ParsedCertificate>* parsed);

    /// Keeps `fields` and every range below alive.
    vyr::intrusive_ptr<ICertificate> certificate;
    const CertificateFields* fields = nullptr;

    bool isSelfIssued = false;
    X501Name subject;
    X501Name issuer;

    std::optional<asn1::der::BitString> keyUsage;
    std::optional<vyr::vector_t<GeneralName>> subjectAltNames;
    std::optional<BasicConstraints> basicConstraints;
    std::optional<NameConstraints> nameConstraints;
    std::optional<vyr::vector_t<PolicyInformation>> certificatePolicies;
    std::optional<vyr::vector_t<PolicyMapping>> policyMappings;
    std::optional<PolicyConstraints> policyConstraints;
    std::optional<vyr::vector_t<vyr::ByteRange>> extendedKeyUsage;
    std::optional<std::uint32_t> inhibitAnyPolicy;
    std::optional<vyr::vector_t<PolicyInformation>> applicationCertificatePolicies;
    bool hasUnsupportedCriticalExtension = false;

    /// The keyUsage extension allows one of `bits`. A certificate without the extension allows every use.
    bool AllowsAnyKeyUsage(KeyUsageBits bits) const;
};

} // namespace crypto::crypto_provider::certificate
