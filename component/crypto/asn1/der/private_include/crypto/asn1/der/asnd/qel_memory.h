// The memory of the structure parsers and of the qel core above them: the process heap, never a host's allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace crypto::qel {
/// Null for no bytes and when the heap is exhausted. Sizes are 32-bit throughout the library's interface, which a
/// caller may declare in C.
extern "C" void* QelMalloc(std::uint32_t size) noexcept;
extern "C" void QelFree(void* block) noexcept;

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
        void* block =
            count <= UINT32_MAX / sizeof(T) ? QelMalloc(static_cast<std::uint32_t>(count * sizeof(T))) : nullptr;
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
