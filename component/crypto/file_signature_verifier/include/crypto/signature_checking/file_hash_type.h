// The kinds of hash that the file verifier takes from a file and hands back as a hint for the next check.
#pragma once

#include <cstdint>

namespace vyr {
class TextStream;
}

namespace crypto::signature_checking {

/// The content digests have the values of crypto_provider::HashType.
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

/// 0x1001 (Sha256ForCatalog)
vyr::TextStream& operator<<(vyr::TextStream& stream, FileHashType type);

} // namespace crypto::signature_checking
