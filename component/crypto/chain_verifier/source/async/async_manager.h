// The scheduler of one verification. It runs all tasks on the verifying thread, so that chain logic needs no locks;
// an operation that completes on another thread comes back as a task.
#pragma once

#include "async/cancellable.h"
#include "provider_types.h"

#include <vyr/implements.h>
#include <vyr/sync.h>

#include <deque>

namespace crypto::chain_verifier {

enum class RunMode : std::uint32_t
{
    Normal = 0,
    /// The manager is stopping, and a task must start no new work.
    TearDown = 1,
};

struct IRunnable : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x7D2BDF60;

    /// A failure in normal mode ends the manager's run.
    virtual vyr::result_t Run(RunMode mode) = 0;
};

/// May be called from any thread. During tear-down the two additions give errInvalidState.
struct IAsyncManager : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x4A2F6BD2;

    virtual vyr::result_t AddRunnable(vyr::intrusive_ptr<IRunnable> runnable) = 0;
    /// Registers an operation in flight. It must report back through the next call, also after its Cancel.
    virtual vyr::result_t AddCancellable(vyr::intrusive_ptr<ICancellable> cancellable) = 0;
    virtual vyr::result_t ReplaceCancellableWithRunnable(ICancellable* cancellable,
                                                         vyr::intrusive_ptr<IRunnable> runnable) = 0;
};

class AsyncManager : public vyr::Implements<IAsyncManager, ICancellable>
{
public:
    AsyncManager(vyr::ITracer* tracer, vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider);
    ~AsyncManager();

    vyr::result_t AddRunnable(vyr::intrusive_ptr<IRunnable> runnable) override;
    vyr::result_t AddCancellable(vyr::intrusive_ptr<ICancellable> cancellable) override;
    vyr::result_t ReplaceCancellableWithRunnable(ICancellable* cancellable,
                                                 vyr::intrusive_ptr<IRunnable> runnable) override;
    /// Ends the run after the current task.
    void Cancel() override;

    /// Runs tasks in order until no work is left (sOK), Cancel (errOperationCancelled), the deadline (errTimeout) or
    /// a task's failure, and then tears down.
    vyr::result_t Run(vyr::datetime::TimeValue deadline);

    /// Cancels the operations in flight, waits until each has reported, and runs every queued task in tear-down mode.
    vyr::result_t TearDown();

private:
    enum class State
    {
        Idle,
        Running,
        StopRequested,
        TearingDown,
    };

    using Cancellables = vyr::vector_t<vyr::intrusive_ptr<ICancellable>>;

    vyr::result_t RunTasks(vyr::datetime::TimeValue deadline);
    vyr::result_t RunTask(IRunnable& task, RunMode mode);
    vyr::result_t Wait(vyr::datetime::TimeValue deadline);
    void CancelAll(const Cancellables& cancellables);

    // These two need the lock.
    vyr::intrusive_ptr<IRunnable> TakeTask() noexcept;
    vyr::string_t Counts() const;

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider_;
    vyr::sync::CriticalSection lock_;
    State state_ = State::Idle;
    /// Several signals may wake the loop only once, so it signals itself after each task.
    vyr::Event wakeEvent_{/*autoReset=*/true};
    std::deque<vyr::intrusive_ptr<IRunnable>> runnables_;
    Cancellables cancellables_;
};

} // namespace crypto::chain_verifier
