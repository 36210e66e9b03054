// A view of a run of elements that someone else owns, and integers of either byte order within a run of bytes.
#pragma once

#include <vyr/checked_math.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

namespace vyr {

using std::string_view;
using std::u16string_view;

namespace detail {

// Out of line, so that the checks cost their callers a compare and a cold call.
[[noreturn]] void ThrowOutOfRange(const char* operation);
[[noreturn]] void ThrowLengthError(const char* operation);
[[noreturn]] void ThrowBadAlloc();

template <class T>
concept LiteralUnit = std::is_same_v<T, const char> || std::is_same_v<T, const char16_t>;

template <class T>
concept ByteLike = std::is_same_v < std::remove_cv_t<T>,
char > || std::is_same_v<std::remove_cv_t<T>, uint8_t>;

template <class From, class To>
concept SameOrLessConst = std::is_same_v<From, To> || std::is_same_v<const From, To>;

template <class Container>
using ElementOf = std::remove_pointer_t<decltype(std::declval<Container&>().data())>;

template <class Container, class T>
concept ContainerOf = SameOrLessConst<ElementOf<Container>, T> && requires(Container& container)
{
    container.size();
};

} // namespace detail

/// How a range keeps its two words.
enum class RangeForm
{
    PointerAndSize, ///< The first element and the number of elements: what hashes, writers and parsers are handed.
    BeginAndEnd,    ///< The first element and one past the last: what a loop over a vector or a text walks.
};

template <class T, RangeForm Form = RangeForm::PointerAndSize>
class range_t;

/// Converts from any contiguous container and to std::span. Indexing is not checked; every operation that cuts a
/// range is, and throws std::out_of_range, so a size taken from input can never widen a view.
template <class T, RangeForm Form>
class range_t
{
    static_assert(Form == RangeForm::PointerAndSize);

public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = T*;

    constexpr range_t() noexcept = default;
    constexpr range_t(T* data, size_t size) noexcept : data_(data), size_(size) {}

    template <detail::SameOrLessConst<T> U>
    constexpr range_t(T* first, U* last) noexcept : data_(first), size_(static_cast<size_t>(last - first))
    {}

    /// A range over a character literal stops before its terminator.
    template <detail::SameOrLessConst<T> U, size_t N>
    constexpr range_t(U (&array)[N]) noexcept : data_(array), size_(detail::LiteralUnit<U> ? N - 1 : N)
    {}

    template <detail::ContainerOf<T> Container>
    constexpr range_t(Container&& container) noexcept : data_(container.data()), size_(container.size())
    {}

    constexpr T* data() const noexcept { return data_; }
    constexpr size_t size() const noexcept { return size_; }
    constexpr size_t byte_size() const noexcept { return size_ * sizeof(T); }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr T* begin() const noexcept { return data_; }
    constexpr T* end() const noexcept { return data_ + size_; }
    constexpr T* offset(size_t index) const noexcept { return data_ + index; }
    constexpr T& operator[](size_t index) const noexcept { return data_[index]; }
    constexpr T& front() const noexcept { return data_[0]; }
    constexpr T& back() const noexcept { return data_[size_ - 1]; }

    /// Whether `count` elements from `start` on lie inside this range.
    constexpr bool contains(uint64_t start, uint64_t count) const noexcept { return RangeFits(start, count, size_); }

    constexpr range_t subspan(uint64_t start, uint64_t count) const
    {
        if (!contains(start, count))
            detail::ThrowOutOfRange("vyr::range_t::subspan");
        return {data_ + start, count};
    }

    constexpr range_t subspan(uint64_t start) const { return subspan(start, size_ - start); }
    constexpr range_t first(uint64_t count) const { return subspan(0, count); }
    constexpr range_t last(uint64_t count) const { return subspan(size_ - count, count); }
    constexpr T& at(uint64_t index) const { return subspan(index, 1).front(); }
    constexpr void remove_prefix(uint64_t count) { *this = subspan(count); }
    constexpr void remove_suffix(uint64_t count) { *this = first(size_ - count); }

    /// Cuts the first `count` elements off this range and returns them.
    constexpr range_t take(uint64_t count)
    {
        const range_t taken = first(count);
        remove_prefix(count);
        return taken;
    }

    constexpr T& take_front() { return take(1).front(); }

    constexpr bool starts_with(range_t<const T> prefix) const noexcept
    {
        return prefix.size() <= size_ && prefix == range_t<const T>(data_, prefix.size());
    }

    constexpr bool ends_with(range_t<const T> suffix) const noexcept
    {
        return suffix.size() <= size_ && suffix == range_t<const T>(end() - suffix.size(), suffix.size());
    }

    /// Ranges compare by content.
    friend constexpr bool operator==(range_t left, range_t right)
    {
        if (left.size_ != right.size_)
            return false;
        if constexpr (detail::ByteLike<T>)
            return std::is_eq(left <=> right);
        for (size_t i = 0; i < left.size_; ++i)
        {
            if (!(left[i] == right[i]))
                return false;
        }
        return true;
    }

    /// The first differing element decides, characters as unsigned values; a proper prefix orders first.
    friend constexpr std::strong_ordering operator<=>(range_t left, range_t right)
    {
        const size_t common = left.size_ < right.size_ ? left.size_ : right.size_;
        const int order = CompareElements(left.data_, right.data_, common);
        return order != 0 ? order <=> 0 : left.size_ <=> right.size_;
    }

private:
    static constexpr int CompareElements(const T* left, const T* right, size_t count)
    {
        if constexpr (detail::ByteLike<T>)
        {
            if (!std::is_constant_evaluated())
                return count == 0 ? 0 : std::memcmp(left, right, count);
        }
        using Key = std::conditional_t<detail::ByteLike<T>, uint8_t, const T&>;
        for (size_t i = 0; i < count; ++i)
        {
            if (static_cast<Key>(left[i]) < static_cast<Key>(right[i]))
                return -1;
            if (static_cast<Key>(right[i]) < static_cast<Key>(left[i]))
                return 1;
        }
        return 0;
    }

    T* data_ = nullptr;
    size_t size_ = 0;
};

/// The same view kept as its two ends, for walking it; a range that is cut is converted to the other form first.
template <class T>
class range_t<T, RangeForm::BeginAndEnd>
{
public:
    using element_type = T;
    using value_type = std::remove_cv_t<T>;
    using size_type = size_t;
    using iterator = T*;
    using const_iterator = T*;

    constexpr range_t() noexcept = default;
    constexpr range_t(T* data, size_t size) noexcept : begin_(data), end_(data + size) {}

    template <detail::SameOrLessConst<T> U>
    constexpr range_t(T* first, U* last) noexcept : begin_(first), end_(last)
    {}

    /// A range over a character literal stops before its terminator.
    template <detail::SameOrLessConst<T> U, size_t N>
    constexpr range_t(U (&array)[N]) noexcept : begin_(array), end_(array + (detail::LiteralUnit<U> ? N - 1 : N))
    {}

    /// Takes {begin, end} of a vector, a string or a range of the other form.
    template <detail::ContainerOf<T> Container>
    constexpr range_t(Container&& container) noexcept
        : begin_(container.data()), end_(container.data() + container.size())
    {}

    constexpr T* begin() const noexcept { return begin_; }
    constexpr T* end() const noexcept { return end_; }
    constexpr T* data() const noexcept { return begin_; }
    constexpr bool empty() const noexcept { return begin_ == end_; }
    /// In elements, so UTF-16 text counts its units.
    constexpr size_t size() const noexcept { return static_cast<size_t>(end_ - begin_); }
    constexpr size_t byte_size() const noexcept { return size() * sizeof(T); }

    /// Ranges compare by content: equal only when they end together.
    friend constexpr bool operator==(range_t left, range_t right) { return range_t<T>(left) == range_t<T>(right); }

    friend constexpr std::strong_ordering operator<=>(range_t left, range_t right)
    {
        return range_t<T>(left) <=> range_t<T>(right);
    }

private:
    T* begin_ = nullptr;
    T* end_ = nullptr;
};

template <class T>
using iteration_range_t = range_t<T, RangeForm::BeginAndEnd>;

using ByteRange = range_t<const uint8_t>;
using MutableByteRange = range_t<uint8_t>;

template <class Container>
constexpr range_t<detail::ElementOf<Container>> make_range(Container&& container) noexcept
{
    return container;
}

template <class T, size_t N>
constexpr range_t<T> make_range(T (&array)[N]) noexcept
{
    return array;
}

template <class T>
constexpr range_t<T> make_range(T* data, size_t size) noexcept
{
    return {data, size};
}

inline ByteRange AsBytes(const void* data, size_t size) noexcept
{
    return {static_cast<const uint8_t*>(data), size};
}

inline ByteRange AsBytes(string_view text) noexcept
{
    return AsBytes(text.data(), text.size());
}

/// The units as they lie in memory, which is UTF-16LE.
inline ByteRange AsBytes(u16string_view text) noexcept
{
    return AsBytes(text.data(), text.size() * sizeof(char16_t));
}

inline string_view AsText(ByteRange bytes) noexcept
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <std::unsigned_integral T>
constexpr T ByteSwap(T value) noexcept
{
    return static_cast<T>(__builtin_bswap64(value) >> (64 - 8 * sizeof(T)));
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the loads and stores below assume a little-endian machine");

/// The little-endian integer at `offset`; std::out_of_range unless all of it lies inside `bytes`.
template <std::unsigned_integral T>
T LoadLe(ByteRange bytes, uint64_t offset = 0)
{
    T value = 0;
    std::memcpy(&value, bytes.subspan(offset, sizeof(T)).data(), sizeof(T));
    return value;
}

template <std::unsigned_integral T>
T LoadBe(ByteRange bytes, uint64_t offset = 0)
{
    return ByteSwap(LoadLe<T>(bytes, offset));
}

/// Reads a little-endian integer from the front of `bytes` and moves past it.
template <std::unsigned_integral T>
T TakeLe(ByteRange& bytes)
{
    return LoadLe<T>(bytes.take(sizeof(T)));
}

template <std::unsigned_integral T>
T TakeBe(ByteRange& bytes)
{
    return ByteSwap(TakeLe<T>(bytes));
}

/// The width is always spelled out, as in StoreLe<uint32_t>(header, kSizeOffset, size).
template <std::unsigned_integral T>
void StoreLe(MutableByteRange bytes, uint64_t offset, std::type_identity_t<T> value)
{
    std::memcpy(bytes.subspan(offset, sizeof(T)).data(), &value, sizeof(T));
}

template <std::unsigned_integral T>
void StoreBe(MutableByteRange bytes, uint64_t offset, std::type_identity_t<T> value)
{
    StoreLe<T>(bytes, offset, ByteSwap(value));
}

template <std::unsigned_integral T, class ByteContainer>
void AppendLe(ByteContainer& bytes, std::type_identity_t<T> value)
{
    bytes.resize(bytes.size() + sizeof(T));
    StoreLe<T>(bytes, bytes.size() - sizeof(T), value);
}

template <std::unsigned_integral T, class ByteContainer>
void AppendBe(ByteContainer& bytes, std::type_identity_t<T> value)
{
    AppendLe<T>(bytes, ByteSwap(value));
}

} // namespace vyr

template <class T, vyr::RangeForm Form>
inline constexpr bool std::ranges::enable_borrowed_range<vyr::range_t<T, Form>> = true;
