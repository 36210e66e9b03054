// A BIT STRING whose padding has been checked.
#pragma once

#include <vyr/range.h>

namespace crypto::asn1::der {
struct BitString
{
    BitString() = default;
    /// Throws vyr::CheckFailedException unless the unused bits are at most seven, lie in `bits` and are zero.
    BitString(vyr::ByteRange bits, std::uint8_t unusedBitCount);

    vyr::ByteRange data; ///< Without the byte that counts the unused bits.
    std::uint8_t unusedBits = 0;
};
} // namespace crypto::asn1::der
