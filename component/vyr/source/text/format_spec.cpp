/*
 * Writes text and integers as padded fields to a sink backed by a stream, a narrow string or a
 * wide string. The write functions shorten or convert their input, and Write picks the unit type
 * that the sink holds. WriteAs counts the units it can store, then detail::WriteField reserves the
 * whole field through sink::extend and fills it.
 */
#include <vyr/text/format_spec.h>

#include "field.h"

#include <vyr/format.h>

#include <climits>

namespace vyr::text {

namespace {

constexpr string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

template <class Char>
Char* Extend(basic_string_t<Char>& string, size_t count)
{
    return string.append(count, Char()).end() - count;
}

template <class Unit, class Char>
size_t WriteAs(sink target, const format_spec& format, std::basic_string_view<Char> text, string_view prefix)
{
    auto end = text.end();
    // Text in the sink's other unit type is not transcoded: it stops before the first unit above
    // ASCII. A negative char turns into a huge char32_t here, so it stops the text too.
    if constexpr (!std::is_same_v<Unit, Char>)
        end = std::find_if(text.begin(), end, [](Char unit) { return static_cast<char32_t>(unit) > kMaxAscii; });
    const auto units = static_cast<size_t>(end - text.begin());
    return detail::WriteField<Unit>(target, format, prefix, text.size(), units,
                                    [&](Unit* next) { std::copy(text.begin(), end, next); });
}

template <class View>
size_t Write(sink target, const format_spec& format, View text, string_view prefix)
{
    return target.is_wide() ? WriteAs<char16_t>(target, format, text, prefix)
                            : WriteAs<char>(target, format, text, prefix);
}

size_t LengthLimit(const format_spec& format)
{
    return format.precision() < 0 ? string_view::npos : static_cast<size_t>(format.precision());
}

string_view BasePrefix(uint32_t base)
{
    return base == 16 ? "0x" : base == 8 ? "0" : "";
}

} // namespace

void* sink::extend(size_t count) const
{
    if (stream_)
        return stream_->Reserve(count);
    if (narrow_)
        return Extend(*narrow_, count);
    return Extend(*wide_, count);
}

size_t detail::write_padded(sink target, const format_spec& format, string_view text, string_view prefix)
{
    return Write(target, format, text, prefix);
}

size_t write_integer(sink target, const format_spec& format, integer value, string_view prefix)
{
    // The upper bound is the 36 entries of kDigits, which keeps rest % base a valid index.
    const uint32_t base = std::clamp<uint32_t>(format.base(), 2, kDigits.size());
    uint64_t rest = value.bits;
    // A sign appears in base 10 alone, where it replaces the caller's prefix. In other bases the
    // stored bits are written as they are.
    if (value.negative && base == 10)
    {
        rest = value.magnitude();
        prefix = "-";
    }
    if (prefix.empty() && format.show_base())
        prefix = BasePrefix(base);

    // Base 2 needs the most room, one character per bit. Digits fill the array from its end: 255
    // in base 16 stores f, then f again.
    char digits[sizeof(rest) * CHAR_BIT];
    char* first = std::end(digits);
    // The body runs before the test so that zero still yields one digit.
    do
    {
        *--first = kDigits[rest % base];
        rest /= base;
    } while (rest != 0);
    return detail::write_padded(target, format, string_view(first, std::end(digits)), prefix);
}

size_t write_text(sink target, const format_spec& format, string_view text)
{
    return Write(target, format, text.substr(0, LengthLimit(format)), {});
}

size_t write_text(sink target, const format_spec& format, u16string_view text)
{
    return Write(target, format, text.substr(0, LengthLimit(format)), {});
}

size_t write_text(sink target, const format_spec& format, const char* text)
{
    size_t length = 0;
    // The limit is tested before the character is read, so text cut by the precision needs no
    // terminator. A null pointer counts as empty text.
    while (text && length < LengthLimit(format) && text[length] != '\0')
        ++length;
    return Write(target, format, string_view(text, length), {});
}

} // namespace vyr::text
