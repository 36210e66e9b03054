/*
 * Converts whole strings between UTF-8 and UTF-16. `ToUtf16` and `ToUtf8` go straight to the
 * transcoding cursors, whereas the `Convert` functions and the narrow `Cast` first check the text
 * and refuse malformed input by result or exception. Conversions into strings run twice over the
 * text, once to count and once to store. The `detail` functions write to a raw buffer and keep
 * lone surrogates.
 */
#include <vyr/text/encoding.h>

#include <vyr/text/transcoding_cursor.h>

#include <new>
#include <typeinfo>

namespace vyr::text {

namespace {

template <class Cursor>
size_t CountUnits(Cursor cursor) noexcept
{
    // The cursor is a copy, so the caller's stays at the start for the storing pass.
    size_t count = 0;
    for (; !cursor.at_end(); cursor.next())
        ++count;
    return count;
}

template <class Cursor>
void StoreUnits(Cursor cursor, typename Cursor::value_type* target) noexcept
{
    while (!cursor.at_end())
        *target++ = cursor.next();
}

template <class Cursor>
auto Transcode(const Cursor& cursor)
{
    // The exact size is allocated once and left unwritten, as `StoreUnits` fills all of it.
    basic_string_t<typename Cursor::value_type> converted(CountUnits(cursor), no_init);
    StoreUnits(cursor, converted.data());
    return converted;
}

template <class Char>
bool IsWellFormed(std::basic_string_view<Char> text, size_t (*decode)(const Char*, const Char*, char32_t&)) noexcept
{
    while (!text.empty())
    {
        char32_t codePoint = 0;
        const size_t used = decode(text.data(), text.data() + text.size(), codePoint);
        // The UTF-8 decoder reports failure as 0; the UTF-16 one never does, and a lone surrogate
        // shows in the value instead.
        if (used == 0 || utf16::is_surrogate(codePoint))
            return false;
        text.remove_prefix(used);
    }
    return true;
}

template <class Cursor, class String>
result_t TranscodeAt(const Cursor& cursor, String& target, size_t offset) noexcept
{
    try
    {
        // Units before `offset` are kept and old ones beyond the result are cut off. The source
        // text must not lie in `target`, whose block may be replaced here.
        target.resize(CheckedAdd(offset, CountUnits(cursor)).value());
    }
    catch (const std::exception&)
    {
        return errOutOfMemory;
    }
    StoreUnits(cursor, target.data() + offset);
    return sOK;
}

void ThrowIfFailed(result_t result)
{
    // Lack of memory stays distinguishable from malformed text, which becomes `std::bad_cast`.
    if (result == errOutOfMemory)
        throw std::bad_alloc();
    if (result != sOK)
        throw std::bad_cast();
}

char32_t TakeAsItStands(u16string_view& text) noexcept
{
    char32_t codePoint = 0;
    text.remove_prefix(utf16::decode_code_point(text.data(), text.data() + text.size(), codePoint));
    return codePoint;
}

} // namespace

u16string_t ToUtf16(string_view text)
{
    return Transcode(utf8_to_utf16_cursor(text));
}

string_t ToUtf8(u16string_view text)
{
    return Transcode(utf16_to_utf8_cursor(text));
}

result_t ConvertUtf8ToUtf16(string_view text, u16string_t& target, size_t offset) noexcept
{
    // Checked before `target` is touched, so malformed text leaves it unchanged.
    if (!IsWellFormed(text, utf8::decode_code_point))
        return errInvalidArgument;
    return TranscodeAt(utf8_to_utf16_cursor(text), target, offset);
}

result_t ConvertUtf16ToUtf8(u16string_view text, string_t& target, size_t offset) noexcept
{
    if (!IsWellFormed(text, utf16::decode_code_point))
        return errInvalidArgument;
    return TranscodeAt(utf16_to_utf8_cursor(text), target, offset);
}

u16string_t Cast(string_view text)
{
    u16string_t converted;
    ThrowIfFailed(ConvertUtf8ToUtf16(text, converted));
    return converted;
}

u16string_t Cast(u16string_view text)
{
    return text;
}

string_t ConvertUtf16ToUtf8(u16string_view text)
{
    string_t converted;
    ThrowIfFailed(ConvertUtf16ToUtf8(text, converted));
    return converted;
}

size_t detail::Utf16ToUtf8Size(u16string_view text) noexcept
{
    size_t size = 0;
    // Must count as `Utf16ToUtf8` writes: no terminator, and three bytes for a lone surrogate.
    while (!text.empty())
        size += utf8::bytes_for_code_point(TakeAsItStands(text));
    return size;
}

result_t detail::Utf16ToUtf8(u16string_view text, char* target, size_t& room) noexcept
{
    // `room` brings in the buffer's size and takes out the number of bytes written, also on
    // failure.
    const size_t limit = room;
    room = 0;
    while (!text.empty())
    {
        const char32_t codePoint = TakeAsItStands(text);
        // Only whole characters are written: with room for 4 bytes and two characters of 3 bytes
        // each, the first is stored and `room` ends as 3.
        if (utf8::bytes_for_code_point(codePoint) > limit - room)
            return errOutOfMemory;
        room += utf8::encode_code_point(codePoint, target + room);
    }
    return sOK;
}

} // namespace vyr::text
