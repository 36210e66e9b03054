/*
 * Writes a flag word in hex, asking for two digits per byte of its size.
 */
#include <vyr/flags.h>

#include <vyr/format.h>

namespace vyr::detail {

TextStream& WriteFlagWord(TextStream& stream, std::uint64_t bits, std::size_t size)
{
    return stream << text::hex_value(bits, static_cast<std::uint16_t>(2 * size));
}

} // namespace vyr::detail
