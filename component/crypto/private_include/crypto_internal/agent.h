// A worker thread with a queue, for waits that must not happen on a caller's thread.
#pragma once

#include <vyr/manage_exception.h>
#include <vyr/sync.h>
#include <vyr/thread.h>
#include <vyr/vector.h>

namespace crypto {

/// Passes each entry to `vyr::result_t Processor::operator()(Entry)` on a thread of its own, one at a time and in the
/// order of arrival. No lock is held meanwhile, and a failure or an exception is traced and stops nothing.
template <class Entry, class Processor>
class Agent
{
public:
    /// Throws CheckResultFailedException when the thread cannot be started.
    explicit Agent(vyr::ITracer* tracer, Processor processor = {}) : tracer_(tracer), processor_(std::move(processor))
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << Address());
        VYR_CHECK_RESULT(thread_.Start([this] { Run(); }));
    }

    ~Agent()
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << Address());
        Stop();
    }

    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    /// After Stop the entry is dropped unprocessed, with errInvalidState.
    vyr::result_t AddEntry(Entry entry)
    {
        {
            const std::lock_guard lock(mutex_);
            if (stopRequested_)
                VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);
            queue_.push_back(std::move(entry));
        }
        wakeEvent_.Set();
        return vyr::sOK;
    }

    /// The first call returns when every accepted entry has been processed, later ones at once. The processor must
    /// not call it.
    void Stop() noexcept
    {
        {
            const std::lock_guard lock(mutex_);
            if (std::exchange(stopRequested_, true))
                return;
            VYR_TRACE_DEBUG(tracer_, "this=" << Address() << ", stopping");
        }
        wakeEvent_.Set();
        thread_.Join();
    }

private:
    const void* Address() const noexcept { return this; }

    void Run() noexcept
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << Address() << ", running");
        while (ProcessBatch())
            wakeEvent_.Wait();
        VYR_TRACE_DEBUG(tracer_, "this=" << Address() << ", stopped");
    }

    /// False after the last batch. The flag is read together with the queue, so no accepted entry is left behind.
    bool ProcessBatch() noexcept
    {
        vyr::vector_t<Entry> batch;
        std::unique_lock lock(mutex_);
        const bool isLast = stopRequested_;
        batch.swap(queue_);
        lock.unlock();

        for (Entry& entry : batch)
            VYR_TRACE_IF_FAILED(tracer_, Error, Process(std::move(entry)));
        return !isLast;
    }

    vyr::result_t Process(Entry entry) noexcept
    try
    {
        return processor_(std::move(entry));
    }
    VYR_CATCH_ALL(tracer_)

    vyr::TracerHolder tracer_;
    Processor processor_;
    vyr::Event wakeEvent_{/*autoReset=*/true};
    std::mutex mutex_;
    vyr::vector_t<Entry> queue_;
    bool stopRequested_ = false;
    vyr::Thread thread_;
};

} // namespace crypto
