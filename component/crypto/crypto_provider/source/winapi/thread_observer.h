// Counts a provider's worker threads, so that the provider can wait until all have been joined.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

class ThreadObserver
{
public:
    explicit ThreadObserver(vyr::ITracer* tracer) : tracer_(tracer) {}

    void OnThreadStarted() noexcept;
    void OnThreadJoined() noexcept;
    /// Waits without a limit until no thread is left.
    void OnShutdown() noexcept;

private:
    vyr::TracerHolder tracer_;
    std::mutex mutex_;
    std::condition_variable allJoined_;
    uint32_t activeThreads_ = 0;
};

} // namespace crypto::crypto_provider::winapi
