// A word of bits whose names come from one enumeration, so that different words cannot be mixed up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vyr {

class TextStream;

///     enum class Access : std::uint32_t { Read = 0x1, Write = 0x2 };
///     VYR_DECLARE_FLAGS(AccessFlags, Access);
///
///     AccessFlags access = Access::Read | Access::Write;
///     if (access.Has(Access::Write)) ...
///
/// Bits without a name are kept as they are. The object has the size of its word.
template <class Enum>
class Flags
{
public:
    using Word = std::underlying_type_t<Enum>;

    constexpr Flags() noexcept = default;
    constexpr Flags(Enum flag) noexcept : bits_(static_cast<Word>(flag)) {}
    constexpr explicit Flags(Word bits) noexcept : bits_(bits) {}

    constexpr Word Bits() const noexcept { return bits_; }
    constexpr bool Empty() const noexcept { return bits_ == 0; }
    constexpr explicit operator bool() const noexcept { return bits_ != 0; }

    constexpr bool Has(Enum flag) const noexcept { return HasAny(flag); }
    constexpr bool HasAny(Flags flags) const noexcept { return (bits_ & flags.bits_) != 0; }
    constexpr bool HasAll(Flags flags) const noexcept { return (bits_ & flags.bits_) == flags.bits_; }

    constexpr Flags& Set(Flags flags, bool on = true) noexcept { return on ? *this |= flags : Clear(flags); }
    constexpr Flags& Clear(Flags flags) noexcept { return *this &= ~flags; }
    constexpr Flags Without(Flags flags) const noexcept { return *this & ~flags; }

    constexpr Flags operator~() const noexcept { return Flags(static_cast<Word>(~bits_)); }
    constexpr Flags& operator|=(Flags flags) noexcept { return *this = *this | flags; }
    constexpr Flags& operator&=(Flags flags) noexcept { return *this = *this & flags; }

    friend constexpr Flags operator|(Flags a, Flags b) noexcept { return Flags(static_cast<Word>(a.bits_ | b.bits_)); }
    friend constexpr Flags operator&(Flags a, Flags b) noexcept { return Flags(static_cast<Word>(a.bits_ & b.bits_)); }
    friend constexpr Flags operator^(Flags a, Flags b) noexcept { return Flags(static_cast<Word>(a.bits_ ^ b.bits_)); }
    friend constexpr bool operator==(Flags a, Flags b) noexcept { return a.bits_ == b.bits_; }

private:
    Word bits_ = 0;
};

namespace detail {
TextStream& WriteFlagWord(TextStream& stream, std::uint64_t bits, std::size_t size);
}

/// "0x" and every digit of the word. A printer written for one flag word takes precedence.
template <class Enum>
TextStream& operator<<(TextStream& stream, const Flags<Enum>& flags)
{
    return detail::WriteFlagWord(stream, static_cast<std::uint64_t>(flags.Bits()), sizeof(flags));
}

} // namespace vyr

/// Names the flag word of `Enum` and lets its enumerators be joined with `|`. Stands in the enumeration's namespace.
#define VYR_DECLARE_FLAGS(Name, Enum)                                                                                  \
    [[maybe_unused]] constexpr ::vyr::Flags<Enum> operator|(Enum a, Enum b) noexcept                                   \
    {                                                                                                                  \
        return ::vyr::Flags<Enum>(a) | b;                                                                              \
    }                                                                                                                  \
    using Name = ::vyr::Flags<Enum>
