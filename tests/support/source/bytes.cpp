/*
 * Converts between bytes and hexadecimal or plain text for tests.
 */
#include <support/bytes.h>

#include <stdexcept>

namespace test {

// Spaces are dropped before the digits are counted, so "30 03" gives the two bytes 0x30 and 0x03.
Bytes FromHex(std::string_view hex)
{
    std::string digits(hex);
    std::erase(digits, ' ');
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hexadecimal digits: " + digits);

    Bytes bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Writes lower case without spaces: 0xa3 is 163, whose digits are 163 / 16 = 10 and 163 % 16 = 3,
// so "a3".
std::string ToHex(std::span<const uint8_t> bytes)
{
    constexpr std::string_view kDigits = "0123456789abcdef";
    std::string hex;
    for (const uint8_t byte : bytes)
        hex += {kDigits[byte / 16], kDigits[byte % 16]};
    return hex;
}

Bytes ToBytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

} // namespace test
