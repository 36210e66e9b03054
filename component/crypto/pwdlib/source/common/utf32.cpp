#include "common/utf32.h"

#include <vyr/text/code_point.h>

#include <bit>

namespace crypto::pwdlib::impl {

std::optional<char32_t> TakeUtf8Symbol(vyr::ByteRange& text)
{
    // As long as a sequence of the first form of UTF-8 could be, which these symbols may still take.
    constexpr size_t kLongestSequence = 6;
    constexpr unsigned kContinuationBits = 6;
    // The number of leading one bits tells the kind of a byte; the bits after them are its payload.
    const auto mark = [](uint8_t byte) { return static_cast<size_t>(std::countl_one(byte)); };
    const auto payload = [&](uint8_t byte) { return static_cast<char32_t>(byte & (UINT8_MAX >> mark(byte))); };

    if (!text.data())
        return std::nullopt;
    const size_t length = mark(text.front());
    if (length == 0)
        return text.take_front();
    if (length == 1 || length > kLongestSequence || length > text.size())
        return std::nullopt;

    char32_t value = payload(text.take_front());
    for (const uint8_t byte : text.take(length - 1))
    {
        if (mark(byte) != 1)
            return std::nullopt;
        value = value << kContinuationBits | payload(byte);
    }
    return value;
}

bool Utf8ToUtf32(vyr::ByteRange text, CodePoints& out)
{
    out.reserve(out.size() + text.size());
    while (!text.empty())
    {
        const std::optional<char32_t> symbol = TakeUtf8Symbol(text);
        if (!symbol)
            return false;
        out.push_back(*symbol);
    }
    return true;
}

bool Utf32ToUtf8(vyr::range_t<const char32_t> codePoints, vyr::string_t& out)
{
    vyr::string_t text;
    text.reserve(vyr::text::utf8::kMaxBytes * codePoints.size());
    for (const char32_t codePoint : codePoints)
    {
        if (Utf8LengthOfCodePoint(codePoint) == 0)
            return false;
        char bytes[vyr::text::utf8::kMaxBytes];
        text.append(bytes, vyr::text::utf8::encode_code_point(codePoint, bytes));
    }
    out += text;
    return true;
}

uint8_t Utf8LengthOfCodePoint(char32_t codePoint) noexcept
{
    if (vyr::text::utf16::is_surrogate(codePoint))
        return 0;
    return static_cast<uint8_t>(vyr::text::utf8::bytes_for_code_point(codePoint));
}

} // namespace crypto::pwdlib::impl
