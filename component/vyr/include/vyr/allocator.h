// Where framework strings, containers and objects get their memory: the host's allocator or the process heap.
#pragma once

#include <bit>

#include <vyr/intrusive_ptr.h>
#include <vyr/object.h>
#include <vyr/range.h>

namespace vyr {

/// The host's allocator. It is called from any thread.
struct IAllocator : IObject
{
    static constexpr iid_t kIid = 0x9CCA5603;

    /// A block of at least `size` bytes, aligned to 8, or null.
    virtual void* Alloc(size_t size) noexcept = 0;
    /// Never called by the module.
    virtual void* Realloc(void* block, size_t size) noexcept = 0;
    virtual void Free(void* block) noexcept = 0;
};

namespace detail {

/// A block of the process heap that starts on a multiple of `alignment`, a power of two, or null.
void* DefaultHeapAlloc(size_t size, size_t alignment) noexcept;
void DefaultHeapFree(void* block, size_t size, size_t alignment) noexcept;

/// An allocator without state that always takes the process heap. Its blocks start on a multiple of `Alignment`.
template <class T, size_t Alignment = alignof(T)>
struct heap_allocator_t
{
    static_assert(std::has_single_bit(Alignment), "the heap aligns blocks to powers of two");

    heap_allocator_t() = default;
    template <class Other>
    explicit heap_allocator_t(const Other&) noexcept
    {}

    T* allocate(size_t count) const noexcept { return static_cast<T*>(DefaultHeapAlloc(count * sizeof(T), Alignment)); }
    void deallocate(T* block, size_t count) const noexcept { DefaultHeapFree(block, count * sizeof(T), Alignment); }
    void swap(heap_allocator_t&) noexcept {}
};

/// Raw storage for framework objects, which live on the process heap whatever allocator the host offers.
template <class Object>
Object* AllocateObjectStorage(size_t count = 1)
{
    Object* storage = heap_allocator_t<Object>().allocate(count);
    if (!storage)
        ThrowBadAlloc();
    return storage;
}

template <class Object>
void FreeObjectStorage(Object* storage, size_t count = 1) noexcept
{
    heap_allocator_t<Object>().deallocate(storage, count);
}

} // namespace detail

/// A counted reference to the host's allocator, or nothing, and then the process heap serves.
template <class T>
class allocator_t
{
public:
    using value_type = T;

    allocator_t() = default;

    template <std::derived_from<IAllocator> Allocator>
    allocator_t(Allocator* allocator) noexcept : allocator_(allocator)
    {}

    template <std::derived_from<IAllocator> Allocator>
    allocator_t(const intrusive_ptr<Allocator>& allocator) noexcept : allocator_(allocator.get())
    {}

    template <class U>
    allocator_t(const allocator_t<U>& other) noexcept : allocator_(other.get())
    {}

    bool has_allocator() const noexcept { return get() != nullptr; }
    IAllocator* get() const noexcept { return allocator_.get(); }

    /// Null when there is no memory. The caller has made sure that the byte size does not wrap.
    T* allocate(size_t count) const noexcept
    {
        if (has_allocator())
            return static_cast<T*>(allocator_->Alloc(count * sizeof(T)));
        return detail::heap_allocator_t<T>().allocate(count);
    }

    void deallocate(T* block, size_t count) const noexcept
    {
        if (has_allocator())
            allocator_->Free(block);
        else
            detail::heap_allocator_t<T>().deallocate(block, count);
    }

    void swap(allocator_t& other) noexcept { allocator_.swap(other.allocator_); }
    bool operator==(const allocator_t& other) const noexcept { return get() == other.get(); }

private:
    intrusive_ptr<IAllocator> allocator_;
};

namespace detail {

/// Owns a raw block until a container takes it over, or after a container has given it up.
template <class T, class Allocator>
class buffer_guard
{
public:
    buffer_guard(const Allocator& allocator, size_t capacity)
        : allocator_(allocator), block_(allocator.allocate(capacity)), capacity_(capacity)
    {
        if (!block_)
            ThrowBadAlloc();
    }

    buffer_guard(const buffer_guard&) = delete;
    buffer_guard& operator=(const buffer_guard&) = delete;

    ~buffer_guard()
    {
        if (block_)
            allocator_.deallocate(block_, capacity_);
    }

    T* get() const noexcept { return block_; }
    size_t capacity() const noexcept { return capacity_; }

    /// Hands the block out and takes `old`, which may be null, to free in its place.
    T* exchange(T* old, size_t oldCapacity) noexcept
    {
        T* const block = block_;
        block_ = old;
        capacity_ = oldCapacity;
        return block;
    }

private:
    const Allocator& allocator_;
    T* block_;
    size_t capacity_;
};

} // namespace detail

} // namespace vyr
