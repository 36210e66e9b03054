#include <crypto/asn1/der/base64.h>

#include <array>
#include <climits>

namespace crypto::asn1::der {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kAlphabetSize = 64;
constexpr unsigned kBitsPerCharacter = 6;
constexpr std::size_t kCharactersPerGroup = 4;

constexpr auto kValues = [] {
    std::array<std::uint8_t, UINT8_MAX + 1> values{};
    values.fill(kAlphabetSize);
    for (std::uint8_t value = 0; value < kAlphabetSize; ++value)
        values[static_cast<std::uint8_t>(kAlphabet[value])] = value;
    return values;
}();

std::uint8_t ValueOf(char character)
{
    return kValues[static_cast<std::uint8_t>(character)];
}
} // namespace

std::size_t Base64Encode(char* text, const std::uint8_t* bytes, std::size_t count)
{
    std::size_t written = 0;
    unsigned pending = 0;
    unsigned pendingBits = 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        pending = pending << CHAR_BIT | bytes[i];
        for (pendingBits += CHAR_BIT; pendingBits >= kBitsPerCharacter; pendingBits -= kBitsPerCharacter)
            text[written++] = kAlphabet[(pending >> (pendingBits - kBitsPerCharacter)) % kAlphabetSize];
    }
    if (pendingBits != 0)
        text[written++] = kAlphabet[(pending << (kBitsPerCharacter - pendingBits)) % kAlphabetSize];
    while (written % kCharactersPerGroup != 0)
        text[written++] = '=';
    text[written++] = '\0';
    return written;
}

std::size_t Base64DecodedSize(const char* text)
{
    std::size_t count = 0;
    while (ValueOf(text[count]) < kAlphabetSize)
        ++count;
    return (count + 3) / 4 * 3 + 1;
}

std::size_t Base64Decode(std::uint8_t* bytes, const char* text)
{
    std::size_t written = 0;
    unsigned pending = 0;
    unsigned pendingBits = 0;
    for (; ValueOf(*text) < kAlphabetSize; ++text)
    {
        pending = pending << kBitsPerCharacter | ValueOf(*text);
        pendingBits += kBitsPerCharacter;
        if (pendingBits >= CHAR_BIT)
        {
            pendingBits -= CHAR_BIT;
            bytes[written++] = static_cast<std::uint8_t>(pending >> pendingBits);
        }
    }
    bytes[written] = 0;
    return written;
}

vyr::Bytes Base64Decode(const char* text)
{
    vyr::Bytes bytes(Base64DecodedSize(text));
    bytes.resize(Base64Decode(bytes.data(), text));
    return bytes;
}
} // namespace crypto::asn1::der
