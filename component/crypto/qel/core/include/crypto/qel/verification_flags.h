// What the verification of a qel signature, or of one stage of it, has found.
#pragma once

#include <vyr/flags.h>

namespace crypto::qel {

/// No flag at all means that nothing was found. The flags from 0x100 up are errors.
enum class QelVerificationFlag : std::uint32_t
{
    Signed = 0x1,
    Trusted = 0x2,
    Embedded = 0x4,                ///< The result comes from a signature inside the object.
    Catalog = 0x8,                 ///< The result comes from a loaded catalogue.
    RevocationCheckSkipped = 0x10, ///< No revocation database covers the hierarchy.
    CounterSignatureUsed = 0x20,
    SignatureValueNotMatched = 0x100,
    MalformedContent = 0x200,
    IncompleteChain = 0x400,
    Revoked = 0x800,
    Expired = 0x1000, ///< A certificate was not valid at the signing time.
    InvalidExtension = 0x2000,
    UnconsumedCriticalExtension = 0x4000,
    InvalidUsage = 0x8000,
    InvalidIssuer = 0x10000,
    InvalidBasicContraints = 0x20000,
    InvalidPurpose = 0x40000,
    InvalidCertificateSign = 0x80000,
    UntrustedRoot = 0x100000,
};
VYR_DECLARE_FLAGS(QelVerificationFlags, QelVerificationFlag);

struct QelVerificationFlagName
{
    QelVerificationFlag flag;
    const char* name;
};

inline constexpr QelVerificationFlagName kQelVerificationFlagNames[] = {
    {QelVerificationFlag::Signed, "Signed"},
    {QelVerificationFlag::Trusted, "Trusted"},
    {QelVerificationFlag::Embedded, "Embedded"},
    {QelVerificationFlag::Catalog, "Catalog"},
    {QelVerificationFlag::RevocationCheckSkipped, "RevocationCheckSkipped"},
    {QelVerificationFlag::CounterSignatureUsed, "CounterSignatureUsed"},
    {QelVerificationFlag::SignatureValueNotMatched, "SignatureValueNotMatched"},
    {QelVerificationFlag::MalformedContent, "MalformedContent"},
    {QelVerificationFlag::IncompleteChain, "IncompleteChain"},
    {QelVerificationFlag::Revoked, "Revoked"},
    {QelVerificationFlag::Expired, "Expired"},
    {QelVerificationFlag::InvalidExtension, "InvalidExtension"},
    {QelVerificationFlag::UnconsumedCriticalExtension, "UnconsumedCriticalExtension"},
    {QelVerificationFlag::InvalidUsage, "InvalidUsage"},
    {QelVerificationFlag::InvalidIssuer, "InvalidIssuer"},
    {QelVerificationFlag::InvalidBasicContraints, "InvalidBasicContraints"},
    {QelVerificationFlag::InvalidPurpose, "InvalidPurpose"},
    {QelVerificationFlag::InvalidCertificateSign, "InvalidCertificateSign"},
    {QelVerificationFlag::UntrustedRoot, "UntrustedRoot"},
};

} // namespace crypto::qel
