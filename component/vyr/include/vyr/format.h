// The text stream that trace lines and messages are written into, and how values look in it.
//
// A type is made printable once, for every kind of stream, by an operator in its own namespace:
//     vyr::TextStream& operator<<(vyr::TextStream& stream, const Verdict& verdict);
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>
#include <vyr/text/format_spec.h>

#include <iosfwd>
#include <utility>

namespace vyr {

/// UTF-8 text with a format state like a standard stream's. Every write consumes the width.
class TextStream
{
public:
    static constexpr uint32_t kSkipWhitespace = 0x0001;
    static constexpr uint32_t kShowBase = 0x0008;
    static constexpr uint32_t kLeft = 0x0040;
    static constexpr uint32_t kRight = 0x0080;
    static constexpr uint32_t kInternal = 0x0100;
    static constexpr uint32_t kDecimal = 0x0200;
    static constexpr uint32_t kOctal = 0x0400;
    static constexpr uint32_t kHexadecimal = 0x0800;
    static constexpr uint32_t kScientific = 0x1000;
    static constexpr uint32_t kFixed = 0x2000;
    static constexpr uint32_t kAdjustField = kLeft | kRight | kInternal;
    static constexpr uint32_t kBaseField = kDecimal | kOctal | kHexadecimal;
    static constexpr uint32_t kFloatField = kScientific | kFixed;

    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    /// Lengthens the text by `count` bytes and returns them for the caller to write; null drops the write.
    virtual char* Reserve(size_t count) = 0;

    /// Writes a text padded to the stream's width.
    TextStream& Write(string_view text);
    TextStream& WritePaddedWide(string_view prefix, u16string_view text);
    /// Appends one character whatever the width.
    size_t PutChar(char character);

    /// The stream's state as the format of one field. It consumes the width.
    text::format_spec TakeFormat() noexcept;

    uint32_t flags() const noexcept { return flags_; }
    uint32_t precision() const noexcept { return precision_; }
    uint32_t width() const noexcept { return width_; }
    char fill() const noexcept { return fill_; }
    void flags(uint32_t flags) noexcept { flags_ = flags; }
    void precision(uint32_t precision) noexcept { precision_ = precision; }
    void width(uint32_t width) noexcept { width_ = width; }
    void fill(char fill) noexcept { fill_ = fill; }
    void setf(uint32_t flags, uint32_t field) noexcept { flags_ = (flags_ & ~field) | flags; }

protected:
    TextStream() = default;
    ~TextStream() = default;

private:
    uint32_t flags_ = kDecimal | kSkipWhitespace;
    uint32_t precision_ = 6;
    uint32_t width_ = 0;
    char fill_ = ' ';
};

/// A stream that collects its text in a string.
class StringStream final : public TextStream
{
public:
    char* Reserve(size_t count) override;

    const string_t& str() const noexcept { return text_; }
    string_t Take() noexcept { return std::move(text_); }

private:
    string_t text_;
};

/// The items as a stream prints them: Format("size=", size, ", flags=", text::format_hex8(flags)).
template <class... Items>
string_t Format(const Items&... items)
{
    StringStream stream;
    (static_cast<void>(static_cast<TextStream&>(stream) << items), ...);
    return stream.Take();
}

namespace text {

using setw = width;

struct setprecision
{
    constexpr explicit setprecision(uint32_t digits) noexcept : value(digits) {}
    uint32_t value;
};

/// "0x" and the digits: 0x1f.
struct format_hex
{
    constexpr explicit format_hex(integer number) noexcept : value(number) {}
    integer value;
};

/// Zero-filled to `digits`; 0 means two digits for each byte of the value's type.
struct hex_value
{
    constexpr explicit hex_value(integer number, uint16_t digitCount = 0, bool withPrefix = true) noexcept
        : value(number), digits(digitCount), prefix(withPrefix)
    {}

    integer value;
    uint16_t digits;
    bool prefix;
};

using fixed_hex = hex_value;

/// "0x" and eight digits, the form of codes and flags: 0x0000001f.
struct format_hex8 : hex_value
{
    constexpr explicit format_hex8(integer number) noexcept : hex_value(number, 8) {}
};

/// Decimal, zero-filled to `width`; 0 means 12.
struct dec_value
{
    constexpr explicit dec_value(integer number, uint16_t fieldWidth = 0) noexcept : value(number), width(fieldWidth) {}

    integer value;
    uint16_t width;
};

/// Fixed notation; a count of 0 means 3.
struct fixed_value
{
    constexpr explicit fixed_value(double number, uint16_t before = 0, uint16_t after = 0) noexcept
        : value(number), integerDigits(before), fractionDigits(after)
    {}

    double value;
    uint16_t integerDigits;
    uint16_t fractionDigits;
};

/// Two digits for each byte, by default in one run, the form of digests and thumbprints: 0fa0.
struct hex_bytes
{
    constexpr explicit hex_bytes(ByteRange range, string_view bytePrefix = {}, string_view byteSeparator = {}) noexcept
        : bytes(range), prefix(bytePrefix), separator(byteSeparator)
    {}

    ByteRange bytes;
    string_view prefix;
    string_view separator;
};

/// Size:2, Data [0x01 0xab]
struct blob
{
    constexpr explicit blob(ByteRange range) noexcept : bytes(range) {}
    ByteRange bytes;
};

/// An enumerator or a code by name, then its number in decimal: Revoked(3).
struct named_number
{
    constexpr named_number(string_view text, integer value) noexcept : name(text), number(value) {}

    string_view name;
    integer number;
};

constexpr char NibbleToLowerHexDigit(unsigned nibble) noexcept
{
    return static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
}

/// Two lower-case digits for each byte.
string_t BytesToHexString(ByteRange bytes);
/// Writes "01 ab", three units for each byte less one, without a terminator.
void BytesToHexText(ByteRange bytes, char16_t* target) noexcept;
void WriteByteList(TextStream& stream, ByteRange bytes, string_view prefix = {}, string_view separator = {});
void write_double(TextStream& stream, double value);

namespace detail {

/// Reached only by a conversion, so that an enumeration's own printer is always the better match.
struct any_enum
{
    template <class Enum, class = std::enable_if_t<std::is_enum_v<Enum>>>
    constexpr any_enum(Enum enumerator) noexcept : value(enumerator)
    {}

    integer value;
};

} // namespace detail

} // namespace text

/// A bool prints as 1 or 0, a char as a character, a byte as a number.
template <class T, class = std::enable_if_t<std::is_arithmetic_v<T>>>
TextStream& operator<<(TextStream& stream, T value)
{
    if constexpr (std::is_floating_point_v<T>)
        text::write_double(stream, value);
    else if constexpr (std::is_same_v<T, char>)
        stream.Write({&value, 1});
    else
        text::write_integer(stream, stream.TakeFormat(), value);
    return stream;
}

/// A null text prints as "(null)".
TextStream& operator<<(TextStream& stream, const char* text);
TextStream& operator<<(TextStream& stream, const char16_t* text);
TextStream& operator<<(TextStream& stream, string_view text);
TextStream& operator<<(TextStream& stream, u16string_view text);
TextStream& operator<<(TextStream& stream, const void* address);
TextStream& operator<<(TextStream& stream, text::detail::any_enum enumerator);

/// std::hex, oct, dec, showbase, left, right, internal, fixed and scientific; others are ignored.
TextStream& operator<<(TextStream& stream, std::ios_base& (*manipulator)(std::ios_base&));
TextStream& operator<<(TextStream& stream, text::width width);
TextStream& operator<<(TextStream& stream, text::fill fill);
TextStream& operator<<(TextStream& stream, text::width_fill field);
TextStream& operator<<(TextStream& stream, text::setprecision precision);

TextStream& operator<<(TextStream& stream, const text::format_hex& hex);
TextStream& operator<<(TextStream& stream, const text::hex_value& hex);
TextStream& operator<<(TextStream& stream, const text::dec_value& decimal);
TextStream& operator<<(TextStream& stream, const text::fixed_value& fixed);
TextStream& operator<<(TextStream& stream, const text::hex_bytes& hex);
TextStream& operator<<(TextStream& stream, const text::blob& blob);
TextStream& operator<<(TextStream& stream, const text::named_number& named);

template <class T>
TextStream& operator<<(TextStream& stream, const text::formatted_value<T>& formatted)
{
    text::detail::write_value(stream, formatted.format, formatted.value);
    return stream;
}

/// Lets a temporary stream start a chain, and keeps its type.
template <std::derived_from<TextStream> Stream, class T>
Stream&& operator<<(Stream&& stream, const T& value)
{
    static_cast<TextStream&>(stream) << value;
    return std::forward<Stream>(stream);
}

} // namespace vyr
