/*
 * Checks the conversions between UTF-8 and UTF-16, taking iconv as the reference for well-formed
 * text and tables for malformed text. The replacing functions put U+FFFD where the input is
 * broken, while those that return a result code refuse it.
 */
#include <vyr/text/code_point.h>
#include <vyr/text/encoding.h>

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace vyr::text {
namespace {

template <class Char>
std::basic_string<Char> ConvertWithIconv(std::u32string source, const char* encoding)
{
    // Four bytes for each scalar are enough for either target encoding, so iconv cannot run out of
    // room.
    std::basic_string<Char> target(source.size() * sizeof(char32_t) / sizeof(Char), Char());
    auto* in = reinterpret_cast<char*>(source.data());
    auto* out = reinterpret_cast<char*>(target.data());
    size_t inLeft = source.size() * sizeof(char32_t);
    size_t outLeft = inLeft;
    // Naming the byte order keeps iconv from writing a byte order mark. The source is read
    // straight from memory, so the test needs a little-endian machine.
    const iconv_t converter = iconv_open(encoding, "UTF-32LE");
    EXPECT_EQ(iconv(converter, &in, &inLeft, &out, &outLeft), 0U);
    iconv_close(converter);
    target.resize(target.size() - outLeft / sizeof(Char));
    return target;
}

TEST(Encoding, EveryScalarConvertsAsIconvDoes)
{
    std::u32string scalars;
    for (char32_t value = 0; value <= kMaxCodePoint; ++value)
    {
        // Surrogates are no scalar values, and iconv would stop at the first one.
        if (!utf16::is_surrogate(value))
            scalars += value;
    }
    const std::string narrow = ConvertWithIconv<char>(scalars, "UTF-8");
    const std::u16string wide = ConvertWithIconv<char16_t>(scalars, "UTF-16LE");

    EXPECT_TRUE(ToUtf16(narrow) == wide);
    EXPECT_TRUE(Cast(narrow) == wide);
    EXPECT_TRUE(ToUtf8(wide) == narrow);
    EXPECT_TRUE(ConvertUtf16ToUtf8(wide) == narrow);
}

TEST(Encoding, MalformedUtf8IsReplacedOrRefused)
{
    // A truncated, overlong or out-of-range sequence becomes one U+FFFD as a whole, but a byte
    // that cannot continue it is decoded afresh: after E2, the pair C3 A9 still gives "é".
    const std::pair<string_view, u16string_view> cases[] = {
        {"\x80", u"\uFFFD"},
        {"\xF8z", u"\uFFFDz"},
        {"z\xC3", u"z\uFFFD"},
        {"\xC0\xAF", u"\uFFFD"},
        {"\xE0\x9F\xBF", u"\uFFFD"},
        {"\xF0\x8F\xBF\xBF", u"\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD"},
        // The comma must neither complete a euro sign nor vanish.
        {"\xE2\x82,", u"\uFFFD,"},
        {"\xE2\xC3\xA9", u"\uFFFDé"},
    };
    for (const auto& [input, replaced] : cases)
    {
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(ToUtf16(input), replaced);
        u16string_t target = u"kept";
        EXPECT_EQ(ConvertUtf8ToUtf16(input, target), errInvalidArgument);
        // A refused conversion leaves the earlier content in place.
        EXPECT_EQ(target, u"kept");
        EXPECT_THROW(Cast(input), std::bad_cast);
    }
}

TEST(Encoding, ALoneSurrogateSwallowsNothing)
{
    // In the last case D800 is replaced alone, so D83D still pairs with DE00 to give U+1F600.
    const std::pair<u16string_view, string_view> cases[] = {
        {u"\xD800", "\uFFFD"},
        {u"\xD800z", "\uFFFDz"},
        {u"\xDC00\xDC00", "\uFFFD\uFFFD"},
        {u"\xD800\xD83D\xDE00", "\uFFFD\U0001F600"},
    };
    for (const auto& [input, replaced] : cases)
    {
        EXPECT_EQ(ToUtf8(input), replaced);
        string_t target;
        EXPECT_EQ(ConvertUtf16ToUtf8(input, target), errInvalidArgument);
    }
}

TEST(Encoding, ConvertsBehindAnOffsetAndIntoLimitedRoom)
{
    u16string_t target = u"keep this";
    // The offset counts the units to keep: four leave "keep", and the rest gives way to the new
    // text.
    EXPECT_EQ(ConvertUtf8ToUtf16("é", target, 4), sOK);
    EXPECT_EQ(target, u"keepé");
    EXPECT_EQ(ConvertUtf8ToUtf16("é", target, SIZE_MAX), errOutOfMemory);

    char bytes[6] = {};
    size_t room = sizeof(bytes);
    // The room goes in as capacity and comes out as bytes written. "a" and the surrogate take 1 +
    // 3, and the euro sign needs three where two are left. At this level a lone surrogate is
    // encoded as it stands, not replaced.
    EXPECT_EQ(detail::Utf16ToUtf8(u"a\xD800€", bytes, room), errOutOfMemory);
    EXPECT_EQ(string_view(bytes, room), "a\xED\xA0\x80");
}

} // namespace
} // namespace vyr::text
