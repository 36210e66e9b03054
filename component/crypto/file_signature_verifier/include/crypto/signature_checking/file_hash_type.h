// A header of the file verifier, which it keeps under the name of the signature checker that stores these hints. The
// kinds of hash that the file verifier takes from a file and hands back as a hint for the next check.
#pragma once

#include <crypto/crypto_provider/hash_type.h>

#include <cstdint>

namespace vyr {
class TextStream;
}

namespace crypto::signature_checking {

/// The content digests have the values of crypto_provider::HashType: convert through ToFileHashType and
/// ToDigestAlgorithm, which hold the two together.
enum class FileHashType : std::uint32_t
{
    Empty = 0,
    Sha1 = 1,
    Sha256 = 2,
    Sha384 = 3,
    Sha512 = 4,
    Md5 = 5,
    Md2 = 6,
    Sha1ForCatalog = 0x1000,
    Sha256ForCatalog = 0x1001,
    RawExternalSha256 = 0x2001,
    /// A bit that marks the digest of a strong name, not a kind.
    NetSignatureHashFlag = 0x8000,
    /// No digest: two bytes by which a format that compares its content itself records the outcome.
    Formal = 0xFFFC,
    /// Several hashes in one value.
    Combined = 0xFFFF,
};

/// The kind as the id of a HashValue.
constexpr std::uint32_t ToHashId(FileHashType type) noexcept
{
    return static_cast<std::uint32_t>(type);
}

/// The kind of a content digest that `type` computes; Empty for None.
constexpr FileHashType ToFileHashType(crypto_provider::HashType type) noexcept
{
    return FileHashType{static_cast<std::uint32_t>(type)};
}

/// The algorithm of a kind that is a plain content digest; None for every other kind.
constexpr crypto_provider::HashType ToDigestAlgorithm(FileHashType kind) noexcept
{
    const crypto_provider::HashType type{ToHashId(kind)};
    return crypto_provider::GetDigestSize(type) != 0 ? type : crypto_provider::HashType::None;
}

namespace detail {

constexpr bool IsContentDigestPair(crypto_provider::HashType type, FileHashType kind) noexcept
{
    return ToFileHashType(type) == kind && ToDigestAlgorithm(kind) == type;
}

/// True when no HashType value above `last` names a digest algorithm; HashType's values are small, so a byte's
/// worth of them is checked.
constexpr bool NamesNoDigestAfter(crypto_provider::HashType last) noexcept
{
    for (std::uint32_t value = static_cast<std::uint32_t>(last) + 1; value <= UINT8_MAX; ++value)
    {
        if (crypto_provider::GetDigestSize(crypto_provider::HashType{value}) != 0)
            return false;
    }
    return true;
}

} // namespace detail

static_assert(detail::IsContentDigestPair(crypto_provider::HashType::None, FileHashType::Empty));
static_assert(detail::IsContentDigestPair(crypto_provider::HashType::Sha1, FileHashType::Sha1));
static_assert(detail::IsContentDigestPair(crypto_provider::HashType::Sha256, FileHashType::Sha256));
static_assert(detail::IsContentDigestPair(crypto_provider::HashType::Sha384, FileHashType::Sha384));
static_assert(detail::IsContentDigestPair(crypto_provider::HashType::Sha512, FileHashType::Sha512));
static_assert(detail::IsContentDigestPair(crypto_provider::HashType::Md5, FileHashType::Md5));
static_assert(detail::IsContentDigestPair(crypto_provider::HashType::Md2, FileHashType::Md2));
// A HashType added after Md2 would pass through ToDigestAlgorithm as a kind that FileHashType does not name.
static_assert(detail::NamesNoDigestAfter(crypto_provider::HashType::Md2),
              "a new HashType needs its FileHashType value and a pair above");
static_assert(ToDigestAlgorithm(FileHashType::Sha1ForCatalog) == crypto_provider::HashType::None);
static_assert(ToDigestAlgorithm(FileHashType::Sha256ForCatalog) == crypto_provider::HashType::None);
static_assert(ToDigestAlgorithm(FileHashType::RawExternalSha256) == crypto_provider::HashType::None);
static_assert(ToDigestAlgorithm(FileHashType::NetSignatureHashFlag) == crypto_provider::HashType::None);
static_assert(ToDigestAlgorithm(FileHashType::Formal) == crypto_provider::HashType::None);
static_assert(ToDigestAlgorithm(FileHashType::Combined) == crypto_provider::HashType::None);

/// 0x1001 (Sha256ForCatalog)
vyr::TextStream& operator<<(vyr::TextStream& stream, FileHashType type);

} // namespace crypto::signature_checking
