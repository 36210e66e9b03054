/*
 * Creates an instance on first use; the acquire load pairs with the release store, so threads that
 * skip the lock see a finished object.
 */
#include <vyr/singleton.h>

#include <vyr/sync.h>

namespace vyr::detail {

void* SingletonBase::GetOrCreate(void* (*create)())
{
    if (void* instance = instance_.load(std::memory_order_acquire))
        return instance;

    sync::SpinLock lock(lockWord_);
    const sync::SpinLockGuard guard(lock);
    // Another thread may have created it while this one waited for the lock.
    if (!instance_.load(std::memory_order_relaxed))
        instance_.store(create(), std::memory_order_release);
    return instance_.load(std::memory_order_relaxed);
}

} // namespace vyr::detail
