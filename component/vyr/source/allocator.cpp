#include <vyr/allocator.h>

#include <os/heap.h>

#include <cstddef>

namespace vyr::detail {

void* DefaultHeapAlloc(size_t size, size_t alignment) noexcept
{
    if (alignment <= alignof(std::max_align_t))
        return os::HeapAllocate(size);
    return os::HeapAllocateAligned(size, alignment);
}

void DefaultHeapFree(void* block, size_t, size_t) noexcept
{
    os::HeapFree(block);
}

} // namespace vyr::detail
