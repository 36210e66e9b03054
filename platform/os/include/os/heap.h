// The process heap, which serves everything that has no host allocator.
#pragma once

#include <cstddef>

namespace os {

/// Null only when memory is exhausted; a request for no bytes gives a block too.
void* HeapAllocate(size_t size) noexcept;
/// As HeapAllocate, with the block's start on a multiple of `alignment`, a power of two. It is never reallocated.
void* HeapAllocateAligned(size_t size, size_t alignment) noexcept;
/// On failure returns null and leaves `block` as it was.
void* HeapReallocate(void* block, size_t size) noexcept;
void HeapFree(void* block) noexcept;

} // namespace os
