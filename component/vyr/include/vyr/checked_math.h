// Arithmetic on sizes and offsets that come from untrusted input: nothing here wraps.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

namespace vyr {

/// Whether [offset, offset + size) lies inside [0, limit).
constexpr bool RangeFits(uint64_t offset, uint64_t size, uint64_t limit) noexcept
{
    return offset <= limit && size <= limit - offset;
}

/// The sum, or nothing when it needs more than 64 bits.
constexpr std::optional<uint64_t> CheckedAdd(uint64_t left, uint64_t right) noexcept
{
    uint64_t sum = 0;
    return __builtin_add_overflow(left, right, &sum) ? std::nullopt : std::optional(sum);
}

/// The product, or nothing when it needs more than 64 bits.
constexpr std::optional<uint64_t> CheckedMultiply(uint64_t left, uint64_t right) noexcept
{
    uint64_t product = 0;
    return __builtin_mul_overflow(left, right, &product) ? std::nullopt : std::optional(product);
}

/// The quotient rounded up. The divisor must not be 0.
template <std::unsigned_integral T>
constexpr T DivideRoundingUp(T dividend, std::type_identity_t<T> divisor) noexcept
{
    return static_cast<T>(dividend / divisor + (dividend % divisor != 0 ? 1 : 0));
}

} // namespace vyr
