// The question that a certificate checker is asked about one certificate, and its answer.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/crypto_provider/public_key_type.h>
#include <vyr/datetime.h>
#include <vyr/flags.h>
#include <vyr/range.h>

#include <string_view>

namespace vyr {
class TextStream;
}

namespace crypto::crypto_provider {

/// The place of a certificate in its chain.
enum class CertificateType : std::uint32_t
{
    End = 0,
    Intermediate = 1,
    Root = 2,
};

/// Whose chain it is: the signer's or the time-stamping authority's.
enum class ChainType : std::uint32_t
{
    Content = 0,
    Timestamp = 1,
};

enum class CertificateStatus : std::uint32_t
{
    Unknown = 0,
    Trusted = 1,
    Untrusted = 2,
    ExplicitlyTrusted = 3,
};

/// How the checker found the certificate.
enum class VerdictSource : std::uint32_t
{
    None = 0,
    Thumbprint = 10,
    PublicKey = 20,
    IssuerSerial = 30,
    UserCertificateStore = 40,
};

enum class CertificateFlag : std::uint32_t
{
    /// One of the maker's own signing certificates. Counts only for the end certificate of a content chain.
    SignedByFenwa = 0x1,
};
VYR_DECLARE_FLAGS(CertificateFlags, CertificateFlag);

/// The views are valid only during the call. A question about a bare public key fills only the key's two fields.
struct CertificateCheckInfo
{
    ChainType chainType = ChainType::Content;
    CertificateType certificateType = CertificateType::End;
    /// Zero unless the signature has a timestamp.
    vyr::datetime::TimeValue signingTime{};
    /// Such as "0a 1b 2c", least significant byte first.
    std::u16string_view certificateSerialNumber;
    std::u16string_view issuerName;
    HashType thumbprintHashType = HashType::None;
    vyr::ByteRange certificateThumbprint;
    PublicKeyType publicKeyType = PublicKeyType::Unknown;
    vyr::ByteRange certificatePublicKey;
    std::u16string_view subjectName;
    vyr::datetime::TimeValue notBefore{};
    vyr::datetime::TimeValue notAfter{};
};

struct CustomCertificateStatus
{
    CertificateStatus result = CertificateStatus::Unknown;
    /// Seconds for which the verdict may be cached; 0 sets no limit.
    std::uint32_t ttl = 0;
    /// When trust in the certificate ends; zero for none.
    vyr::datetime::TimeValue certificateEndDate{};
    VerdictSource verdictSource = VerdictSource::None;
    CertificateFlags certificateFlags = {};

    bool operator==(const CustomCertificateStatus&) const = default;
};

/// The answer of the older checker interface, which knows no flags.
struct ShortCertificateStatus
{
    CertificateStatus result = CertificateStatus::Unknown;
    std::uint32_t ttl = 0;
    vyr::datetime::TimeValue certificateEndDate{};
    VerdictSource verdictSource = VerdictSource::None;
};

constexpr bool IsTrusted(CertificateStatus status) noexcept
{
    return status == CertificateStatus::Trusted || status == CertificateStatus::ExplicitlyTrusted;
}

/// 0x14 (PublicKey)
vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateType type);
vyr::TextStream& operator<<(vyr::TextStream& stream, ChainType type);
vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateStatus status);
vyr::TextStream& operator<<(vyr::TextStream& stream, VerdictSource source);
/// 0x1
vyr::TextStream& operator<<(vyr::TextStream& stream, CertificateFlags flags);

} // namespace crypto::crypto_provider
