// The framework's growable array: std::vector's interface over the host's allocator, limited to 4 GiB.
#pragma once

#include <vyr/allocator.h>
#include <vyr/holders.h>
#include <vyr/range.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <new>
#include <utility>

namespace vyr::types {

template <class T, class Allocator = allocator_t<T>>
class vector_t;

/// Whether an object may change its address by a plain copy of its bytes, the old bytes being abandoned.
template <class T>
inline constexpr bool kRelocatesBytewise = std::is_trivially_copyable_v<T>;
template <class T, class Allocator>
inline constexpr bool kRelocatesBytewise<vector_t<T, Allocator>> = true;

/// A request beyond max_size() throws std::length_error with the operation's name, a refused allocation
/// std::bad_alloc; either leaves the vector as it was. Copies and assignments take the source's allocator.
template <class T, class Allocator>
class vector_t
{
public:
    using value_type = T;
    using allocator_type = Allocator;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<T*>;
    using const_reverse_iterator = std::reverse_iterator<const T*>;

    vector_t() noexcept = default;
    explicit vector_t(const Allocator& allocator) noexcept : allocator_(allocator) {}

    /// Empty, with room for exactly `capacity` elements.
    vector_t(const Allocator& allocator, size_t capacity) : allocator_(allocator) { Reserve(capacity, "construct"); }

    explicit vector_t(size_t count, const Allocator& allocator = Allocator()) : vector_t(allocator, count)
    {
        resize(count);
    }

    vector_t(size_t count, const T& value, const Allocator& allocator = Allocator()) : vector_t(allocator, count)
    {
        append(count, value);
    }

    vector_t(std::initializer_list<T> values, const Allocator& allocator = Allocator())
        : vector_t(allocator, values.size())
    {
        append(values.begin(), values.end());
    }

    template <std::input_or_output_iterator Iterator>
    vector_t(Iterator first, Iterator last, const Allocator& allocator = Allocator()) : vector_t(allocator)
    {
        append(first, last);
    }

    explicit vector_t(range_t<const T> values, const Allocator& allocator = Allocator())
        : vector_t(values.begin(), values.end(), allocator)
    {}

    vector_t(const vector_t& other) : vector_t(other.allocator_, other.size()) { append(other.begin(), other.end()); }

    vector_t(vector_t&& other) noexcept
        : begin_(std::exchange(other.begin_, nullptr)), end_(std::exchange(other.end_, nullptr)),
          capacityEnd_(std::exchange(other.capacityEnd_, nullptr)), allocator_(other.allocator_)
    {}

    ~vector_t()
    {
        clear();
        if (begin_)
            allocator_.deallocate(begin_, capacity());
    }

    vector_t& operator=(const vector_t& other)
    {
        vector_t(other).swap(*this);
        return *this;
    }

    vector_t& operator=(vector_t&& other) noexcept
    {
        if (this != &other)
        {
            clear();
            swap(other);
        }
        return *this;
    }

    void swap(vector_t& other) noexcept
    {
        allocator_.swap(other.allocator_);
        std::swap(begin_, other.begin_);
        std::swap(end_, other.end_);
        std::swap(capacityEnd_, other.capacityEnd_);
    }

    friend void swap(vector_t& left, vector_t& right) noexcept { left.swap(right); }

    const Allocator& get_allocator() const noexcept { return allocator_; }
    size_t size() const noexcept { return static_cast<size_t>(end_ - begin_); }
    size_t capacity() const noexcept { return static_cast<size_t>(capacityEnd_ - begin_); }
    bool empty() const noexcept { return begin_ == end_; }
    static constexpr size_t max_size() noexcept { return UINT32_MAX / sizeof(T); }

    T* data() noexcept { return begin_; }
    const T* data() const noexcept { return begin_; }
    T* begin() noexcept { return begin_; }
    const T* begin() const noexcept { return begin_; }
    const T* cbegin() const noexcept { return begin_; }
    T* end() noexcept { return end_; }
    const T* end() const noexcept { return end_; }
    const T* cend() const noexcept { return end_; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end_); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end_); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin_); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin_); }

    T& operator[](size_t index) noexcept { return begin_[index]; }
    const T& operator[](size_t index) const noexcept { return begin_[index]; }
    T& at(size_t index) { return make_range(*this).at(index); }
    const T& at(size_t index) const { return make_range(*this).at(index); }
    T& front() noexcept { return *begin_; }
    const T& front() const noexcept { return *begin_; }
    T& back() noexcept { return end_[-1]; }
    const T& back() const noexcept { return end_[-1]; }

    /// Allocates exactly what is asked for, and never shrinks.
    void reserve(size_t count) { Reserve(count, "vector::reserve"); }
    void clear() noexcept { Truncate(begin_); }
    void pop_back() noexcept { Truncate(end_ - 1); }

    void resize(size_t count)
    {
        if (count <= size())
            Truncate(begin_ + count);
        else if constexpr (std::is_arithmetic_v<T>)
            append(count - size(), T());
        else
            Append(count - size(), EachSlot([](void* slot) { ::new (slot) T(); }));
    }

    void resize(size_t count, const T& value)
    {
        if (count <= size())
            Truncate(begin_ + count);
        else
            append(count - size(), value);
    }

    void push_back(const T& value) { emplace_back(value); }
    void push_back(T&& value) { emplace_back(std::move(value)); }

    template <class... Args>
    T& emplace_back(Args&&... args)
    {
        Append(1, [&](void* slot, size_t) { ::new (slot) T(std::forward<Args>(args)...); });
        return back();
    }

    void append(size_t count, const T& value) { Append(count, CopiesOf(value)); }
    void append(range_t<const T> values) { append(values.begin(), values.end()); }
    void append(std::initializer_list<T> values) { append(values.begin(), values.end()); }

    template <std::input_or_output_iterator Iterator>
    void append(Iterator first, Iterator last)
    {
        if constexpr (kIsMultiPass<Iterator>)
        {
            Append(static_cast<size_t>(std::distance(first, last)), ElementsFrom(first));
        }
        else
        {
            for (; first != last; ++first)
                emplace_back(*first);
        }
    }

    void assign(range_t<const T> values) { assign(values.begin(), values.end()); }
    void assign(std::initializer_list<T> values) { assign(values.begin(), values.end()); }

    void assign(size_t count, T value)
    {
        clear();
        append(count, value);
    }

    template <std::input_or_output_iterator Iterator>
    void assign(Iterator first, Iterator last)
    {
        clear();
        append(first, last);
    }

    T* insert(const T* position, const T& value) { return emplace(position, value); }
    T* insert(const T* position, T&& value) { return emplace(position, std::move(value)); }
    T* insert(const T* position, size_t count, const T& value) { return Insert(position, count, CopiesOf(value)); }
    T* insert(const T* position, std::initializer_list<T> values)
    {
        return insert(position, values.begin(), values.end());
    }

    template <std::input_or_output_iterator Iterator>
    T* insert(const T* position, Iterator first, Iterator last)
    {
        static_assert(kIsMultiPass<Iterator>);
        return Insert(position, static_cast<size_t>(std::distance(first, last)), ElementsFrom(first));
    }

    template <class... Args>
    T* emplace(const T* position, Args&&... args)
    {
        return Insert(position, 1, [&](void* slot, size_t) { ::new (slot) T(std::forward<Args>(args)...); });
    }

    T* erase(const T* position) { return erase(position, position + 1); }

    T* erase(const T* first, const T* last)
    {
        T* const gap = begin_ + (first - begin_);
        if (first != last)
            Truncate(std::move(gap + (last - first), end_, gap));
        return gap;
    }

    friend bool operator==(const vector_t& left, const vector_t& right)
    {
        return make_range(left) == make_range(right);
    }

    friend std::strong_ordering operator<=>(const vector_t& left, const vector_t& right)
    {
        return make_range(left) <=> make_range(right);
    }

private:
    using Buffer = vyr::detail::buffer_guard<T, Allocator>;

    static constexpr size_t kMinCapacity = 4;

    template <class Iterator>
    static constexpr bool kIsMultiPass =
        std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<Iterator>::iterator_category>;

    // An element source is called as source(slots, count): it constructs all `count` elements, or none and throws.

    template <class Construct>
    static auto EachSlot(Construct construct)
    {
        return [construct](T* slots, size_t count) mutable {
            size_t built = 0;
            try
            {
                for (; built < count; ++built)
                    construct(slots + built);
            }
            catch (...)
            {
                while (built > 0)
                    slots[--built].~T();
                throw;
            }
        };
    }

    // A source that copies holds the address of what it copies, which may be an element of this vector.

    static auto CopiesOf(const T& value)
    {
        if constexpr (std::is_scalar_v<T>)
            return [value](T* slots, size_t count) { std::fill_n(slots, count, value); };
        else
            return EachSlot([value = ptr_holder<const T>{&value}](void* slot) { ::new (slot) T(*value); });
    }

    template <class Iterator>
    static auto ElementsFrom(Iterator& next)
    {
        if constexpr (std::is_trivially_copyable_v<T> &&
                      (std::is_same_v<Iterator, T*> || std::is_same_v<Iterator, const T*>))
            return
                [first = ptr_holder<const T>{next}](T* slots, size_t count) { MoveBytes(slots, first.get(), count); };
        else
            return EachSlot([&next](void* slot) {
                ::new (slot) T(*next);
                ++next;
            });
    }

    static void MoveBytes(void* target, const void* source, size_t count) noexcept
    {
        if (count != 0)
            std::memmove(target, source, count * sizeof(T));
    }

    static void Destroy(T* first, T* last) noexcept
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (; first != last; ++first)
                first->~T();
        }
    }

    static void Relocate(T* first, T* last, T* target) noexcept
    {
        if constexpr (kRelocatesBytewise<T>)
        {
            MoveBytes(target, first, static_cast<size_t>(last - first));
        }
        else
        {
            for (T* source = first; source != last; ++source)
                ::new (static_cast<void*>(target++)) T(std::move(*source));
            Destroy(first, last);
        }
    }

    void Truncate(T* newEnd) noexcept
    {
        Destroy(newEnd, end_);
        end_ = newEnd;
    }

    bool HasRoom(size_t count) const noexcept { return count <= static_cast<size_t>(capacityEnd_ - end_); }

    void Reserve(size_t count, const char* operation)
    {
        if (count <= capacity())
            return;
        if (count > max_size())
            vyr::detail::ThrowLengthError(operation);
        Buffer buffer(allocator_, count);
        MoveInto(buffer, size(), 0);
    }

    /// Takes `buffer` over, leaving out the `gap` slots at `index` that the caller has filled.
    void MoveInto(Buffer& buffer, size_t index, size_t gap) noexcept
    {
        Relocate(begin_ + index, end_, buffer.get() + index + gap);
        Relocate(begin_, begin_ + index, buffer.get());
        const size_t oldCapacity = capacity();
        end_ = buffer.get() + size() + gap;
        capacityEnd_ = buffer.get() + buffer.capacity();
        begin_ = buffer.exchange(begin_, oldCapacity);
    }

    /// The new elements are built before the old ones move, so they may be made from elements of this vector.
    template <class Source>
    void Grow(size_t index, size_t count, Source& source, const char* operation)
    {
        if (count > max_size() - size())
            vyr::detail::ThrowLengthError(operation);
        const size_t wanted = size() < count ? size() + count : std::min(2 * size(), max_size());
        Buffer buffer(allocator_, std::max(kMinCapacity, wanted));
        source(buffer.get() + index, count);
        MoveInto(buffer, index, count);
    }

    template <class Source>
    void Append(size_t count, Source source)
    {
        if (!HasRoom(count))
            return Grow(size(), count, source, "vector::append");
        source(end_, count);
        end_ += count;
    }

    template <class Source>
    T* Insert(const T* position, size_t count, Source source)
    {
        const auto index = static_cast<size_t>(position - begin_);
        if (HasRoom(count))
        {
            source(end_, count);
            end_ += count;
            std::rotate(begin_ + index, end_ - count, end_);
        }
        else
        {
            Grow(index, count, source, "vector::insert");
        }
        return begin_ + index;
    }

    T* begin_ = nullptr;
    T* end_ = nullptr;
    T* capacityEnd_ = nullptr;
    [[no_unique_address]] Allocator allocator_;
};

/// Removes the elements that satisfy `predicate` and returns their number.
template <class T, class Allocator, class Predicate>
size_t erase_if(vector_t<T, Allocator>& vector, Predicate predicate)
{
    const size_t oldSize = vector.size();
    vector.erase(std::remove_if(vector.begin(), vector.end(), predicate), vector.end());
    return oldSize - vector.size();
}

} // namespace vyr::types

namespace vyr {

using types::vector_t;
using Bytes = vector_t<uint8_t>;

/// Where a window of a file is read. The kernel copies into a block that starts on a 64-byte boundary several times
/// faster than into one that starts a few bytes past it, which is where the heap puts large blocks.
inline constexpr size_t kWindowAlignment = 64;
using WindowAllocator = detail::heap_allocator_t<uint8_t, kWindowAlignment>;
using WindowBytes = vector_t<uint8_t, WindowAllocator>;

inline Bytes ToBytes(ByteRange bytes)
{
    return Bytes(bytes);
}

namespace detail {

template <class T>
struct KeyedVector
{
    uint32_t key = 0;
    vector_t<T> value;
};

} // namespace detail

} // namespace vyr
