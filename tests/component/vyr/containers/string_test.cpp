#include "counted_memory.h"

#include <vyr/string.h>
#include <vyr/text/ascii.h>

#include <random>
#include <string>

namespace vyr {
namespace {

using testing::ElementsAre;
using String = CountedMemory;

TEST_F(String, StaysInlineThenDoubles)
{
    string_t narrow(15, 'a', &memory);
    u16string_t wide(7, u'a', &memory);
    u32string_t widest(3, U'a', &memory);
    EXPECT_TRUE(memory.requests.empty());

    narrow += 'b';
    wide += u'b';
    widest += U'b';
    EXPECT_THAT(std::exchange(memory.requests, {}), ElementsAre(31, 2 * 15, 4 * 7));

    string_t exact(20, no_init, &memory);
    exact.push_back('a');
    exact.append(100, 'b');
    EXPECT_THAT(memory.requests, ElementsAre(21, 41, 122));
    EXPECT_EQ(exact.capacity(), 121U);
}

TEST_F(String, RefusesBadSizesAndPositionsUnchanged)
{
    constexpr size_t kWrapsIn32Bits = (size_t{1} << 32) + 1;
    string_t text("abc", &memory);
    EXPECT_THROW_TEXT(u16string_t(0x7FFFFFFF, u'a'), std::length_error, "vyr::basic_string_t fill constructor");
    EXPECT_THROW_TEXT(string_t("a", kWrapsIn32Bits), std::length_error, "vyr::basic_string_t constructor");
    EXPECT_THROW_TEXT(text.resize(kWrapsIn32Bits), std::length_error, "vyr::basic_string_t::reserve_extra()");
    EXPECT_THROW_TEXT(text.append(SIZE_MAX, 'a'), std::length_error, "vyr::basic_string_t::reserve_extra()");
    EXPECT_THROW_TEXT(text.assign("a", kWrapsIn32Bits), std::length_error, "vyr::basic_string_t::resize_extra_at");
    EXPECT_THROW_TEXT(text.insert(0, "a", kWrapsIn32Bits), std::length_error, "vyr::basic_string_t::insert");
    EXPECT_THROW_TEXT(text.insert(4, "a"), std::out_of_range, "vyr::basic_string_t::insert");
    EXPECT_THROW_TEXT(text.append("ab", 3, 1), std::out_of_range, "vyr::basic_string_t::append()");

    memory.refuse = true;
    EXPECT_THROW(text.append(100, 'a'), std::bad_alloc);
    EXPECT_STREQ(text.c_str(), "abc");
}

TEST_F(String, GrowthStopsAtTheLargestSize)
{
    // Only the ends of this block are ever touched.
    u16string_t text(0x40000000, no_init, &memory);
    memory.refuse = true;
    EXPECT_THROW(text.push_back(u'a'), std::bad_alloc);
    EXPECT_EQ(memory.requests.back(), 0xFFFFFFFEU);
}

TEST_F(String, BlocksTravelWithTheirAllocator)
{
    for (const size_t size : {3, 40})
    {
        const string_t hosted(size, 'h', &memory);
        string_t copy(30, 'c');
        copy = hosted;
        string_t moved(30, 'm');
        moved = std::move(copy);
        string_t swapped = "s";
        swapped.swap(moved);

        EXPECT_STREQ(swapped.c_str(), hosted.c_str());
        EXPECT_EQ(swapped.get_allocator().get(), &memory);
        EXPECT_STREQ(moved.c_str(), "s");
        EXPECT_STREQ(copy.c_str(), "");
        EXPECT_EQ(copy.capacity(), 15U);
    }
}

TEST_F(String, EditsWithItsOwnTextAgreeWithTheStandardString)
{
    std::minstd_rand random;
    for (int round = 0; round < 500; ++round)
    {
        string_t ours("0123456789", &memory);
        std::string model = "0123456789";
        for (int edit = 0; edit < 6; ++edit)
        {
            const auto position = [&] { return random() % (model.size() + 1); };
            const size_t from = position();
            const size_t at = position();
            const size_t count = position();
            const string_view own = ours.view().substr(from, position());
            const std::string piece(own);
            switch (random() % 4)
            {
            case 0:
                ours.append(own);
                model.append(piece);
                break;
            case 1:
                ours.insert(at, own);
                model.insert(at, piece);
                break;
            case 2:
                ours.replace(at, count, own);
                model.replace(at, count, piece);
                break;
            default:
                ours = own;
                model = piece;
            }
            ASSERT_EQ(ours.size(), model.size());
            ASSERT_STREQ(ours.c_str(), model.c_str());
        }
    }
}

TEST_F(String, OrdersByUnsignedUnitsWithPrefixesFirst)
{
    EXPECT_EQ(string_t("ab").compare("abcde"), -1);
    EXPECT_EQ(string_t("\x80").compare("\x7F"), 1);
    EXPECT_LT(u16string_t(u"\x7FFF"), u16string_t(u"\x8000"));
    EXPECT_NE(string_t("a\0b", 3), "a");
}

TEST(Ascii, OnlyLettersHaveACase)
{
    EXPECT_TRUE(text::iequals("AppxSignature.p7x", "APPXSIGNATURE.P7X"));
    EXPECT_FALSE(text::iequals("ab", "abc"));
    EXPECT_FALSE(text::iequals("@[", "`{"));
    EXPECT_FALSE(text::iequals(u"É", u"é"));
    EXPECT_TRUE(text::iends_with(u"a.MSI", u".msi"));
    EXPECT_FALSE(text::iends_with("si", ".msi"));
}

} // namespace
} // namespace vyr
