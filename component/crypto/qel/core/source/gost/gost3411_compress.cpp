#include "gost3411_compress.h"

#include "gost3411_constants.h"

#include <array>
#include <climits>

#ifdef __x86_64__
#include <emmintrin.h>
#endif

namespace crypto::qel {
namespace {

using Block = QelGost3411Block;
constexpr std::size_t kWords = Block::kWords;

/// The transformations S, P and L at once: entry b of table j is what byte b of word j adds to a word of the result.
alignas(64) constexpr struct LpsTables
{
    constexpr LpsTables()
    {
        for (std::size_t word = 0; word < kWords; ++word)
        {
            for (std::size_t byte = 0; byte <= UINT8_MAX; ++byte)
            {
                for (std::size_t bit = 0; bit < CHAR_BIT; ++bit)
                {
                    if ((gost3411::kPi[byte] >> bit & 1) != 0)
                        entries[word][byte] ^=
                            gost3411::kMatrix[std::size(gost3411::kMatrix) - 1 - word * CHAR_BIT - bit];
                }
            }
        }
    }

    std::uint64_t entries[kWords][UINT8_MAX + 1] = {};
} kLpsTables;

constexpr auto kRoundConstants = [] {
    std::array<Block, std::size(gost3411::kIterationConstants)> constants{};
    for (std::size_t round = 0; round < constants.size(); ++round)
    {
        for (std::size_t word = 0; word < kWords; ++word)
            constants[round].words[word] = gost3411::kIterationConstants[round][kWords - 1 - word];
    }
    return constants;
}();

/// result = LPS(a ⊕ b), where the result may be one of the two.
[[gnu::always_inline]] inline void Xlps(Block& result, const Block& a, const Block& b)
{
    std::uint64_t sums[kWords] = {};
    for (std::size_t j = 0; j < kWords; ++j)
    {
        std::uint64_t word = a.words[j] ^ b.words[j];
        for (std::size_t i = 0; i < kWords; ++i, word >>= CHAR_BIT)
            sums[i] ^= kLpsTables.entries[j][word & UINT8_MAX];
    }
    for (std::size_t i = 0; i < kWords; ++i)
        result.words[i] = sums[i];
}

/// `key` and `state` hold the round values, which their owner wipes.
template <auto Round>
void Compress(Block& h, const Block& n, const Block& m, Block& key, Block& state)
{
    state = m;
    Round(key, h, n);
#pragma GCC unroll 1
    for (const Block& constant : kRoundConstants)
    {
        Round(state, key, state);
        Round(key, key, constant);
    }
    for (std::size_t i = 0; i < kWords; ++i)
        h.words[i] ^= state.words[i] ^ key.words[i] ^ m.words[i];
}

#ifdef __x86_64__

/// Half of the sums are kept in vector registers and half in general ones, so that both kinds of unit work. The empty
/// assembly statements only keep the compiler from regrouping the lookups, which makes it run out of registers.
[[gnu::always_inline]] inline void XlpsSse2(Block& result, const Block& a, const Block& b)
{
    constexpr std::size_t kPairs = kWords / 4;
    __m128i vectorSums[kPairs] = {};
    std::uint64_t sums[kPairs][2] = {};
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kWords; ++j)
    {
        std::uint64_t word = a.words[j] ^ b.words[j];
        const auto takePair = [&](auto use) {
            use(kLpsTables.entries[j][word & UINT8_MAX], kLpsTables.entries[j][word >> CHAR_BIT & UINT8_MAX]);
            word >>= 2 * CHAR_BIT;
            asm("" : "+r"(word));
        };
        for (__m128i& sum : vectorSums)
        {
            takePair([&](std::uint64_t low, std::uint64_t high) {
                sum = _mm_xor_si128(sum, _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low)));
                asm("" : "+x"(sum));
            });
        }
        for (auto& pair : sums)
        {
            takePair([&](std::uint64_t low, std::uint64_t high) {
                pair[0] ^= low;
                pair[1] ^= high;
                asm("" : "+r"(pair[0]), "+r"(pair[1]));
            });
        }
    }
    for (std::size_t i = 0; i < kPairs; ++i)
    {
        _mm_store_si128(reinterpret_cast<__m128i*>(result.words) + i, vectorSums[i]);
        result.words[kWords / 2 + 2 * i] = sums[i][0];
        result.words[kWords / 2 + 2 * i + 1] = sums[i][1];
    }
}

#endif

} // namespace

void QelGost3411CompressPortable(Block& h, const Block& n, const Block& m, Block& key, Block& round) noexcept
{
    Compress<Xlps>(h, n, m, key, round);
}

#ifdef __x86_64__

void QelGost3411CompressSse2(Block& h, const Block& n, const Block& m, Block& key, Block& round) noexcept
{
    Compress<XlpsSse2>(h, n, m, key, round);
    asm volatile(".irp number, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n"
                 "pxor %%xmm\\number, %%xmm\\number\n"
                 ".endr"
                 :
                 :
                 : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9", "xmm10", "xmm11",
                   "xmm12", "xmm13", "xmm14", "xmm15", "memory");
}

#endif

} // namespace crypto::qel
