/*
 * Implements a string that keeps short text inside the object and longer text in a heap block.
 * Assigning, inserting, replacing and appending text all go through `Splice`, which either edits
 * in place or builds a larger block. `capacity_` leaves out the terminator, so a heap block holds
 * one unit more. A new block is handed over by `Adopt`, which gives the old one to the `Buffer` to
 * release, while moves hand storage over through `TakeStorage`.
 */
#include <vyr/string.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace vyr {

namespace {

constexpr char kFillConstructor[] = "vyr::basic_string_t fill constructor";
constexpr char kReserveExtra[] = "vyr::basic_string_t::reserve_extra()";
constexpr char kResizeExtraAt[] = "vyr::basic_string_t::resize_extra_at";
constexpr char kInsert[] = "vyr::basic_string_t::insert";

} // namespace

template <class Char>
basic_string_t<Char>::basic_string_t(const Char* text, const allocator_type& allocator) : allocator_(allocator)
{
    append(text);
}

template <class Char>
basic_string_t<Char>::basic_string_t(const Char* text, size_t count, const allocator_type& allocator)
    : allocator_(allocator)
{
    Construct(count, "vyr::basic_string_t constructor");
    traits_type::copy(data_, text, count);
}

template <class Char>
basic_string_t<Char>::basic_string_t(size_t count, Char unit, const allocator_type& allocator)
    : basic_string_t(count, no_init, allocator)
{
    traits_type::assign(data_, count, unit);
}

template <class Char>
basic_string_t<Char>::basic_string_t(size_t count, no_init_t, const allocator_type& allocator) : allocator_(allocator)
{
    Construct(count, kFillConstructor);
}

template <class Char>
basic_string_t<Char>::basic_string_t(const basic_string_t& other) : allocator_(other.allocator_)
{
    append(other.view());
}

template <class Char>
basic_string_t<Char>::basic_string_t(basic_string_t&& other) noexcept : allocator_(other.allocator_)
{
    TakeStorage(other);
}

template <class Char>
basic_string_t<Char>::~basic_string_t()
{
    // The extra unit is the terminator's; the block must be returned with the size it was
    // allocated with.
    if (!IsInline())
        allocator_.deallocate(data_, capacity() + 1);
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::operator=(const basic_string_t& other)
{
    // With unequal allocators a temporary copy is made and moved in, so this string also takes
    // over the other's allocator. With equal ones the present block is reused if it is large
    // enough.
    if (allocator_ != other.allocator_)
        *this = basic_string_t(other);
    else if (this != &other)
        assign(other.view());
    return *this;
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::operator=(basic_string_t&& other) noexcept
{
    if (this != &other)
    {
        // `old` takes the present block and frees it with the present allocator at the end of this
        // scope. It also leaves this string inline, as `TakeStorage` requires.
        const basic_string_t old(std::move(*this));
        allocator_ = other.allocator_;
        TakeStorage(other);
    }
    return *this;
}

template <class Char>
void basic_string_t<Char>::swap(basic_string_t& other) noexcept
{
    std::swap(*this, other);
}

template <class Char>
void basic_string_t<Char>::reserve(size_t count)
{
    if (count <= capacity())
        return;
    // `count` exceeds the capacity and thus the size, so the subtraction cannot wrap. The new
    // capacity is at least doubled where the maximum allows: with 100 units, reserving 101 gives
    // 200.
    Buffer buffer(allocator_, GrownCapacity(count - size(), kReserveExtra) + 1);
    // One unit more than the size, to bring the terminator along.
    traits_type::copy(buffer.get(), data_, size() + 1);
    Adopt(buffer);
}

template <class Char>
void basic_string_t<Char>::resize(size_t count, Char unit)
{
    // Shrinking only sets the size; the block and its capacity stay.
    if (count > size())
        append(count - size(), unit);
    else
        SetSize(count);
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::assign(const Char* text, size_t count)
{
    Splice(0, size(), {text, count}, kResizeExtraAt);
    return *this;
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::append(const Char* text, size_t count)
{
    Splice(size(), 0, {text, count}, kReserveExtra);
    return *this;
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::append(view_type text, size_t position, size_t count)
{
    // A position equal to the size is allowed and appends nothing.
    if (position > text.size())
        detail::ThrowOutOfRange("vyr::basic_string_t::append()");
    return append(text.substr(position, count));
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::append(size_t count, Char unit)
{
    // Checked before the sum below, which could otherwise wrap to a small number and let `reserve`
    // return without making room.
    if (count > max_size() - size())
        detail::ThrowLengthError(kReserveExtra);
    reserve(size() + count);
    traits_type::assign(end(), count, unit);
    SetSize(size() + count);
    return *this;
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::insert(size_t position, const Char* text, size_t count)
{
    if (position > size())
        detail::ThrowOutOfRange(kInsert);
    Splice(position, 0, {text, count}, kInsert);
    return *this;
}

template <class Char>
basic_string_t<Char>& basic_string_t<Char>::replace(size_t position, size_t count, view_type text)
{
    if (position > size())
        detail::ThrowOutOfRange("vyr::basic_string_t::replace");
    // A count that reaches past the end is cut to what is there, so npos replaces everything from
    // `position` on.
    Splice(position, std::min(count, size() - position), text, kResizeExtraAt);
    return *this;
}

template <class Char>
int basic_string_t<Char>::compare(view_type other) const noexcept
{
    // The traits may return a number of any size; callers get exactly -1, 0 or 1.
    return std::clamp(view().compare(other), -1, 1);
}

/// Gives a new string exactly `count` units, not yet written.
template <class Char>
void basic_string_t<Char>::Construct(size_t count, const char* operation)
{
    if (count > max_size())
        detail::ThrowLengthError(operation);
    // Text that fits stays inline and needs no allocation.
    if (count > kInlineCapacity)
    {
        Buffer buffer(allocator_, count + 1);
        Adopt(buffer);
    }
    SetSize(count);
}

template <class Char>
size_t basic_string_t<Char>::GrownCapacity(size_t extra, const char* operation) const
{
    if (extra > max_size() - size())
        detail::ThrowLengthError(operation);
    // Doubling keeps repeated appends from copying the text each time. With size 20, capacity 30
    // and 5 more units, the result is 60 rather than 25.
    return std::min(std::max(size() + extra, 2 * capacity()), max_size());
}

/// Leaves the old heap block, if any, to `buffer`.
template <class Char>
void basic_string_t<Char>::Adopt(Buffer& buffer) noexcept
{
    // Read before `capacity_` changes, because the buffer needs the old block's size to release
    // it.
    const size_t oldUnits = capacity() + 1;
    capacity_ = static_cast<uint32_t>(buffer.capacity() - 1);
    data_ = buffer.exchange(IsInline() ? nullptr : data_, oldUnits);
}

/// This string must hold no heap block.
template <class Char>
void basic_string_t<Char>::TakeStorage(basic_string_t& other) noexcept
{
    // Inline units live inside the other object and must be copied, whereas a heap block only
    // changes its owner. Either way `other` ends as an empty inline string that can be used again.
    if (other.IsInline())
        traits_type::copy(inline_, other.inline_, kInlineCapacity + 1);
    else
        data_ = std::exchange(other.data_, other.inline_);
    capacity_ = std::exchange(other.capacity_, kInlineCapacity);
    size_ = other.size_;
    other.SetSize(0);
}

/// Puts `text` in the place of the `removed` units at `position`.
template <class Char>
void basic_string_t<Char>::Splice(size_t position, size_t removed, view_type text, const char* operation)
{
    // `kept` counts the units that survive and `tail` those of them behind the gap. Replacing 2
    // units at position 1 of "abcdef" by "XYZ" has `kept` 4 and `tail` 3, and gives "aXYZdef".
    const size_t kept = size() - removed;
    const size_t tail = kept - position;
    // `kept` is never above the capacity, so this cannot wrap. When the test holds, `text` is also
    // longer than `removed`, so the growth computed below is positive.
    if (text.size() > capacity() - kept)
    {
        // The old block lives until the copying is done, because `text` may lie in it.
        Buffer buffer(allocator_, GrownCapacity(text.size() - removed, operation) + 1);
        traits_type::copy(buffer.get(), data_, position);
        traits_type::copy(buffer.get() + position, text.data(), text.size());
        traits_type::copy(buffer.get() + position + text.size(), end() - tail, tail);
        Adopt(buffer);
    }
    else if (tail != 0 && std::less_equal<>()(begin(), text.data()) && std::less<>()(text.data(), end()))
    {
        // Moving the tail would shift the text that is to be copied.
        return Splice(position, removed, basic_string_t(text, allocator_), operation);
    }
    else
    {
        // The tail moves first, before the new text can overwrite it. Both steps use `move`
        // because the ranges may overlap, as when a string is assigned a part of itself.
        traits_type::move(data_ + position + text.size(), end() - tail, tail);
        traits_type::move(data_ + position, text.data(), text.size());
    }
    SetSize(kept + text.size());
}

// The members are defined only in this source, so other character types would not link without
// their own line here.
template class basic_string_t<char>;
template class basic_string_t<char16_t>;
template class basic_string_t<char32_t>;

} // namespace vyr
