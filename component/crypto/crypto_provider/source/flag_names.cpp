/*
 * Prints a flag word in hex, then the names of its set bits, then whatever no name covered.
 */
#include "flag_names.h"

#include <utility>

namespace crypto::crypto_provider {

vyr::TextStream& operator<<(vyr::TextStream& stream, const NamedFlags& flags)
{
    std::uint64_t rest = flags.word;
    stream << vyr::text::format_hex(rest) << " [";
    if (rest == 0)
        stream << "None";

    const char* separator = "";
    for (const auto& [bit, name] : flags.names)
    {
        if (rest & bit)
            stream << std::exchange(separator, "|") << name;
        // Clearing each bit leaves the remainder: with names for 1 and 2, 0x43 ends as 0x40 and
        // prints as UNKNOWN.
        rest &= ~bit;
    }
    if (rest != 0)
        stream << separator << "UNKNOWN=" << vyr::text::format_hex(rest);
    return stream << "]";
}

} // namespace crypto::crypto_provider
