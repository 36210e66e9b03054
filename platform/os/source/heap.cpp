#include <os/heap.h>

#include <cstdlib>

namespace os {

void* HeapAllocate(size_t size) noexcept
{
    return std::malloc(size ? size : 1);
}

void* HeapReallocate(void* block, size_t size) noexcept
{
    return std::realloc(block, size ? size : 1);
}

void HeapFree(void* block) noexcept
{
    std::free(block);
}

} // namespace os
