/*
 * Passes requests to the C allocator, raising a size of zero so that a null result means failure
 * and not an empty block.
 */
#include <os/heap.h>

#include <cstdlib>

namespace os {

void* HeapAllocate(size_t size) noexcept
{
    return std::malloc(size ? size : 1);
}

// The mask needs an alignment that is a power of two: 20 bytes at 16 become 35 & ~15 = 32.
void* HeapAllocateAligned(size_t size, size_t alignment) noexcept
{
    // aligned_alloc takes only whole multiples of the alignment.
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    // Near the top of the range the sum wraps to a small number, which would yield a block far too
    // short.
    if (rounded < size)
        return nullptr;
    return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}

void* HeapReallocate(void* block, size_t size) noexcept
{
    // A size of zero could free the block and return null, which the caller would take for a
    // failure that left it intact.
    return std::realloc(block, size ? size : 1);
}

void HeapFree(void* block) noexcept
{
    std::free(block);
}

} // namespace os
