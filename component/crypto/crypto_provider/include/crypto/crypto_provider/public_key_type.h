// The kinds of public key that a certificate may carry.
#pragma once

#include <cstdint>

namespace crypto::crypto_provider {

enum class PublicKeyType : std::uint32_t
{
    Unknown = 0,
    Rsa = 1,
    Dsa = 2,
    Ecdsa = 3,
};

} // namespace crypto::crypto_provider
