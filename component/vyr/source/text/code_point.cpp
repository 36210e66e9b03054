/*
 * Converts single code points to and from UTF-8 and UTF-16. The decode functions report how many
 * units they used, while the `TakeCodePoint` overloads advance the caller's pointer and put a
 * replacement character in place of malformed input. All decoding needs at least one unit to read,
 * as the first is fetched without a check. UTF-8 decoding and encoding share one table of sequence
 * forms.
 */
#include <vyr/text/code_point.h>

#include <bit>

namespace vyr::text {

namespace {

constexpr unsigned kSurrogateBits = 10;
constexpr char32_t kSurrogateMask = 0x3FF;

constexpr unsigned kContinuationBits = 6;
constexpr char32_t kContinuationMask = 0x3F;
constexpr char32_t kContinuationMark = 0x80;

/// The forms of one to four bytes (RFC 3629 §3).
struct Utf8Form
{
    char32_t leadMark;
    // A smaller value in this form is overlong and gets rejected.
    char32_t smallest;
};
constexpr Utf8Form kUtf8Forms[utf8::kMaxBytes] = {{0x00, 0}, {0xC0, 0x80}, {0xE0, 0x800}, {0xF0, 0x10000}};

/// Moves past a lead byte and the continuation bytes that belong to it; false when they are no valid character.
bool TakeUtf8Sequence(const char*& next, const char* end, char32_t& value) noexcept
{
    // The lead byte is consumed even when the sequence proves invalid, so a caller that loops
    // always makes progress.
    const auto lead = static_cast<uint8_t>(*next++);
    // The number of leading one bits is the length: 0xE2 is 11100010 and starts three bytes, while
    // ASCII has none.
    const auto length = static_cast<size_t>(std::countl_one(lead));
    value = lead;
    if (length == 0)
        return true;
    // A single leading one marks a continuation byte, which cannot start a character.
    if (length == 1 || length > utf8::kMaxBytes)
        return false;

    const Utf8Form& form = kUtf8Forms[length - 1];
    value &= ~form.leadMark;
    for (size_t i = 1; i < length; ++i)
    {
        // The offending byte is not consumed, so the next call can read it as a new lead.
        if (next == end || (static_cast<uint8_t>(*next) & ~kContinuationMask) != kContinuationMark)
            return false;
        // E2 82 AC starts with 2, becomes 0x82 and ends as 0x20AC.
        value = value << kContinuationBits | (static_cast<uint8_t>(*next++) & kContinuationMask);
    }
    return value >= form.smallest && value <= kMaxCodePoint && !utf16::is_surrogate(value);
}

} // namespace

size_t utf16::decode_code_point(const char16_t* next, const char16_t* end, char32_t& codePoint) noexcept
{
    codePoint = next[0];
    const bool isHigh = codePoint >= kFirstHighSurrogate && codePoint < kFirstLowSurrogate;
    // A surrogate without its partner is returned as it stands, with length 1; callers must test
    // for it.
    if (!isHigh || end - next < 2 || next[1] < kFirstLowSurrogate || next[1] > kLastSurrogate)
        return 1;
    // Each half gives ten bits: D83D DE00 yields 0xF600, and adding 0x10000 makes it 0x1F600.
    codePoint = kFirstPaired + ((codePoint & kSurrogateMask) << kSurrogateBits | (next[1] & kSurrogateMask));
    return 2;
}

size_t utf16::encode_code_point(char32_t codePoint, char16_t* units) noexcept
{
    const size_t count = units_for_code_point(codePoint);
    if (count == 1)
    {
        units[0] = static_cast<char16_t>(codePoint);
    }
    else if (count == 2)
    {
        units[0] = static_cast<char16_t>(kFirstHighSurrogate + ((codePoint - kFirstPaired) >> kSurrogateBits));
        // Subtracting `kFirstPaired` would not change the low ten bits, so it is left out here.
        units[1] = static_cast<char16_t>(kFirstLowSurrogate + (codePoint & kSurrogateMask));
    }
    return count;
}

size_t utf8::bytes_for_code_point(char32_t codePoint) noexcept
{
    // Zero means the value cannot be encoded. Surrogates are not refused and count as three bytes.
    if (codePoint > kMaxCodePoint)
        return 0;
    size_t count = 1;
    while (count < kMaxBytes && codePoint >= kUtf8Forms[count].smallest)
        ++count;
    return count;
}

size_t utf8::decode_code_point(const char* next, const char* end, char32_t& codePoint) noexcept
{
    const char* const start = next;
    return TakeUtf8Sequence(next, end, codePoint) ? static_cast<size_t>(next - start) : 0;
}

size_t utf8::encode_code_point(char32_t codePoint, char* bytes) noexcept
{
    const size_t count = bytes_for_code_point(codePoint);
    if (count == 0)
        return 0;
    // Filled from the back, six bits at a time; what remains in `codePoint` afterwards belongs to
    // the lead byte.
    for (size_t i = count - 1; i > 0; --i, codePoint >>= kContinuationBits)
        bytes[i] = static_cast<char>(kContinuationMark | (codePoint & kContinuationMask));
    bytes[0] = static_cast<char>(kUtf8Forms[count - 1].leadMark | codePoint);
    return count;
}

char32_t TakeCodePoint(const char*& next, const char* end) noexcept
{
    char32_t codePoint = 0;
    return TakeUtf8Sequence(next, end, codePoint) ? codePoint : kReplacementCharacter;
}

char32_t TakeCodePoint(const char16_t*& next, const char16_t* end) noexcept
{
    char32_t codePoint = 0;
    next += utf16::decode_code_point(next, end, codePoint);
    return utf16::is_surrogate(codePoint) ? kReplacementCharacter : codePoint;
}

} // namespace vyr::text
