// Base-128 numbers, as object identifiers and high tag numbers are written (X.690 §8.19).
#pragma once

#include <cstddef>
#include <cstdint>

namespace crypto::asn1::der {
inline constexpr unsigned kBase128Bits = 7;
inline constexpr std::uint8_t kBase128Mask = 0x7F;
inline constexpr std::uint8_t kBase128More = 0x80;

/// The first two arcs X.Y share the subidentifier 40 * X + Y.
inline constexpr unsigned kSecondArcsPerFirst = 40;
inline constexpr unsigned kMaxFirstArc = 2;

/// False when no object identifier can begin with these arcs.
constexpr bool CombineFirstArcs(std::uint64_t first, std::uint64_t second, std::uint64_t& subidentifier)
{
    const std::uint64_t maxSecond =
        first < kMaxFirstArc ? kSecondArcsPerFirst - 1 : UINT64_MAX - kMaxFirstArc * kSecondArcsPerFirst;
    if (first > kMaxFirstArc || second > maxSecond)
        return false;
    subidentifier = first * kSecondArcsPerFirst + second;
    return true;
}

/// The encoding of one number.
class Base128
{
public:
    constexpr explicit Base128(std::uint64_t value)
    {
        bytes_[--first_] = value & kBase128Mask;
        while ((value >>= kBase128Bits) != 0)
            bytes_[--first_] = (value & kBase128Mask) | kBase128More;
    }

    constexpr const std::uint8_t* begin() const { return bytes_ + first_; }
    constexpr const std::uint8_t* end() const { return bytes_ + kMaxSize; }
    constexpr std::size_t size() const { return kMaxSize - first_; }

private:
    /// 64 bits in groups of seven.
    static constexpr std::size_t kMaxSize = 10;

    std::uint8_t bytes_[kMaxSize] = {};
    std::size_t first_ = kMaxSize;
};
} // namespace crypto::asn1::der
