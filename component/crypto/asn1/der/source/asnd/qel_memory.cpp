#include <crypto/asn1/der/asnd/qel_memory.h>

#include <os/heap.h>

namespace crypto::qel {
void* QelMalloc(std::uint32_t size) noexcept
{
    return size != 0 ? os::HeapAllocate(size) : nullptr;
}

void QelFree(void* block) noexcept
{
    os::HeapFree(block);
}
} // namespace crypto::qel
