// The CRCs that the kinds' headers state, taken a byte at a time from a table: a check may sum the most bytes that it
// reads (kCheckReach) for each candidate, and a bit at a time that costs many times what reading them does.
#pragma once

#include <vyr/range.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__)
#include <nmmintrin.h>
#include <tmmintrin.h>
#include <wmmintrin.h>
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

#if defined(__x86_64__)
/// x^n modulo the CRC-16 of ITU-T V.41's polynomial, a factor by which the folds below move bits n places on.
constexpr std::uint64_t ItuCrc16PowerOfX(unsigned n) noexcept
{
    constexpr std::uint32_t kTopBit = std::uint32_t{1} << 16;
    std::uint32_t remainder = 1;
    for (unsigned step = 0; step < n; ++step)
    {
        remainder <<= 1;
        if ((remainder & kTopBit) != 0)
            remainder ^= kTopBit | kItuCrc16Polynomial;
    }
    return remainder;
}

/// The 16 bytes at `bytes` as a polynomial, the first bit the highest (UpdateItuCrc16ByInstruction).
__attribute__((target("ssse3"))) inline __m128i LoadHighFirst(const std::uint8_t* bytes) noexcept
{
    const __m128i reversed = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), reversed);
}

/// A polynomial of 128 bits moved on by as many places as `factors` say, modulo the CRC's: its upper half multiplied
/// by the factor in the lower half of `factors`, x^(places + 64), and its lower half by the other, x^places.
__attribute__((target("pclmul"))) inline __m128i FoldOn(__m128i lane, __m128i factors) noexcept
{
    constexpr int kUpperByLower = 0x01;
    constexpr int kLowerByUpper = 0x10;
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, factors, kUpperByLower),
                         _mm_clmulepi64_si128(lane, factors, kLowerByUpper));
}

/// The factors by which FoldOn moves a polynomial on by `kPlaces`.
template <unsigned kPlaces>
__m128i ItuCrc16Factors() noexcept
{
    constexpr unsigned kHalf = 64;
    constexpr std::uint64_t kLower = ItuCrc16PowerOfX(kPlaces);
    constexpr std::uint64_t kUpper = ItuCrc16PowerOfX(kPlaces + kHalf);
    return _mm_set_epi64x(static_cast<long long>(kLower), static_cast<long long>(kUpper));
}

/// The unreflected CRC-16 of ITU-T V.41 of `bytes` that goes on from `crc`, by the processor's carry-less
/// multiplication. The bytes are taken as 16-byte polynomials, their first bit the highest, in four lanes of every
/// fourth one: each lane is moved on by 512 places past the next, its upper and lower 64 bits multiplied by x^576 and
/// x^512 modulo the polynomial, which leaves a polynomial of 79 bits that is the same modulo it, and the next one is
/// added. The lanes are then folded into one by 128 places each, and that one and the bytes behind it taken by the
/// tables. A UDF tag's CRC covers up to 4 KiB, which the tables take at about two cycles a byte, and this at a tenth
/// of that.
__attribute__((target("pclmul,ssse3"))) inline std::uint16_t UpdateItuCrc16ByInstruction(std::uint16_t crc,
                                                                                         vyr::ByteRange bytes) noexcept
{
    constexpr std::size_t kBlock = 16;
    constexpr std::size_t kLanes = 4;
    constexpr std::size_t kStride = kLanes * kBlock;
    constexpr unsigned kCrcShift = 48;
    if (bytes.size() < kStride)
        return UpdateCrc<std::uint16_t, kItuCrc16Polynomial, false>(crc, bytes);
    const __m128i byStride = ItuCrc16Factors<kStride * CHAR_BIT>();
    const __m128i byBlock = ItuCrc16Factors<kBlock * CHAR_BIT>();
    // NOLINTNEXTLINE(*-avoid-c-arrays): std::array drops the vector type's attributes.
    __m128i lanes[kLanes];
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        lanes[lane] = LoadHighFirst(bytes.data() + lane * kBlock);
    // The CRC so far is added to the first 16 bits, as the tables add it.
    const std::uint64_t sofar = std::uint64_t{crc} << kCrcShift;
    lanes[0] = _mm_xor_si128(lanes[0], _mm_set_epi64x(static_cast<long long>(sofar), 0));
    std::size_t at = kStride;
    for (; bytes.size() - at >= kStride; at += kStride)
    {
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            lanes[lane] =
                _mm_xor_si128(FoldOn(lanes[lane], byStride), LoadHighFirst(bytes.data() + at + lane * kBlock));
    }
    __m128i folded = lanes[0];
    for (std::size_t lane = 1; lane < kLanes; ++lane)
        folded = _mm_xor_si128(FoldOn(folded, byBlock), lanes[lane]);
    for (; bytes.size() - at >= kBlock; at += kBlock)
        folded = _mm_xor_si128(FoldOn(folded, byBlock), LoadHighFirst(bytes.data() + at));
    // Its bytes in the order of the file's, the highest first.
    std::array<std::uint8_t, kBlock> stored{};
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stored.data()), folded);
    std::array<std::uint8_t, kBlock> last{};
    std::reverse_copy(stored.begin(), stored.end(), last.begin());
    const auto folds = UpdateCrc<std::uint16_t, kItuCrc16Polynomial, false>(0, last);
    return UpdateCrc<std::uint16_t, kItuCrc16Polynomial, false>(folds, bytes.subspan(at));
}
#endif

/// The CRC-16 of ITU-T V.41 (from zero, unreflected), which UDF's descriptor tags (ECMA-167 1/7.2.6) and BinHex's
/// header state.
constexpr std::uint16_t ItuCrc16(vyr::ByteRange bytes) noexcept
{
#if defined(__x86_64__)
    if (!std::is_constant_evaluated() && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3"))
        return UpdateItuCrc16ByInstruction(0, bytes);
#endif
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
