// The memory of the structure parsers and of the qel core above them: the process heap, never a host's allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace crypto::qel {
/// Null for no bytes, for 4 GiB or more, and when the heap is exhausted.
void* QelMalloc(std::size_t size) noexcept;
void QelFree(void* block) noexcept;

/// Throws std::bad_alloc, which the parsers and the core turn into a result before they return.
template <class T>
struct QelAllocator
{
    using value_type = T;

    QelAllocator() = default;
    template <class U>
    QelAllocator(const QelAllocator<U>&) noexcept
    {}

    T* allocate(std::size_t count)
    {
        void* block = count <= SIZE_MAX / sizeof(T) ? QelMalloc(count * sizeof(T)) : nullptr;
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }

    void deallocate(T* block, std::size_t) noexcept { QelFree(block); }
    bool operator==(const QelAllocator&) const = default;
};

template <class T>
using QelVector = std::vector<T, QelAllocator<T>>;
using QelBytes = QelVector<std::uint8_t>;
} // namespace crypto::qel
