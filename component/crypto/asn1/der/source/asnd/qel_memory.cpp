#include <crypto/asn1/der/asnd/qel_memory.h>

#include <os/heap.h>

namespace crypto::qel {
void* QelMalloc(std::size_t size) noexcept
{
    return size != 0 && size <= UINT32_MAX ? os::HeapAllocate(size) : nullptr;
}

void QelFree(void* block) noexcept
{
    os::HeapFree(block);
}
} // namespace crypto::qel
