#include "winapi/thread_observer.h"

#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

void ThreadObserver::OnThreadStarted() noexcept
{
    const std::lock_guard lock(mutex_);
    ++activeThreads_;
}

void ThreadObserver::OnThreadJoined() noexcept
{
    const std::lock_guard lock(mutex_);
    if (--activeThreads_ == 0)
        allJoined_.notify_all();
}

void ThreadObserver::OnShutdown() noexcept
{
    std::unique_lock lock(mutex_);
    if (const uint32_t count = activeThreads_; count != 0)
    {
        lock.unlock();
        VYR_TRACE_DEBUG(tracer_, "Waiting for " << count << " thread(s) completion");
        lock.lock();
        allJoined_.wait(lock, [this] { return activeThreads_ == 0; });
    }
    lock.unlock();
    VYR_TRACE_DEBUG(tracer_, "No active threads");
}

} // namespace crypto::crypto_provider::winapi
