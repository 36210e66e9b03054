// The DER encoding of NULL, as it stands for absent parameters and values.
#pragma once

#include <vyr/range.h>

namespace crypto::crypto_provider {

inline constexpr std::uint8_t kAsn1NullElement[] = {0x05, 0x00};

constexpr bool IsAsn1Null(vyr::ByteRange element)
{
    return element == vyr::ByteRange(kAsn1NullElement);
}

} // namespace crypto::crypto_provider
