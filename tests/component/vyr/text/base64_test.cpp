/*
 * Runs the base64 decoder both through its cursor, byte by byte under each option, and through the
 * one-call function. The local helper turns a decoding failure into its message, so one table can
 * hold results and errors alike.
 */
#include <vyr/text/base64.h>

#include <gmock/gmock.h>

namespace vyr::text {
namespace {

/// The decoded text, or the message of the failure.
std::string Decode(string_view input, bool allowMissingPadding, bool skipInvalid)
try
{
    detail::base64_decode_cursor cursor(input, allowMissingPadding, skipInvalid);
    const size_t estimate = cursor.size_estimate();
    std::string bytes;
    while (!cursor.at_end())
        bytes += static_cast<char>(cursor.next());
    // The estimate is an upper bound, so a buffer of that size holds the whole output.
    EXPECT_LE(bytes.size(), estimate);
    return bytes;
}
catch (const bad_base64_character_exception& error)
{
    return std::string(error.NarrowMessage());
}
catch (const std::out_of_range& error)
{
    return error.what();
}

TEST(Base64, DecodesTheVectorsOfRfc4648)
{
    // The order of the inputs matters: the one at index n must decode to the first n letters, as
    // "Zm8=" at index 2 gives "fo".
    size_t length = 0;
    for (const string_view input : {"", "Zg==", "Zm8=", "Zm9v", "Zm9vYg==", "Zm9vYmE=", "Zm9vYmFy"})
    {
        const string_view expected = string_view("foobar").substr(0, length++);
        EXPECT_EQ(Decode(input, false, false), expected);
        EXPECT_EQ(AsText(base64_decode(input)), expected);
    }
    EXPECT_EQ(base64_decode("+/+/"), (Bytes{0xFB, 0xFF, 0xBF}));
}

TEST(Base64, EachOptionRelaxesOnlyItsOwnRule)
{
    const std::string bad = "Invalid base64 character encountered";
    const std::string ended = "Base64 encoded sequence unexpectedly ended after byte ";
    // A lone "T" carries six bits and never makes a byte, while "TQ" holds the eight bits of "M"
    // once padding may be missing. Misplaced padding is not skipped as an invalid character is.
    // The literal ending in \x80 is split because the escape would otherwise take in the "F".
    const struct
    {
        string_view input;
        std::string strict;
        std::string withoutPadding;
        std::string skippingInvalid;
    } cases[] = {
        {"T", ended + "0", ended + "0", ended + "0"},
        {"TQ", ended + "1", "M", ended + "1"},
        {"TWE", ended + "2", "Ma", ended + "2"},
        {"TW\n-\x80"
         "Fu",
         bad, bad, "Man"},
        {" ", bad, bad, ""},
        {"=TWE", bad, "Ma", bad},
        {"TW=E", bad, "Ma", bad},
    };
    for (const auto& expected : cases)
    {
        SCOPED_TRACE(expected.input);
        EXPECT_EQ(Decode(expected.input, false, false), expected.strict);
        EXPECT_EQ(Decode(expected.input, true, false), expected.withoutPadding);
        EXPECT_EQ(Decode(expected.input, false, true), expected.skippingInvalid);
    }
    EXPECT_THAT(Decode("TQ==TWFu", false, false), testing::EndsWith("continues after padding characters!"));
    // Unlike the cursor, the one-call function reads on after padding.
    EXPECT_EQ(base64_decode("TQ==TWFu"), base64_decode("TQTWFu"));
}

} // namespace
} // namespace vyr::text
