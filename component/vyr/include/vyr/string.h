// The framework's string: std::basic_string's interface over the host's allocator, with a 16-byte inline buffer.
#pragma once

#include <vyr/allocator.h>
#include <vyr/hash.h>
#include <vyr/range.h>

#include <initializer_list>
#include <iosfwd>
#include <iterator>

namespace vyr {

template <class Char>
using char_traits = std::char_traits<Char>;

/// Asks for a string whose units the caller will write.
struct no_init_t
{};
inline constexpr no_init_t no_init;

namespace detail {

template <class Text, class Char>
concept TextOf = std::is_convertible_v<const Text&, std::basic_string_view<Char>> && !std::is_null_pointer_v<Text>;

} // namespace detail

/// Always terminated. A size beyond max_size() throws std::length_error, a position beyond size() std::out_of_range,
/// a refused allocation std::bad_alloc; each leaves the string as it was. Copies and assignments from another string
/// take its allocator. Every operation accepts a piece of the string itself as its argument.
template <class Char>
class basic_string_t
{
public:
    using value_type = Char;
    using traits_type = char_traits<Char>;
    using allocator_type = allocator_t<Char>;
    using view_type = std::basic_string_view<Char>;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = Char&;
    using const_reference = const Char&;
    using iterator = Char*;
    using const_iterator = const Char*;

    static constexpr size_t npos = view_type::npos;

    basic_string_t() noexcept {}
    explicit basic_string_t(const allocator_type& allocator) noexcept : allocator_(allocator) {}
    basic_string_t(const Char* text, const allocator_type& allocator = {});
    basic_string_t(const Char* text, size_t count, const allocator_type& allocator = {});
    basic_string_t(size_t count, Char unit, const allocator_type& allocator = {});
    basic_string_t(size_t count, no_init_t, const allocator_type& allocator = {});
    basic_string_t(std::initializer_list<Char> units) : basic_string_t(units.begin(), units.size()) {}

    /// From a view, a standard string or anything else that converts to a view.
    template <detail::TextOf<Char> Text, class = decltype(std::declval<const Text&>().size())>
    basic_string_t(const Text& text, const allocator_type& allocator = {})
        : basic_string_t(view_type(text).data(), text.size(), allocator)
    {}

    template <std::forward_iterator Iterator>
    basic_string_t(Iterator first, Iterator last, const allocator_type& allocator = {}) : basic_string_t(allocator)
    {
        assign(first, last);
    }

    basic_string_t(const basic_string_t& other);
    basic_string_t(basic_string_t&& other) noexcept;
    ~basic_string_t();

    basic_string_t& operator=(const basic_string_t& other);
    basic_string_t& operator=(basic_string_t&& other) noexcept;

    template <detail::TextOf<Char> Text>
    basic_string_t& operator=(const Text& text)
    {
        assign(view_type(text));
        return *this;
    }

    void swap(basic_string_t& other) noexcept;

    const allocator_type& get_allocator() const noexcept { return allocator_; }
    size_t size() const noexcept { return size_; }
    size_t length() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    static constexpr size_t max_size() noexcept { return UINT32_MAX / sizeof(Char) - 1; }

    view_type view() const noexcept { return {data_, size_}; }
    operator view_type() const noexcept { return view(); }
    const Char* c_str() const noexcept { return data_; }
    Char* data() noexcept { return data_; }
    const Char* data() const noexcept { return data_; }
    Char* begin() noexcept { return data_; }
    const Char* begin() const noexcept { return data_; }
    Char* end() noexcept { return data_ + size_; }
    const Char* end() const noexcept { return data_ + size_; }
    auto rbegin() noexcept { return std::reverse_iterator(end()); }
    auto rbegin() const noexcept { return std::reverse_iterator(end()); }
    auto rend() noexcept { return std::reverse_iterator(begin()); }
    auto rend() const noexcept { return std::reverse_iterator(begin()); }

    Char& operator[](size_t index) noexcept { return data_[index]; }
    const Char& operator[](size_t index) const noexcept { return data_[index]; }
    Char& front() noexcept { return data_[0]; }
    const Char& front() const noexcept { return data_[0]; }
    Char& back() noexcept { return data_[size_ - 1]; }
    const Char& back() const noexcept { return data_[size_ - 1]; }

    void reserve(size_t count);
    void resize(size_t count, Char unit = Char());
    void clear() noexcept { SetSize(0); }
    void pop_back() noexcept { SetSize(size_ - 1); }

    void push_back(Char unit)
    {
        if (size_ == capacity_)
            reserve(size() + 1);
        data_[size_] = unit;
        SetSize(size_ + 1);
    }

    basic_string_t& assign(const Char* text, size_t count);
    basic_string_t& assign(view_type text) { return assign(text.data(), text.size()); }

    template <std::forward_iterator Iterator>
    basic_string_t& assign(Iterator first, Iterator last)
    {
        const auto count = static_cast<size_t>(std::distance(first, last));
        reserve(count);
        for (Char* unit = data_; first != last; ++first)
            *unit++ = static_cast<Char>(*first);
        SetSize(count);
        return *this;
    }

    basic_string_t& append(const Char* text, size_t count);
    basic_string_t& append(view_type text) { return append(text.data(), text.size()); }
    basic_string_t& append(view_type text, size_t position, size_t count);
    basic_string_t& append(size_t count, Char unit);

    template <std::forward_iterator Iterator>
    basic_string_t& append(Iterator first, Iterator last)
    {
        if constexpr (std::is_convertible_v<Iterator, const Char*>)
            return append(first, static_cast<size_t>(last - first));
        else
            return append(basic_string_t(first, last, allocator_));
    }

    basic_string_t& operator+=(view_type text) { return append(text); }
    basic_string_t& operator+=(Char unit) { return append(1, unit); }

    basic_string_t& insert(size_t position, const Char* text, size_t count);
    basic_string_t& insert(size_t position, view_type text) { return insert(position, text.data(), text.size()); }
    basic_string_t& replace(size_t position, size_t count, view_type text);
    basic_string_t& erase(size_t position = 0, size_t count = npos) { return replace(position, count, {}); }
    Char* erase(const_iterator first, std::convertible_to<const Char*> auto last)
    {
        const auto position = static_cast<size_t>(first - data_);
        return erase(position, static_cast<size_t>(last - first)).data() + position;
    }

    basic_string_t substr(size_t position = 0, size_t count = npos) const
    {
        return basic_string_t(view().substr(position, count), allocator_);
    }

    // Each of these takes a unit or a text.
    size_t find(const auto& what, size_t from = 0) const noexcept { return view().find(what, from); }
    size_t rfind(const auto& what, size_t from = npos) const noexcept { return view().rfind(what, from); }
    size_t find_first_of(const auto& units, size_t from = 0) const noexcept
    {
        return view().find_first_of(units, from);
    }
    size_t find_last_of(const auto& units) const noexcept { return view().find_last_of(units); }
    size_t find_first_not_of(const auto& units) const noexcept { return view().find_first_not_of(units); }
    size_t find_last_not_of(const auto& units) const noexcept { return view().find_last_not_of(units); }
    bool starts_with(const auto& prefix) const noexcept { return view().starts_with(prefix); }
    bool ends_with(const auto& suffix) const noexcept { return view().ends_with(suffix); }

    /// -1, 0 or 1 by the first differing unit, taken as unsigned; a proper prefix orders first.
    int compare(view_type other) const noexcept;

    template <detail::TextOf<Char> Text>
    bool operator==(const Text& other) const noexcept
    {
        return view() == view_type(other);
    }

    template <detail::TextOf<Char> Text>
    std::strong_ordering operator<=>(const Text& other) const noexcept
    {
        return compare(other) <=> 0;
    }

private:
    static constexpr size_t kInlineBytes = 16;
    static constexpr uint32_t kInlineCapacity = kInlineBytes / sizeof(Char) - 1;

    using Buffer = detail::buffer_guard<Char, allocator_type>;

    bool IsInline() const noexcept { return data_ == inline_; }

    void SetSize(size_t size) noexcept
    {
        size_ = static_cast<uint32_t>(size);
        data_[size] = Char();
    }

    void Construct(size_t count, const char* operation);
    size_t GrownCapacity(size_t extra, const char* operation) const;
    void Adopt(Buffer& buffer) noexcept;
    void TakeStorage(basic_string_t& other) noexcept;
    void Splice(size_t position, size_t removed, view_type text, const char* operation);

    allocator_type allocator_;
    Char* data_ = inline_;
    uint32_t size_ = 0;
    uint32_t capacity_ = kInlineCapacity;
    Char inline_[kInlineCapacity + 1] = {};
};

extern template class basic_string_t<char>;
extern template class basic_string_t<char16_t>;
extern template class basic_string_t<char32_t>;

using string_t = basic_string_t<char>;
using u16string_t = basic_string_t<char16_t>;
using u32string_t = basic_string_t<char32_t>;

template <class Char, detail::TextOf<Char> Text>
basic_string_t<Char> operator+(basic_string_t<Char> left, const Text& right)
{
    left.append(right);
    return left;
}

template <class Char>
basic_string_t<Char> operator+(basic_string_t<Char> left, std::type_identity_t<Char> right)
{
    left.push_back(right);
    return left;
}

template <class Char>
basic_string_t<Char> operator+(const Char* left, basic_string_t<Char> right)
{
    right.insert(0, left);
    return right;
}

template <class Char>
std::basic_ostream<Char>& operator<<(std::basic_ostream<Char>& stream, const basic_string_t<Char>& text)
{
    return stream << text.view();
}

} // namespace vyr

/// Transparent: with std::equal_to<> a hash container is searched by a view without a copy.
template <class Char>
struct std::hash<vyr::basic_string_t<Char>>
{
    using is_transparent = void;

    size_t operator()(std::basic_string_view<Char> text) const noexcept
    {
        return vyr::MurmurHash2(vyr::AsBytes(text.data(), text.size() * sizeof(Char)));
    }
};
