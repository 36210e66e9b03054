// The numbers of X.690 and RFC 5280 that the reader and the writer share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto::asn1::der {
inline constexpr std::uint8_t kIdentifierFlagsMask = 0xE0;
/// In the number bits of an identifier octet: the tag number follows in base 128.
inline constexpr std::uint8_t kHighTagNumber = 0x1F;
inline constexpr std::uint8_t kLongLengthForm = 0x80;
/// Four octets give lengths below 4 GiB, far more than any signature or certificate.
inline constexpr std::size_t kMaxLengthOctets = 4;
inline constexpr std::uint8_t kSignBit = 0x80;
inline constexpr std::uint8_t kBooleanFalse = 0x00;
inline constexpr std::uint8_t kBooleanTrue = 0xFF;

inline constexpr unsigned kFirstUtcTimeYear = 1950;
inline constexpr unsigned kLastUtcTimeYear = 2049;
inline constexpr unsigned kYearsPerCentury = 100;

/// Whether an INTEGER that begins with these two bytes could do without the first (X.690 §8.3.2).
constexpr bool IsRedundantSignByte(std::uint8_t first, std::uint8_t second)
{
    return first == ((second & kSignBit) != 0 ? UINT8_MAX : 0);
}
} // namespace crypto::asn1::der
