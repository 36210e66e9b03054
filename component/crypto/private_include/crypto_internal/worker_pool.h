// Worker agents that are kept for the next task, so that work taken off a caller's thread does not cost a thread
// start each time: at a few thousand tasks a second, the kernel's work for starting threads stops scaling.
#pragma once

#include <crypto_internal/agent.h>

#include <functional>
#include <memory>

namespace crypto {

/// Runs each task at once, on a worker that has nothing to do or else on a new one, so that a task that takes long
/// never delays another. Workers are kept until Stop, so there are as many as tasks ever ran at the same time.
class WorkerPool
{
public:
    /// Set once the task has returned and let go of what it captured.
    using Completion = std::shared_ptr<vyr::Event>;

    explicit WorkerPool(vyr::ITracer* tracer) : tracer_(tracer) {}
    ~WorkerPool() { Stop(); }

    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// The task must not throw. errInvalidState after Stop; an exception when no worker can be started.
    vyr::result_t Start(std::function<void()> task, Completion& completion)
    {
        completion = std::make_shared<vyr::Event>(/*autoReset=*/false);
        // Declared before the lock, so that a worker that is not needed after all ends once the lock is left.
        std::unique_ptr<Worker> added;
        std::unique_lock lock(mutex_);
        if (idle_.empty() && !stopped_)
        {
            // Starting a thread is the slow part, and needs no lock.
            lock.unlock();
            added = std::make_unique<Worker>(tracer_, Processor{this});
            lock.lock();
            if (!stopped_)
                idle_.push_back(workers_.emplace_back(std::move(added)).get());
        }
        if (stopped_)
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);

        // Under the lock, so that Stop finds the task queued and waits for it.
        Worker* const worker = idle_.back();
        idle_.pop_back();
        return worker->AddEntry({std::move(task), completion, worker});
    }

    /// Returns when every task has returned and every worker has ended. A task must not call it.
    void Stop() noexcept
    {
        vyr::vector_t<std::unique_ptr<Worker>> workers;
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
            idle_.clear();
            workers.swap(workers_);
        }
        for (const auto& worker : workers)
            worker->Stop();
    }

private:
    struct Task;

    struct Processor
    {
        WorkerPool* pool;

        vyr::result_t operator()(Task task) const
        {
            std::exchange(task.routine, {})();
            // Listed as idle first, so that whoever waited for the task finds its worker free.
            pool->Release(*task.worker);
            task.completion->Set();
            return vyr::sOK;
        }
    };

    using Worker = Agent<Task, Processor>;

    struct Task
    {
        std::function<void()> routine;
        Completion completion;
        Worker* worker;
    };

    /// On the worker's own thread, once its task is done. During Stop the worker is left to end.
    void Release(Worker& worker) noexcept
    try
    {
        const std::lock_guard lock(mutex_);
        if (!stopped_)
            idle_.push_back(&worker);
    }
    catch (...)
    {
        // A worker that cannot be listed as idle is only never used again.
        vyr::ManageException(tracer_);
    }

    vyr::TracerHolder tracer_;
    std::mutex mutex_;
    bool stopped_ = false;
    vyr::vector_t<std::unique_ptr<Worker>> workers_;
    vyr::vector_t<Worker*> idle_;
};

} // namespace crypto
