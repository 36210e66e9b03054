#include <vyr/allocator.h>

#include <os/heap.h>

namespace vyr::detail {

void* DefaultHeapAlloc(size_t size, size_t) noexcept
{
    return os::HeapAllocate(size);
}

void DefaultHeapFree(void* block, size_t, size_t) noexcept
{
    os::HeapFree(block);
}

} // namespace vyr::detail
