// The certificate extensions that the qel format understands. Each parser takes the contents of an extnValue.
#pragma once

#include <crypto/asn1/der/asnd/qel_memory.h>
#include <crypto/asn1/der/asnd/structures.h>
#include <crypto/asn1/der/oid_literal.h>

namespace crypto::qel {
/// The extension that lists what a certificate may sign, as a SEQUENCE OF OBJECT IDENTIFIER.
inline constexpr auto& QelCertificateExtensionCustomPurposes = asn1::der::Oid<"1.3.6.1.4.1.41577.1800.2.1">;
} // namespace crypto::qel

namespace crypto::asn1::der {
struct AsndAuthorityKeyIdentifier
{
    bool critical = false;
    ByteSpan keyIdentifier;
    ByteSpan authorityCertIssuer;
    ByteSpan authorityCertSerialNumber;
};

struct AsndSubjectKeyIdentifier
{
    bool critical = false;
    ByteSpan keyIdentifier;
};

inline constexpr std::uint64_t kAsndNoPathLenConstraint = UINT64_MAX;

struct AsndBasicConstraints
{
    bool critical = false;
    bool cA = false;
    std::uint64_t pathLenConstraint = kAsndNoPathLenConstraint;
};

struct AsndKeyUsage
{
    bool critical = false;
    AsndBitString bits;
};

struct AsndExtendedKeyUsage
{
    bool critical = false;
    bool serverAuth = false;
    bool clientAuth = false;
    bool codeSigning = false;
    bool emailProtection = false;
    bool timeStamping = false;
    bool ocspSigning = false;
    bool anyExtendedKeyUsage = false;
    std::uint32_t purposeCount = 0; ///< Known or not.
};

struct AsndCustomPurposes
{
    bool critical = false;
    qel::QelVector<ByteSpan> purposes;
};

AsndResult AsndParseAuthorityKeyIdentifier(bool critical, ByteSpan value, AsndAuthorityKeyIdentifier& extension);
AsndResult AsndParseSubjectKeyIdentifier(bool critical, ByteSpan value, AsndSubjectKeyIdentifier& extension);
AsndResult AsndParseBasicConstraints(bool critical, ByteSpan value, AsndBasicConstraints& extension);
AsndResult AsndParseKeyUsage(bool critical, ByteSpan value, AsndKeyUsage& extension);
/// A known purpose that occurs twice is malformed.
AsndResult AsndParseExtendedKeyUsage(bool critical, ByteSpan value, AsndExtendedKeyUsage& extension);
/// `extension` must be empty. An empty list is refused with NoMemory, as an allocation of no bytes is.
AsndResult AsndParseCustomPurposes(bool critical, ByteSpan value, AsndCustomPurposes& extension);
} // namespace crypto::asn1::der
