#include <vyr/datetime.h>
#include <vyr/hash.h>
#include <vyr/holders.h>
#include <vyr/range.h>
#include <vyr/result.h>
#include <vyr/string.h>
#include <vyr/vector.h>

#include <gtest/gtest.h>

#include <cstring>

namespace vyr {
namespace {

constexpr uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x85};

TEST(Range, CannotBeCutWiderThanItIs)
{
    ByteRange range = kBytes;
    EXPECT_TRUE(range.subspan(5).empty());
    EXPECT_EQ(range.subspan(1, 2), (Bytes{2, 3}));
    EXPECT_THROW(range.subspan(6), std::out_of_range);
    EXPECT_THROW(range.subspan(2, UINT64_MAX), std::out_of_range);
    EXPECT_THROW(range.subspan(uint64_t{1} << 32, 1), std::out_of_range);
    EXPECT_THROW(range.last(6), std::out_of_range);
    EXPECT_THROW(range.remove_suffix(6), std::out_of_range);
    EXPECT_THROW(range.take(6), std::out_of_range);
    EXPECT_EQ(range.size(), 5U);
    EXPECT_EQ(range_t<const char>("abc").size(), 3U);
}

TEST(Range, KeptAsItsTwoEndsItHoldsAndComparesTheSameElements)
{
    const iteration_range_t<const uint8_t> none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.size(), 0U);
    EXPECT_EQ(none, iteration_range_t<const uint8_t>(kBytes, 0));

    const Bytes bytes(ByteRange{kBytes});
    const iteration_range_t<const uint8_t> walked = bytes;
    EXPECT_EQ(walked.begin(), bytes.begin());
    EXPECT_EQ(walked.end(), bytes.end());
    EXPECT_EQ(walked, iteration_range_t<const uint8_t>(kBytes));
    const ByteRange sized = walked;
    EXPECT_EQ(sized.data(), bytes.data());
    EXPECT_EQ(sized.size(), 5U);

    // A common prefix is not enough: both must end together.
    EXPECT_NE(walked, iteration_range_t<const uint8_t>(kBytes, 4));
    EXPECT_LT(iteration_range_t<const uint8_t>(kBytes, 4), walked);

    const std::u16string_view text = u"h\u00e9llo";
    const iteration_range_t<const char16_t> units(text.data(), text.data() + text.size());
    EXPECT_EQ(units.size(), 5U);
    EXPECT_EQ(units.byte_size(), 10U);
    EXPECT_EQ(units, iteration_range_t<const char16_t>(u16string_t(text)));
}

TEST(Range, ReadsAndWritesIntegersOfBothOrders)
{
    ByteRange range = kBytes;
    EXPECT_EQ(LoadLe<uint32_t>(range, 1), 0x85040302U);
    EXPECT_EQ(TakeBe<uint16_t>(range), 0x0102);
    EXPECT_THROW(LoadBe<uint32_t>(range), std::out_of_range);

    Bytes written;
    AppendBe<uint32_t>(written, 0x01020304);
    AppendLe<uint16_t>(written, 0x0605);
    EXPECT_EQ(written, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_THROW(StoreLe<uint16_t>(written, 5, 0), std::out_of_range);
}

TEST(CheckedMath, NothingWraps)
{
    EXPECT_TRUE(RangeFits(4, 0, 4));
    EXPECT_FALSE(RangeFits(2, UINT64_MAX, 4));
    EXPECT_EQ(CheckedAdd(UINT64_MAX, 1), std::nullopt);
    EXPECT_EQ(CheckedMultiply(uint64_t{1} << 32, uint64_t{1} << 32), std::nullopt);
    EXPECT_EQ(DivideRoundingUp(UINT32_MAX, 2), 0x80000000U);
}

TEST(Keys, StringsHashAsTheFrameworkStoresThem)
{
    EXPECT_EQ(std::hash<string_t>()(""), 0xEDD39288U);
    EXPECT_EQ(std::hash<string_t>()("abc"), 0xC7BBDBB5U);
    EXPECT_EQ(std::hash<string_t>()("META-INF/MANIFEST.MF!"), 0x72334A86U);
}

TEST(Holders, SplitValuesCarryAndCompareByTheHighWordFirst)
{
    using detail::uint64_value;
    EXPECT_EQ(uint64_value::make(UINT32_MAX, 0) + 1, uint64_value::make(0, 1));
    EXPECT_EQ(uint64_value::make(UINT32_MAX, UINT32_MAX) + 2, uint64_value::make(1, 0));

    // A low word that decides before the high word, or a comparison in 32 bits, gets each of these wrong.
    const struct
    {
        uint64_value left;
        uint64_value right;
        int order;
    } cases[] = {
        {uint64_value::make(5, 1), uint64_value::make(0, 2), -1},
        {uint64_value::make(UINT32_MAX, 0), uint64_value::make(0, 1), -1},
        {uint64_value::make(0, 1), uint64_value::make(1, 0), 1},
        {uint64_value::make(7, 3), uint64_value::make(7, 3), 0},
        {uint64_value::make(7, 3), uint64_value::make(7, 4), -1},
        {uint64_value::make(0, UINT32_MAX), uint64_value::make(UINT32_MAX, 0x7FFFFFFF), 1},
    };
    for (const auto& [left, right, order] : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << left.get() << " against " << right.get());
        EXPECT_EQ(left < right, order < 0);
        EXPECT_EQ(left <= right, order <= 0);
        EXPECT_EQ(left > right, order > 0);
        EXPECT_EQ(left != right, order != 0);
    }

    // Low word first, as in a file time, so that a time reads as the 64-bit count that a host expects there.
    const datetime::TimeValue time(uint64_value::make(0x11223344, 0x55667788).get());
    uint64_t read = 0;
    std::memcpy(&read, &time, sizeof(read));
    EXPECT_EQ(read, 0x5566778811223344U);
}

TEST(Holders, AnOptionalWordIsUnsetUntilItHoldsAValueOtherThanZero)
{
    const types::optional_value<result_t> unset;
    EXPECT_FALSE(unset.has_value());
    EXPECT_FALSE(unset != sOK);

    const types::optional_value<result_t> failure{errNotFound};
    EXPECT_TRUE(failure.has_value());
    EXPECT_TRUE(failure != sOK);
    EXPECT_FALSE(failure != errNotFound);
}

TEST(Holders, AMovedOptionalIsEmptyAndADismissedGuardIdle)
{
    optional_storage<int> source = 5;
    optional_storage<int> target = std::move(source);
    EXPECT_EQ(target.value(), 5);
    target = std::move(source);
    EXPECT_FALSE(target.has_value());

    int runs = 0;
    {
        const scope_guard kept([&] { runs += 1; });
        scope_guard dismissed([&] { runs += 10; });
        dismissed.dismiss();
    }
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace vyr
