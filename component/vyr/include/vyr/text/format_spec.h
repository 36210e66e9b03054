// Writing one integer or text into a stream or a string under an explicit format.
#pragma once

#include <vyr/string.h>

namespace vyr {

class TextStream;

namespace text {

/// What is written as a number: an integer or an enumeration, but not a character.
template <class T>
concept Number = std::is_enum_v<T> ||
    (std::is_integral_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>);

/// Any integer, with as much of its type as printing needs.
struct integer
{
    template <class T, class = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
    constexpr integer(T value) noexcept
        : bits(static_cast<uint64_t>(value) & (UINT64_MAX >> (64 - 8 * sizeof(T)))), bytes(sizeof(T)),
          negative(IsNegative(value))
    {}

    constexpr uint64_t magnitude() const noexcept { return negative ? -bits & (UINT64_MAX >> (64 - 8 * bytes)) : bits; }

    uint64_t bits; ///< The unsigned value of the same width.
    uint8_t bytes;
    bool negative;

private:
    template <class T>
    static constexpr bool IsNegative(T value) noexcept
    {
        if constexpr (std::is_enum_v<T>)
            return IsNegative(static_cast<std::underlying_type_t<T>>(value));
        else if constexpr (std::is_signed_v<T>)
            return value < 0;
        else
            return false;
    }
};

/// Where the fill characters go.
enum class alignment
{
    left = -1,    ///< After the text.
    internal = 0, ///< Between the sign or base prefix and the digits.
    right = 1,    ///< Before everything.
};

struct width_fill
{
    constexpr width_fill(uint32_t fieldWidth, char32_t fillCharacter) noexcept : width(fieldWidth), fill(fillCharacter)
    {}

    uint32_t width;
    char32_t fill;
};

class format_spec
{
public:
    constexpr format_spec() noexcept = default;
    constexpr format_spec(uint32_t width, char32_t fill) noexcept : width_(width), fill_(fill) {}

    /// The least number of characters, a prefix included.
    constexpr uint32_t width() const noexcept { return width_; }
    /// 2 to 36; any other value counts as the nearer of the two.
    constexpr uint32_t base() const noexcept { return base_; }
    /// The most characters taken from a text; negative for no limit.
    constexpr int32_t precision() const noexcept { return precision_; }
    constexpr text::alignment alignment() const noexcept { return alignment_; }
    /// Left out when it is more than one unit of the sink.
    constexpr char32_t fill() const noexcept { return fill_; }
    constexpr bool show_base() const noexcept { return showBase_; }

    constexpr format_spec& set_width(uint32_t width) noexcept
    {
        width_ = width;
        return *this;
    }

    constexpr format_spec& set_base(uint32_t base) noexcept
    {
        base_ = base;
        return *this;
    }

    constexpr format_spec& set_precision(int32_t precision) noexcept
    {
        precision_ = precision;
        return *this;
    }

    constexpr format_spec& set_alignment(text::alignment alignment) noexcept
    {
        alignment_ = alignment;
        return *this;
    }

    constexpr format_spec& set_fill(char32_t fill) noexcept
    {
        fill_ = fill;
        return *this;
    }

    constexpr format_spec& set_show_base(bool showBase) noexcept
    {
        showBase_ = showBase;
        return *this;
    }

    constexpr format_spec& set_width_fill(uint32_t width, char32_t fill) noexcept
    {
        return set_width(width).set_fill(fill);
    }

private:
    uint32_t width_ = 0;
    uint32_t base_ = 10;
    int32_t precision_ = -1;
    text::alignment alignment_ = text::alignment::right;
    char32_t fill_ = ' ';
    bool showBase_ = false;
};

/// Refers to what receives the characters: a stream, an 8-bit string or a UTF-16 string.
class sink
{
public:
    sink(TextStream& stream) noexcept : stream_(&stream) {}
    sink(string_t& string) noexcept : narrow_(&string) {}
    sink(u16string_t& string) noexcept : wide_(&string) {}

    bool is_wide() const noexcept { return wide_ != nullptr; }
    /// Room for `count` more units of the sink's own width, or null when the write is to be dropped.
    void* extend(size_t count) const;

private:
    TextStream* stream_ = nullptr;
    string_t* narrow_ = nullptr;
    u16string_t* wide_ = nullptr;
};

// The writers return the number of units appended.

/// Lower-case digits. A negative value has a sign in base 10 and is written as its bits in any other. A `prefix`
/// takes the place of the base prefix.
size_t write_integer(sink target, const format_spec& format, integer value, string_view prefix = {});

/// Text of the other width than the sink's ends at its first character outside ASCII; convert it first to keep those.
size_t write_text(sink target, const format_spec& format, string_view text);
size_t write_text(sink target, const format_spec& format, u16string_view text);
/// A null pointer is an empty text; nothing is read beyond the precision.
size_t write_text(sink target, const format_spec& format, const char* text);

namespace detail {

size_t write_padded(sink target, const format_spec& format, string_view text, string_view prefix = {});

template <class T>
size_t write_value(sink target, const format_spec& format, const T& value)
{
    if constexpr (Number<T> || std::is_same_v<T, integer>)
        return write_integer(target, format, value);
    else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char16_t>)
        return write_text(target, format, std::basic_string_view<T>(&value, 1));
    else
        return write_text(target, format, value);
}

} // namespace detail

/// A value with its format. It holds a number and refers to a text.
template <class T>
struct formatted_value
{
    T value;
    format_spec format;
};

constexpr formatted_value<integer> format_value(integer value, const format_spec& format = {}) noexcept
{
    return {value, format};
}

template <class Text, class = std::enable_if_t<!std::is_convertible_v<Text, integer>>>
constexpr formatted_value<const Text&> format_value(const Text& text, const format_spec& format = {}) noexcept
{
    return {text, format};
}

constexpr formatted_value<integer> dec(integer value, uint32_t width = 0) noexcept
{
    return {value, format_spec().set_width(width)};
}

constexpr formatted_value<integer> dec(integer value, width_fill field) noexcept
{
    return {value, format_spec(field.width, field.fill)};
}

constexpr formatted_value<integer> hex(integer value, width_fill field = {0, ' '}) noexcept
{
    return {value, format_spec(field.width, field.fill).set_base(16)};
}

// Manipulators.

struct width
{
    constexpr explicit width(uint32_t count) noexcept : value(count) {}
    uint32_t value;
};

struct fill
{
    constexpr explicit fill(char32_t character) noexcept : value(character) {}
    char32_t value;
};

/// Appends numbers and texts to a sink, all under one format: format_stream(message) << u"count=" << count.
class format_stream
{
public:
    explicit format_stream(sink target, const format_spec& format = {}) noexcept : target_(target), format_(format) {}

    template <class T>
    format_stream& operator<<(const T& value)
    {
        if constexpr (std::is_same_v<T, width>)
            format_.set_width(value.value);
        else if constexpr (std::is_same_v<T, fill>)
            format_.set_fill(value.value);
        else if constexpr (std::is_same_v<T, width_fill>)
            format_.set_width_fill(value.width, value.fill);
        else
            detail::write_value(target_, format_, value);
        return *this;
    }

    template <class T>
    format_stream& operator<<(const formatted_value<T>& formatted)
    {
        detail::write_value(target_, formatted.format, formatted.value);
        return *this;
    }

private:
    sink target_;
    format_spec format_;
};

} // namespace text

} // namespace vyr
