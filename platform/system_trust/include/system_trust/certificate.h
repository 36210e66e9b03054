// Decoded certificates, their names and hashes, and the decoding of signer records.
#pragma once

#include <system_trust/types.h>

namespace system_trust {

struct PublicKeyInfo
{
    const char* algorithm = nullptr; ///< Dotted object identifier.
    Blob parameters;                 ///< The whole DER element; empty when absent.
    Blob key;
    uint32_t unusedBits = 0;
};

struct CertInfo
{
    Blob serialNumber; ///< Least significant byte first.
    Blob issuer;
    Blob subject;
    FileTime notBefore = 0;
    FileTime notAfter = 0;
    PublicKeyInfo publicKey;
};

/// Immutable and reference counted. Only this library makes them.
struct CertContext
{
    uint32_t encodingType = 0;
    Blob encoded;
    const CertInfo* info = nullptr;
};

SYSTEM_TRUST_API const CertContext* CertCreateCertificateContext(uint32_t encodingType, const uint8_t* encoded,
                                                                 size_t size);
SYSTEM_TRUST_API const CertContext* CertDuplicateCertificateContext(const CertContext* context);
SYSTEM_TRUST_API bool CertFreeCertificateContext(const CertContext* context);

/// True when the two encoded names are the same bytes.
SYSTEM_TRUST_API bool CertCompareCertificateName(uint32_t encodingType, const Blob* first, const Blob* second);

constexpr uint32_t kNameRdn = 2;           ///< The whole name; the parameter points at a `uint32_t` string type.
constexpr uint32_t kNameAttribute = 3;     ///< One attribute; the parameter is its dotted object identifier.
constexpr uint32_t kNameSimpleDisplay = 4; ///< No parameter.
constexpr uint32_t kNameOfIssuer = 0x1;    ///< Flag: read the issuer's name, not the subject's.
constexpr uint32_t kNameStringX500 = 3;
constexpr uint32_t kNameStringReversed = 0x2000000;

/// Returns the characters written, or without a buffer those needed, terminator included; 0 on failure. An attribute
/// that the name lacks is an empty text, and a text that does not fit is cut.
SYSTEM_TRUST_API uint32_t CertGetNameStringW(const CertContext* context, uint32_t type, uint32_t flags,
                                             const void* typeParameter, char16_t* buffer, uint32_t capacity);

constexpr uint32_t kAlgorithmMd5 = 0x8003;
constexpr uint32_t kAlgorithmSha1 = 0x8004;
constexpr uint32_t kAlgorithmSha256 = 0x800C;

/// `hashSize` gives the buffer's size and receives the digest's; a null `hash` only asks for the size.
SYSTEM_TRUST_API bool CryptHashCertificate(uintptr_t provider, uint32_t algorithm, uint32_t flags,
                                           const uint8_t* encoded, size_t size, uint8_t* hash, uint32_t* hashSize);

constexpr uint32_t kSignatureOfCertificate = 2; ///< The one subject and issuer type: a `CertContext`.

/// True when the issuer's key made the subject's signature. A key with explicit curve parameters verifies nothing.
SYSTEM_TRUST_API bool CryptVerifyCertificateSignatureEx(uintptr_t provider, uint32_t encodingType, uint32_t subjectType,
                                                        const void* subject, uint32_t issuerType, const void* issuer,
                                                        uint32_t flags, void* extra);

struct Attribute
{
    const char* type = nullptr; ///< Dotted object identifier.
    uint32_t valueCount = 0;
    const Blob* values = nullptr;
};

struct Attributes
{
    uint32_t count = 0;
    const Attribute* items = nullptr;
};

struct SignerInfo
{
    Attributes authenticated;
    Attributes unauthenticated;
};

constexpr char kStructSignerInfo[] = "SignerInfo";            ///< Decodes into a `SignerInfo` and what it points at.
constexpr char kStructSigningTime[] = "1.2.840.113549.1.9.5"; ///< Decodes into a `FileTime`.

/// `decodedSize` gives the buffer's size and receives the size used; a null `decoded` only asks for the size. The
/// buffer must be aligned for a pointer.
SYSTEM_TRUST_API bool CryptDecodeObject(uint32_t encodingType, const char* structType, const uint8_t* encoded,
                                        size_t size, uint32_t flags, void* decoded, uint32_t* decodedSize);

} // namespace system_trust
