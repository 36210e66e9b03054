/*
 * Tests the conversion of random bytes into uniform numbers, and the shuffle built on such draws.
 * ScriptedEngine replays chosen bytes and counts them, which makes rejection visible and every
 * result predictable.
 */
#include <crypto_internal/util/uniform_distribution.h>

#include <gmock/gmock.h>

#include <set>

namespace crypto::util {
namespace {

/// Hands out its script over and over.
template <uint8_t Min = 0, uint8_t Max = 255>
struct ScriptedEngine
{
    static constexpr uint8_t min() { return Min; }
    static constexpr uint8_t max() { return Max; }
    // Starts again at the front when the script ends, so the script must not be empty.
    uint8_t operator()() { return script[drawn++ % script.size()]; }

    std::vector<uint8_t> script;
    size_t drawn = 0;
};

TEST(UniformDistribution, EveryResultComesFromEquallyManyBytes)
{
    for (uint32_t max = 1; max <= 255; ++max)
    {
        std::vector<uint32_t> sources(max + 1);
        for (int byte = 0; byte <= 255; ++byte)
        {
            // If the byte under test is rejected, the 0 behind it ends the search with a second
            // draw.
            ScriptedEngine<> engine{{static_cast<uint8_t>(byte), 0}};
            const uint32_t value = GenerateUniformUpTo(engine, max);
            sources.at(value) += engine.drawn == 1;
        }
        // For max = 9 each of the ten results must come from 25 bytes, and the remaining 6 bytes
        // are rejected.
        EXPECT_THAT(sources, testing::Each(256 / (max + 1))) << max;
    }
}

TEST(UniformDistribution, JoinsOutputsWithTheFirstOneHighest)
{
    ScriptedEngine<> bytes{{1, 2, 3, 4}};
    EXPECT_EQ(GenerateUniformUpTo(bytes, UINT32_MAX), 0x01020304U);
    // The script has wrapped round to 1, 2, so the offset is 0x0102 = 258 and the result 1258.
    EXPECT_EQ(UniformDistribution(1000, 1999)(bytes), 1000U + 0x0102);

    // A die gives two bits; its 5 and 6 are rejected.
    ScriptedEngine<1, 6> die{{5, 4, 6, 2}};
    // 4 and 2 count from the minimum 1, giving 3 and 1, or 11 and 01 in binary.
    EXPECT_EQ(GenerateUniformUpTo(die, 15), 0b1101U);
}

TEST(UniformDistribution, RefusesEmptyIntervalsAndGivesUpOnAStuckEngine)
{
    ScriptedEngine<> stuck{{255}};
    EXPECT_THROW(UniformDistribution(7, 7), vyr::InvalidArgumentException);
    EXPECT_THROW(GenerateUniformUpTo(stuck, 0), vyr::InvalidArgumentException);
    EXPECT_THROW(GenerateUniformUpTo(stuck, 9), vyr::RuntimeError);
    // 255 lies above the bound and is drawn again, not folded into the range.
    EXPECT_THROW(GenerateBoundedValue(stuck, 127), vyr::RuntimeError);
}

TEST(Shuffle, ReachesEveryOrderExactlyOnce)
{
    std::set<std::string> orders;
    for (uint8_t draws = 0; draws < 6; ++draws)
    {
        // Three first draws times two second draws make 6 scripts, as many as "abc" has orders, so
        // six different results mean that none repeats.
        ScriptedEngine<> engine{{static_cast<uint8_t>(draws / 2), static_cast<uint8_t>(draws % 2)}};
        std::string text = "abc";
        Shuffle(text.begin(), text.end(), engine);
        orders.insert(text);
    }
    EXPECT_EQ(orders.size(), 6U);
}

} // namespace
} // namespace crypto::util
