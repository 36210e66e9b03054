/*
 * Decodes hex digits into bytes, two digits to a byte, and throws std::invalid_argument for input
 * it cannot decode. HexTextToBytes drops separators first and leaves the rest to HexStringToBytes.
 */
#include <vyr/text/hex.h>

#include <vyr/format.h>
#include <vyr/text/ascii.h>

#include <stdexcept>

namespace vyr::text {
namespace {

constexpr string_view kDigits = "0123456789abcdef";
constexpr string_view kSeparators = ",:; \f\n\r\t\v";

std::size_t DigitValue(char digit, InvalidDigitName naming)
{
    // Lowering the digit first lets one table serve both cases. The position found is the digit's
    // value.
    const std::size_t value = kDigits.find(to_lower_ascii(digit));
    // In this mode the message holds the character's signed number, so byte 0xE9 is reported as
    // -23.
    if (value == string_view::npos && naming == InvalidDigitName::SignedCode)
        throw std::invalid_argument(
            Format("Invalid input char: ", static_cast<int>(static_cast<signed char>(digit))).c_str());
    if (value == string_view::npos)
        throw std::invalid_argument(Format("Invalid input char: ", string_view(&digit, 1)).c_str());
    return value;
}

} // namespace

Bytes HexStringToBytes(string_view digits, InvalidDigitName naming)
{
    if (digits.size() % 2 != 0)
        throw std::invalid_argument(Format("odd string size: ", digits.size()).c_str());

    Bytes bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t i = 0; i < digits.size(); i += 2)
    {
        // The high digit is decoded in its own statement, so when both digits of a pair are bad
        // the first one is reported. For "1f" the byte is 1 * 16 + 15 = 31.
        const std::size_t high = DigitValue(digits[i], naming);
        bytes.push_back(static_cast<std::uint8_t>(high * kDigits.size() + DigitValue(digits[i + 1], naming)));
    }
    return bytes;
}

Bytes HexTextToBytes(string_view text, InvalidDigitName naming)
{
    string_t digits;
    for (const char character : text)
    {
        // Separators may stand anywhere, even inside a pair, because the digits are paired up only
        // after this loop.
        if (kSeparators.find(character) == string_view::npos)
            digits += character;
    }
    return HexStringToBytes(digits, naming);
}

} // namespace vyr::text
