/*
 * Decodes hex text with separators into bytes and checks the message for input that is refused.
 * Both helpers turn the exception into its text, so failures compare like results.
 */
#include <vyr/text/hex.h>

#include <vyr/format.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vyr::text {
namespace {

/// The decoded bytes as lower-case digits, or the message of the failure.
std::string Decode(string_view text)
try
{
    return Format(hex_bytes(HexTextToBytes(text))).c_str();
}
catch (const std::invalid_argument& error)
{
    return error.what();
}

TEST(Hex, SeparatorsAreDroppedAndAnythingElseIsRefused)
{
    // Separators go before the digits are counted, so nine characters with a space and a line
    // break still make three bytes. The count is checked before the digits: "da-39" fails for its
    // size of 5, while "da-3" gets as far as the "-".
    const std::pair<string_view, std::string> cases[] = {
        {"da:39:A3", "da39a3"},
        {"da 39\r\nA3", "da39a3"},
        {"d,a;3\t9\f\va3", "da39a3"},
        {"", ""},
        {" :;,\n", ""},
        {"da3", "odd string size: 3"},
        {"0g", "Invalid input char: g"},
        {"da-39", "odd string size: 5"},
        {"da-3", "Invalid input char: -"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Decode(text), expected) << text;
}

TEST(Hex, NamesABadDigitByItsCodeOnRequest)
{
    const auto decode = [](string_view text) -> std::string {
        try
        {
            HexTextToBytes(text, InvalidDigitName::SignedCode);
            return "";
        }
        catch (const std::invalid_argument& error)
        {
            return error.what();
        }
    };
    EXPECT_EQ(decode("0g"), "Invalid input char: 103");
    // The code is that of a signed char: 0xC3 is 195, and 195 - 256 = -61.
    EXPECT_EQ(decode("a\xC3"), "Invalid input char: -61");
    EXPECT_EQ(decode("da3"), "odd string size: 3");
}

} // namespace
} // namespace vyr::text
