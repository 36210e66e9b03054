#include <vyr/format.h>

#include "text/field.h"

#include <vyr/text/encoding.h>

#include <charconv>
#include <ios>

namespace vyr {

namespace {

constexpr string_view kNullText = "(null)";
constexpr string_view kHexPrefix = "0x";
constexpr uint32_t kDefaultDecimalWidth = 12;
constexpr uint32_t kDefaultFixedDigits = 3;
/// Room for fixed notation with the three decimals that traces use up to a magnitude of about 1e122, and for
/// scientific notation up to a precision of about 120. A value that does not fit is written in its shortest form,
/// which takes at most 24 characters.
constexpr size_t kMaxDoubleLength = 127;

struct Manipulator
{
    std::ios_base& (*function)(std::ios_base&);
    uint32_t flag;
    uint32_t field;
};

constexpr Manipulator kManipulators[] = {
    {std::hex, TextStream::kHexadecimal, TextStream::kBaseField},
    {std::oct, TextStream::kOctal, TextStream::kBaseField},
    {std::dec, TextStream::kDecimal, TextStream::kBaseField},
    {std::showbase, TextStream::kShowBase, TextStream::kShowBase},
    {std::left, TextStream::kLeft, TextStream::kAdjustField},
    {std::right, TextStream::kRight, TextStream::kAdjustField},
    {std::internal, TextStream::kInternal, TextStream::kAdjustField},
    {std::fixed, TextStream::kFixed, TextStream::kFloatField},
    {std::scientific, TextStream::kScientific, TextStream::kFloatField},
};

template <class Char>
void StoreByteList(Char* next, ByteRange bytes, string_view prefix, string_view separator) noexcept
{
    for (const uint8_t& byte : bytes)
    {
        if (&byte != bytes.begin())
            next = std::copy(separator.begin(), separator.end(), next);
        next = std::copy(prefix.begin(), prefix.end(), next);
        *next++ = static_cast<Char>(text::NibbleToLowerHexDigit(byte / 16));
        *next++ = static_cast<Char>(text::NibbleToLowerHexDigit(byte % 16));
    }
}

} // namespace

TextStream& TextStream::Write(string_view text)
{
    text::detail::write_padded(*this, TakeFormat(), text);
    return *this;
}

TextStream& TextStream::WritePaddedWide(string_view prefix, u16string_view text)
{
    size_t size = text::detail::Utf16ToUtf8Size(text);
    text::detail::WriteField<char>(*this, TakeFormat(), prefix, text.size(), size,
                                   [&](char* next) { static_cast<void>(text::detail::Utf16ToUtf8(text, next, size)); });
    return *this;
}

size_t TextStream::PutChar(char character)
{
    if (char* next = Reserve(1))
        *next = character;
    return 1;
}

text::format_spec TextStream::TakeFormat() noexcept
{
    text::format_spec format(std::exchange(width_, 0), static_cast<uint8_t>(fill_));
    if ((flags_ & kBaseField) == kOctal)
        format.set_base(8);
    else if ((flags_ & kBaseField) == kHexadecimal)
        format.set_base(16);
    if ((flags_ & kAdjustField) == kLeft)
        format.set_alignment(text::alignment::left);
    else if ((flags_ & kAdjustField) == kInternal)
        format.set_alignment(text::alignment::internal);
    return format.set_show_base((flags_ & kShowBase) != 0);
}

char* StringStream::Reserve(size_t count)
{
    return static_cast<char*>(text::sink(text_).extend(count));
}

string_t text::BytesToHexString(ByteRange bytes)
{
    string_t digits(2 * bytes.size(), no_init);
    StoreByteList(digits.data(), bytes, {}, {});
    return digits;
}

void text::BytesToHexText(ByteRange bytes, char16_t* target) noexcept
{
    StoreByteList(target, bytes, {}, " ");
}

void text::WriteByteList(TextStream& stream, ByteRange bytes, string_view prefix, string_view separator)
{
    if (bytes.empty())
        return;
    if (char* next = stream.Reserve(bytes.size() * (separator.size() + prefix.size() + 2) - separator.size()))
        StoreByteList(next, bytes, prefix, separator);
}

void text::write_double(TextStream& stream, double value)
{
    // to_chars is printf without the host's locale.
    const bool scientific = (stream.flags() & TextStream::kFloatField) == TextStream::kScientific;
    char digits[kMaxDoubleLength];
    auto printed = std::to_chars(digits, std::end(digits), value,
                                 scientific ? std::chars_format::scientific : std::chars_format::fixed,
                                 static_cast<int>(stream.precision()));
    if (printed.ec != std::errc())
        printed = std::to_chars(digits, std::end(digits), value);
    detail::write_padded(stream, format_spec(stream.TakeFormat().width(), ' '), string_view(digits, printed.ptr));
}

TextStream& operator<<(TextStream& stream, const char* text)
{
    return stream.Write(text ? text : kNullText);
}

TextStream& operator<<(TextStream& stream, const char16_t* text)
{
    return text ? stream.WritePaddedWide({}, text) : stream.Write(kNullText);
}

TextStream& operator<<(TextStream& stream, string_view text)
{
    return stream.Write(text);
}

TextStream& operator<<(TextStream& stream, u16string_view text)
{
    return stream.WritePaddedWide({}, text);
}

TextStream& operator<<(TextStream& stream, const void* address)
{
    return stream << text::format_hex(reinterpret_cast<uintptr_t>(address));
}

TextStream& operator<<(TextStream& stream, text::detail::any_enum enumerator)
{
    text::write_integer(stream, stream.TakeFormat(), enumerator.value);
    return stream;
}

TextStream& operator<<(TextStream& stream, std::ios_base& (*manipulator)(std::ios_base&))
{
    for (const Manipulator& known : kManipulators)
    {
        if (known.function == manipulator)
            stream.setf(known.flag, known.field);
    }
    return stream;
}

TextStream& operator<<(TextStream& stream, text::width width)
{
    stream.width(width.value);
    return stream;
}

TextStream& operator<<(TextStream& stream, text::fill fill)
{
    stream.fill(static_cast<char>(fill.value));
    return stream;
}

TextStream& operator<<(TextStream& stream, text::width_fill field)
{
    return stream << text::width(field.width) << text::fill(field.fill);
}

TextStream& operator<<(TextStream& stream, text::setprecision precision)
{
    stream.precision(precision.value);
    return stream;
}

TextStream& operator<<(TextStream& stream, const text::format_hex& hex)
{
    text::write_integer(stream, stream.TakeFormat().set_base(16), hex.value, kHexPrefix);
    return stream;
}

TextStream& operator<<(TextStream& stream, const text::hex_value& hex)
{
    if (hex.prefix)
        stream << kHexPrefix;
    return stream << text::hex(hex.value, {hex.digits != 0 ? hex.digits : 2U * hex.value.bytes, '0'});
}

TextStream& operator<<(TextStream& stream, const text::dec_value& decimal)
{
    return stream << text::dec(decimal.value, {decimal.width != 0 ? decimal.width : kDefaultDecimalWidth, '0'});
}

TextStream& operator<<(TextStream& stream, const text::fixed_value& fixed)
{
    const uint32_t integerDigits = fixed.integerDigits != 0 ? fixed.integerDigits : kDefaultFixedDigits;
    const uint32_t fractionDigits = fixed.fractionDigits != 0 ? fixed.fractionDigits : kDefaultFixedDigits;
    const uint32_t flags = stream.flags();
    stream << std::fixed << text::width(integerDigits + 1 + fractionDigits) << text::setprecision(fractionDigits)
           << fixed.value;
    stream.flags(flags);
    return stream;
}

TextStream& operator<<(TextStream& stream, const text::hex_bytes& hex)
{
    text::WriteByteList(stream, hex.bytes, hex.prefix, hex.separator);
    return stream;
}

TextStream& operator<<(TextStream& stream, const text::blob& blob)
{
    return stream << "Size:" << blob.bytes.size() << ", Data [" << text::hex_bytes(blob.bytes, kHexPrefix, " ") << ']';
}

TextStream& operator<<(TextStream& stream, const text::named_number& named)
{
    return stream << named.name << '(' << text::dec(named.number) << ')';
}

} // namespace vyr
