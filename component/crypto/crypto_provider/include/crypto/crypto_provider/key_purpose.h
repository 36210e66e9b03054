// What a chain is validated for.
#pragma once

#include <cstdint>

namespace crypto::crypto_provider {

/// The values other than Any are the last arcs of the id-kp OIDs (RFC 5280 §4.2.1.12).
enum class KeyPurpose : std::uint32_t
{
    Any = 0,
    ServerAuth = 1,
    ClientAuth = 2,
    CodeSigning = 3,
    EmailProtection = 4,
    TimeStamping = 8,
    OcspSigning = 9,
};

} // namespace crypto::crypto_provider
