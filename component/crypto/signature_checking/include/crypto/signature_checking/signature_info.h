// What a host asks about a module's signature, and what it is told.
#pragma once

#include <crypto/crypto_provider/certificate_status.h>
#include <crypto/file_signature_verifier/file_format.h>
#include <crypto/file_signature_verifier/verification_flags.h>
#include <vyr/vector.h>

namespace crypto::signature_checking {

enum class SignatureCheckFlag : std::uint32_t
{
    /// Without it the signer is read but not judged.
    CheckSignature = 0x1,
    /// Asks the cloud about end certificates that the reputation database does not know.
    UseWexReputation = 0x2,
    SendWexStatistics = 0x4,
    DontUseSystemTrustCheck = 0x8,
    DontLookupCatalogs = 0x10,
    /// The content is not compared with the digest that its signature states.
    DontCalculateEmbeddedSignatureHash = 0x20,
    /// When the cloud gives no answer, the one kept in the previous state stands in. Needs UseWexReputation.
    ReuseWexStatuses = 0x40,
};
VYR_DECLARE_FLAGS(SignatureCheckFlags, SignatureCheckFlag);

/// 0x41 (CheckSignature|ReuseWexStatuses)
vyr::TextStream& operator<<(vyr::TextStream& stream, SignatureCheckFlags flags);

template <class Type>
struct TypedBytes
{
    Type type{};
    vyr::Bytes value;

    bool operator==(const TypedBytes&) const = default;
};

/// For an unsigned file only `status`, `trustFlags` and `fileFormat` are set.
struct SignatureInfo
{
    vyr::u16string_t signerCommonName;
    vyr::u16string_t signerOrganization;
    vyr::u16string_t subject;
    vyr::u16string_t issuer;
    /// Hexadecimal, most significant byte first.
    vyr::u16string_t serial;
    TypedBytes<crypto_provider::HashType> thumbprint;
    TypedBytes<crypto_provider::PublicKeyType> publicKey;
    vyr::datetime::TimeValue validFrom;
    vyr::datetime::TimeValue validTo;
    /// The versions of the reputation and root databases behind the verdict; 0 for one that took no part.
    std::uint64_t baseVersion = 0;
    std::uint64_t rootCertBaseVersion = 0;
    /// The verdict.
    crypto_provider::CertificateStatus status = crypto_provider::CertificateStatus::Unknown;
    filesystem_services::VerificationResultFlags trustFlags;
    vyr::datetime::TimeValue signedTime;
    filesystem_services::authenticode::FileFormat fileFormat = filesystem_services::authenticode::FileFormat::Unknown;
    vyr::datetime::TimeValue signatureExpirationTime;

    bool operator==(const SignatureInfo&) const = default;
};

} // namespace crypto::signature_checking
