// The CRCs that the kinds' headers state, taken a byte at a time from a table: a check may sum the most bytes that it
// reads (kCheckReach) for each candidate, and a bit at a time that costs many times what reading them does.
#pragma once

#include <vyr/range.h>

#include <array>
#include <climits>
#include <cstdint>

namespace filesystem_services::file_signature_verifier::detail {

/// The remainders of each byte value for a CRC of `kPolynomial`, whose bits run from the least significant one where
/// `kReflected`, else from the most.
template <class Crc, Crc kPolynomial, bool kReflected>
inline constexpr std::array<Crc, UINT8_MAX + 1> kCrcTable = [] {
    constexpr unsigned kWidth = sizeof(Crc) * CHAR_BIT;
    constexpr Crc kTopBit = Crc{1} << (kWidth - 1);
    std::array<Crc, UINT8_MAX + 1> table{};
    for (unsigned value = 0; value < table.size(); ++value)
    {
        auto entry = static_cast<Crc>(kReflected ? value : value << (kWidth - CHAR_BIT));
        for (int bit = 0; bit < CHAR_BIT; ++bit)
        {
            if constexpr (kReflected)
                entry = static_cast<Crc>((entry & 1) != 0 ? (entry >> 1) ^ kPolynomial : entry >> 1);
            else
                entry = static_cast<Crc>((entry & kTopBit) != 0 ? (entry << 1) ^ kPolynomial : entry << 1);
        }
        table[value] = entry;
    }
    return table;
}();

/// The CRC of `bytes` that goes on from `crc`, neither inverted in front nor behind.
template <class Crc, Crc kPolynomial, bool kReflected>
constexpr Crc UpdateCrc(Crc crc, vyr::ByteRange bytes) noexcept
{
    constexpr auto& kTable = kCrcTable<Crc, kPolynomial, kReflected>;
    constexpr unsigned kWidth = sizeof(Crc) * CHAR_BIT;
    for (const std::uint8_t byte : bytes)
    {
        if constexpr (kReflected)
            crc = static_cast<Crc>((crc >> CHAR_BIT) ^ kTable[(crc ^ byte) & UINT8_MAX]);
        else
            crc = static_cast<Crc>((crc << CHAR_BIT) ^ kTable[((crc >> (kWidth - CHAR_BIT)) ^ byte) & UINT8_MAX]);
    }
    return crc;
}

inline constexpr std::uint16_t kItuCrc16Polynomial = 0x1021;
inline constexpr std::uint16_t kLhaCrc16Polynomial = 0xA001;
inline constexpr std::uint32_t kCrc32cPolynomial = 0x82F63B78;

/// The CRC-16 of ITU-T V.41 (from zero, unreflected), which UDF's descriptor tags (ECMA-167 1/7.2.6) and BinHex's
/// header state.
constexpr std::uint16_t ItuCrc16(vyr::ByteRange bytes) noexcept
{
    return UpdateCrc<std::uint16_t, kItuCrc16Polynomial, false>(0, bytes);
}

/// The CRC-16 of LHA's headers (reflected), going on from `crc`.
constexpr std::uint16_t LhaCrc16(vyr::ByteRange bytes, std::uint16_t crc = 0) noexcept
{
    return UpdateCrc<std::uint16_t, kLhaCrc16Polynomial, true>(crc, bytes);
}

/// The CRC-32C (Castagnoli, reflected) of `bytes` that goes on from `crc`, neither inverted in front nor behind: a
/// whole one starts from all ones and is inverted at the end.
constexpr std::uint32_t UpdateCrc32c(std::uint32_t crc, vyr::ByteRange bytes) noexcept
{
    return UpdateCrc<std::uint32_t, kCrc32cPolynomial, true>(crc, bytes);
}

// The check values of the catalogue of parametrised CRC algorithms: each CRC of the digits "123456789".
inline constexpr std::uint8_t kCrcCheckDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(ItuCrc16(kCrcCheckDigits) == 0x31C3);
static_assert(LhaCrc16(kCrcCheckDigits) == 0xBB3D);
static_assert(~UpdateCrc32c(UINT32_MAX, kCrcCheckDigits) == 0xE3069283);

} // namespace filesystem_services::file_signature_verifier::detail
