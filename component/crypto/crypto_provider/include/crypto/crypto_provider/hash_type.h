// The digest algorithms that signatures and certificates may name.
#pragma once

#include <cstdint>

namespace crypto::crypto_provider {

enum class HashType : std::uint32_t
{
    None = 0,
    Sha1 = 1,
    Sha256 = 2,
    Sha384 = 3,
    Sha512 = 4,
    Md5 = 5,
    Md2 = 6,
};

/// In bytes; 0 for a value that names no algorithm.
constexpr std::uint32_t GetDigestSize(HashType type) noexcept
{
    switch (type)
    {
    case HashType::Sha1:
        return 20;
    case HashType::Sha256:
        return 32;
    case HashType::Sha384:
        return 48;
    case HashType::Sha512:
        return 64;
    case HashType::Md5:
    case HashType::Md2:
        return 16;
    case HashType::None:
        break;
    }
    return 0;
}

} // namespace crypto::crypto_provider
