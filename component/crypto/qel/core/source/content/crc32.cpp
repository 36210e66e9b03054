/*
 * Computes CRC-32 a byte at a time from a table built at compile time.
 */
#include "crc32.h"

#include <array>
#include <climits>

namespace crypto::qel {
namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320;

constexpr auto kTable = [] {
    std::array<std::uint32_t, UINT8_MAX + 1> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte)
    {
        // Eight shifts per entry, one for each bit: 0x80 becomes 1 after seven, and the eighth
        // turns it into the polynomial itself.
        table[byte] = byte;
        for (int bit = 0; bit < CHAR_BIT; ++bit)
            table[byte] = table[byte] >> 1 ^ ((table[byte] & 1) != 0 ? kReflectedPolynomial : 0);
    }
    return table;
}();

} // namespace

std::uint32_t QelCrc32(std::uint32_t seed, ByteSpan data) noexcept
{
    // Undoes the final inversion of the earlier result, so chained calls equal one call over the
    // joined data. Empty data returns the seed.
    std::uint32_t crc = ~seed;
    for (const std::uint8_t byte : data)
        crc = crc >> CHAR_BIT ^ kTable[static_cast<std::uint8_t>(crc ^ byte)];
    return ~crc;
}

} // namespace crypto::qel
