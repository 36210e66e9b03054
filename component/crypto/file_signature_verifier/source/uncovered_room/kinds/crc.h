// The CRCs that the kinds' headers state, taken a byte at a time from a table: a check may sum the most bytes that it
// reads (kCheckReach) for each candidate, and a bit at a time that costs many times what reading them does.
#pragma once

#include <vyr/range.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {

/// The remainders of each byte value for a CRC of `kPolynomial`, whose bits run from the least significant one where
/// `kReflected`, else from the most: table `k` holds those of the byte followed by `k` zeros, so that eight bytes are
/// taken at a time by one look-up each, whose results do not wait on each other.
template <class Crc, Crc kPolynomial, bool kReflected>
inline constexpr std::array<std::array<Crc, UINT8_MAX + 1>, CHAR_BIT> kCrcTables = [] {
    constexpr unsigned kWidth = sizeof(Crc) * CHAR_BIT;
    constexpr Crc kTopBit = Crc{1} << (kWidth - 1);
    std::array<std::array<Crc, UINT8_MAX + 1>, CHAR_BIT> tables{};
    for (unsigned value = 0; value <= UINT8_MAX; ++value)
    {
        auto entry = static_cast<Crc>(kReflected ? value : value << (kWidth - CHAR_BIT));
        for (int bit = 0; bit < CHAR_BIT; ++bit)
        {
            if constexpr (kReflected)
                entry = static_cast<Crc>((entry & 1) != 0 ? (entry >> 1) ^ kPolynomial : entry >> 1);
            else
                entry = static_cast<Crc>((entry & kTopBit) != 0 ? (entry << 1) ^ kPolynomial : entry << 1);
        }
        tables[0][value] = entry;
    }
    for (std::size_t zeros = 1; zeros < tables.size(); ++zeros)
    {
        for (unsigned value = 0; value <= UINT8_MAX; ++value)
        {
            const Crc before = tables[zeros - 1][value];
            if constexpr (kReflected)
                tables[zeros][value] = static_cast<Crc>((before >> CHAR_BIT) ^ tables[0][before & UINT8_MAX]);
            else
                tables[zeros][value] =
                    static_cast<Crc>((before << CHAR_BIT) ^ tables[0][(before >> (kWidth - CHAR_BIT)) & UINT8_MAX]);
        }
    }
    return tables;
}();

/// The CRC of `bytes` that goes on from `crc`, neither inverted in front nor behind, a byte at a time.
template <class Crc, Crc kPolynomial, bool kReflected>
constexpr Crc UpdateCrcByBytes(Crc crc, vyr::ByteRange bytes) noexcept
{
    constexpr auto& kTable = kCrcTables<Crc, kPolynomial, kReflected>[0];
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

/// The CRC of `bytes` that goes on from `crc`, neither inverted in front nor behind: eight bytes at a time, the CRC's
/// own bytes added to the first of them in the order in which its bits run, and the rest a byte at a time.
template <class Crc, Crc kPolynomial, bool kReflected>
constexpr Crc UpdateCrc(Crc crc, vyr::ByteRange bytes) noexcept
{
    constexpr auto& kTables = kCrcTables<Crc, kPolynomial, kReflected>;
    constexpr std::size_t kStep = kTables.size();
    constexpr std::size_t kCrcBytes = sizeof(Crc);
    static_assert(kCrcBytes <= kStep);
    std::size_t at = 0;
    for (; bytes.size() - at >= kStep; at += kStep)
    {
        Crc next = 0;
        for (std::size_t index = 0; index < kStep; ++index)
        {
            unsigned byte = bytes[at + index];
            if (index < kCrcBytes)
            {
                const std::size_t shift = (kReflected ? index : kCrcBytes - 1 - index) * CHAR_BIT;
                byte ^= static_cast<unsigned>(crc >> shift) & UINT8_MAX;
            }
            next = static_cast<Crc>(next ^ kTables[kStep - 1 - index][byte]);
        }
        crc = next;
    }
    return UpdateCrcByBytes<Crc, kPolynomial, kReflected>(crc, bytes.subspan(at));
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

#if defined(__x86_64__)
/// UpdateCrc32c by the instruction of SSE 4.2 that takes the same CRC eight bytes at a time, neither inverted either.
__attribute__((target("sse4.2"))) inline std::uint32_t UpdateCrc32cByInstruction(std::uint32_t crc,
                                                                                 vyr::ByteRange bytes) noexcept
{
    std::size_t at = 0;
    std::uint64_t wide = crc;
    for (; bytes.size() - at >= sizeof wide; at += sizeof wide)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        wide = _mm_crc32_u64(wide, word);
    }
    auto narrow = static_cast<std::uint32_t>(wide);
    for (; at < bytes.size(); ++at)
        narrow = _mm_crc32_u8(narrow, bytes[at]);
    return narrow;
}
#endif

/// The CRC-32C (Castagnoli, reflected) of `bytes` that goes on from `crc`, neither inverted in front nor behind: a
/// whole one starts from all ones and is inverted at the end. A VHDX header's CRC covers 4 KiB, which the processor's
/// own instruction takes several times faster than the tables do.
constexpr std::uint32_t UpdateCrc32c(std::uint32_t crc, vyr::ByteRange bytes) noexcept
{
#if defined(__x86_64__)
    if (!std::is_constant_evaluated() && __builtin_cpu_supports("sse4.2"))
        return UpdateCrc32cByInstruction(crc, bytes);
#endif
    return UpdateCrc<std::uint32_t, kCrc32cPolynomial, true>(crc, bytes);
}

// The check values of the catalogue of parametrised CRC algorithms: each CRC of the digits "123456789".
inline constexpr std::uint8_t kCrcCheckDigits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
static_assert(ItuCrc16(kCrcCheckDigits) == 0x31C3);
static_assert(LhaCrc16(kCrcCheckDigits) == 0xBB3D);
static_assert(~UpdateCrc32c(UINT32_MAX, kCrcCheckDigits) == 0xE3069283);
// Eight bytes at a time give what one at a time does, over bytes of every value.
inline constexpr std::array<std::uint8_t, 3 * CHAR_BIT* CHAR_BIT + 3> kCrcMixedBytes = [] {
    std::array<std::uint8_t, 3 * CHAR_BIT * CHAR_BIT + 3> bytes{};
    constexpr unsigned kStride = 97;
    for (std::size_t index = 0; index < bytes.size(); ++index)
        bytes[index] = static_cast<std::uint8_t>(index * kStride + (index >> 2));
    return bytes;
}();
static_assert(UpdateCrc<std::uint16_t, kItuCrc16Polynomial, false>(0x1D0F, kCrcMixedBytes) ==
              UpdateCrcByBytes<std::uint16_t, kItuCrc16Polynomial, false>(0x1D0F, kCrcMixedBytes));
static_assert(UpdateCrc<std::uint16_t, kLhaCrc16Polynomial, true>(0xBEEF, kCrcMixedBytes) ==
              UpdateCrcByBytes<std::uint16_t, kLhaCrc16Polynomial, true>(0xBEEF, kCrcMixedBytes));
static_assert(UpdateCrc32c(UINT32_MAX, kCrcMixedBytes) ==
              UpdateCrcByBytes<std::uint32_t, kCrc32cPolynomial, true>(UINT32_MAX, kCrcMixedBytes));

} // namespace filesystem_services::file_signature_verifier::detail
