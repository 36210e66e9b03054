// Printing a word of flags by the names of its bits.
#pragma once

#include <vyr/format.h>

namespace crypto::crypto_provider {

struct FlagName
{
    template <class Flag>
    constexpr FlagName(Flag flag, const char* text) : bit(static_cast<std::uint64_t>(flag)), name(text)
    {}

    std::uint64_t bit;
    const char* name;
};

/// Prints as "0x43 [First|Second|UNKNOWN=0x40]" or "0x0 [None]", the names in the order of the table.
struct NamedFlags
{
    std::uint64_t word;
    vyr::range_t<const FlagName> names;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const NamedFlags& flags);

} // namespace crypto::crypto_provider
