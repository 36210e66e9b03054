// A counter that throws std::overflow_error, and keeps its value, where it would wrap.
#pragma once

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace crypto::pwdlib::impl {

class CheckedUint32
{
public:
    constexpr CheckedUint32() = default;

    constexpr CheckedUint32(std::integral auto value) : value_(static_cast<uint32_t>(value))
    {
        if (!std::in_range<uint32_t>(value))
            throw std::overflow_error("Overflow: failed to convert from other type.");
    }

    constexpr uint32_t Value() const noexcept { return value_; }

    constexpr CheckedUint32& operator+=(CheckedUint32 other)
    {
        if (other.value_ > UINT32_MAX - value_)
            throw std::overflow_error("Overflow: operator += ().");
        value_ += other.value_;
        return *this;
    }

    constexpr CheckedUint32& operator-=(CheckedUint32 other)
    {
        if (other.value_ > value_)
            throw std::overflow_error("Overflow: operator -= ().");
        value_ -= other.value_;
        return *this;
    }

    constexpr CheckedUint32 operator+(CheckedUint32 other) const { return CheckedUint32(*this) += other; }
    constexpr CheckedUint32 operator-(CheckedUint32 other) const { return CheckedUint32(*this) -= other; }
    constexpr CheckedUint32& operator++() { return *this += 1; }
    constexpr CheckedUint32& operator--() { return *this -= 1; }
    constexpr CheckedUint32 operator++(int) { return std::exchange(*this, *this + 1); }
    constexpr CheckedUint32 operator--(int) { return std::exchange(*this, *this - 1); }
    constexpr auto operator<=>(const CheckedUint32&) const = default;

private:
    uint32_t value_ = 0;
};

} // namespace crypto::pwdlib::impl
