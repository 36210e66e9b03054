// An X.509 certificate as the qel format sees it.
#pragma once

#include <crypto/asn1/der/asnd/extensions.h>

namespace crypto::asn1::der {
/// Points into the bytes it was parsed from and owns only its list of purposes. An extension's record has its default
/// values unless the flag before it is set.
struct AsndCertificate
{
    std::uint64_t version = 0;
    ByteSpan serialNumber;
    AsndAlgorithmIdentifier tbsSignature;
    ByteSpan issuer;             ///< The whole element, like `subject` and `tbsCertificate`.
    std::uint64_t notBefore = 0; ///< 100-ns units since 1601.
    std::uint64_t notAfter = 0;
    ByteSpan subject;
    ByteSpan subjectPublicKey;
    AsndAlgorithmIdentifier subjectPublicKeyAlgorithm;

    bool hasAuthorityKeyIdentifier = false;
    AsndAuthorityKeyIdentifier authorityKeyIdentifier;
    bool hasSubjectKeyIdentifier = false;
    AsndSubjectKeyIdentifier subjectKeyIdentifier;
    bool hasBasicConstraints = false;
    AsndBasicConstraints basicConstraints;
    bool hasKeyUsage = false;
    AsndKeyUsage keyUsage;
    bool hasExtendedKeyUsage = false;
    AsndExtendedKeyUsage extendedKeyUsage;
    bool hasCrlDistributionPoints = false;
    AsndExtension crlDistributionPoints;
    bool hasCustomPurposes = false;
    AsndCustomPurposes customPurposes;
    std::uint32_t unknownExtensionCount = 0;
    std::uint32_t unknownCriticalExtensionCount = 0;

    ByteSpan tbsCertificate;
    AsndAlgorithmIdentifier signatureAlgorithm;
    ByteSpan signatureValue;
    std::uint8_t signatureUnusedBits = 0;
};

/// Fills a fresh record.
AsndResult AsndParseCertificate(ByteSpan input, AsndCertificate& certificate);
/// The two signature algorithms must agree and a GOST key must name parameters that fit it. Signatures, times and
/// usages are not looked at.
AsndResult AsndValidateCertificate(const AsndCertificate& certificate);
/// Replaces `certificate` only on success.
AsndResult AsndParseAndValidateCertificate(ByteSpan input, AsndCertificate& certificate);
} // namespace crypto::asn1::der
