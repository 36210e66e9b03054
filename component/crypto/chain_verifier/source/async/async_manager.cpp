/*
 * Runs queued tasks one at a time on the thread that calls Run, while other threads add work under
 * `lock_` and signal `wakeEvent_`. An operation in flight keeps the loop alive until it is
 * exchanged for the task that carries its result. Once a run has started, tear-down follows on
 * every way out: it cancels what is in flight and drains both lists. The manager is then idle
 * again and can take another run.
 */
#include "async/async_manager.h"

#include "async/deadline.h"

#include <vyr/framework.h>
#include <vyr/holders.h>

#include <algorithm>

namespace crypto::chain_verifier {

using vyr::sync::LockGuard;

AsyncManager::AsyncManager(vyr::ITracer* tracer, vyr::intrusive_ptr<ICurrentTimeProvider> timeProvider)
    : tracer_(CreateCryptTracer(tracer)), timeProvider_(std::move(timeProvider))
{
    VYR_TRACE_INFO(tracer_, "this=" << this);
}

AsyncManager::~AsyncManager()
{
    VYR_TRACE_INFO(tracer_, "this=" << this);
    // A finished tear-down leaves this list empty, so entries here were added outside a run. They
    // are cancelled but not waited for.
    CancelAll(std::exchange(cancellables_, {}));
}

vyr::result_t AsyncManager::AddRunnable(vyr::intrusive_ptr<IRunnable> runnable)
try
{
    const LockGuard guard(lock_);
    VYR_TRACE_INFO(tracer_, "this=" << this << ", runnable=" << runnable << Counts());
    // Only tear-down refuses work, so tasks may be queued before Run starts.
    if (state_ == State::TearingDown)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);
    runnables_.push_back(std::move(runnable));
    wakeEvent_.Set();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t AsyncManager::AddCancellable(vyr::intrusive_ptr<ICancellable> cancellable)
try
{
    const LockGuard guard(lock_);
    VYR_TRACE_INFO(tracer_, "this=" << this << ", cancellable=" << cancellable << Counts());
    if (state_ == State::TearingDown)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);
    cancellables_.push_back(std::move(cancellable));
    wakeEvent_.Set();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t AsyncManager::ReplaceCancellableWithRunnable(ICancellable* cancellable,
                                                           vyr::intrusive_ptr<IRunnable> runnable)
try
{
    // One lock spans the removal and the queueing. Between them both lists could look empty, and
    // the loop would end before the result was handled. Tear-down is not refused here, because it
    // waits for exactly these reports.
    const LockGuard guard(lock_);
    VYR_TRACE_INFO(tracer_,
                   "this=" << this << ", cancellable=" << cancellable << ", runnable=" << runnable << Counts());
    const auto found = std::find(cancellables_.begin(), cancellables_.end(), cancellable);
    if (found == cancellables_.end())
        VYR_RETURN_RESULT(tracer_, vyr::errNotFound);

    // The operation counts as reported even when its task cannot be queued, or tear-down would wait for ever.
    cancellables_.erase(found);
    wakeEvent_.Set();
    runnables_.push_back(std::move(runnable));
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

void AsyncManager::Cancel()
{
    VYR_TRACE_INFO(tracer_, "this=" << this << ", stopping");
    const LockGuard guard(lock_);
    // A call before Run has no effect, and one during tear-down must not overwrite the state, or
    // additions would be accepted again.
    if (state_ == State::Running)
        state_ = State::StopRequested;
    wakeEvent_.Set();
}

vyr::result_t AsyncManager::Run(vyr::datetime::TimeValue deadline)
try
{
    {
        const LockGuard guard(lock_);
        VYR_TRACE_INFO(tracer_, "this=" << this << ", deadline=" << deadline << Counts());
        if (state_ != State::Idle)
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);
        state_ = State::Running;
    }
    // Created after the state check, so a refused second Run does not tear down the first. A
    // tear-down failure is only traced, and the caller gets the result of RunTasks.
    const vyr::scope_guard tearDown([&] { VYR_TRACE_IF_FAILED(tracer_, Error, TearDown()); });
    return RunTasks(deadline);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t AsyncManager::RunTasks(vyr::datetime::TimeValue deadline)
{
    // Without this signal a manager with no work could sleep until the deadline instead of
    // returning sOK.
    wakeEvent_.Set();
    while (true)
    {
        VYR_RETURN_IF_FAILED(tracer_, Wait(deadline));

        vyr::intrusive_ptr<IRunnable> task;
        {
            const LockGuard guard(lock_);
            // Checked before a task is taken, so tasks still queued at a stop are left for
            // tear-down mode.
            if (state_ == State::StopRequested)
            {
                VYR_TRACE_INFO(tracer_, "this=" << this << ", stop requested");
                return vyr::errOperationCancelled;
            }
            task = TakeTask();
            if (!task && cancellables_.empty())
                return vyr::sOK;
        }
        // Runs outside the lock, so other threads can report meanwhile. With no task but an
        // operation in flight, the loop waits again.
        if (task)
            VYR_RETURN_IF_FAILED(tracer_, RunTask(*task, RunMode::Normal));
    }
}

vyr::result_t AsyncManager::TearDown()
try
{
    Cancellables inFlight;
    {
        const LockGuard guard(lock_);
        VYR_TRACE_INFO(tracer_, "this=" << this << ", stopping" << Counts());
        state_ = State::TearingDown;
        // A copy, because each entry must stay registered until its operation reports. The state
        // changed under the same lock, so no later operation can escape the cancelling.
        inFlight = cancellables_;
    }
    CancelAll(inFlight);

    wakeEvent_.Set();
    while (true)
    {
        // Has no deadline: an operation that never reports would hold the verifying thread here.
        wakeEvent_.Wait();

        vyr::intrusive_ptr<IRunnable> task;
        {
            const LockGuard guard(lock_);
            task = TakeTask();
            if (!task && cancellables_.empty())
            {
                VYR_TRACE_INFO(tracer_, "this=" << this << ", stopped");
                state_ = State::Idle;
                return vyr::sOK;
            }
        }
        if (task)
            VYR_TRACE_IF_FAILED(tracer_, Error, RunTask(*task, RunMode::TearDown));
    }
}
VYR_CATCH_ALL(tracer_)

vyr::result_t AsyncManager::RunTask(IRunnable& task, RunMode mode)
{
    VYR_TRACE_DEBUG(tracer_, "this=" << this << ", runnable=" << &task);
    const vyr::result_t result = task.Run(mode);
    // Also brings the loop round after the last task, to find both lists empty and end.
    wakeEvent_.Set();
    return result;
}

vyr::result_t AsyncManager::Wait(vyr::datetime::TimeValue deadline)
{
    // Computed anew for each wait, so the deadline bounds the whole run and not a single pause.
    const std::uint32_t remaining = GetRemainingTime(tracer_, *timeProvider_, deadline);
    if (remaining == 0)
        VYR_RETURN_RESULT(tracer_, vyr::errTimeout);
    if (wakeEvent_.WaitFor(remaining) != vyr::sOK)
        VYR_RETURN(tracer_, vyr::errTimeout);
    return vyr::sOK;
}

// Call it without the lock and with a list that nobody else changes, since a cancelled operation
// may report at once and alter `cancellables_`.
void AsyncManager::CancelAll(const Cancellables& cancellables)
{
    for (const auto& cancellable : cancellables)
    {
        VYR_TRACE_INFO(tracer_, "this=" << this << ", cancellable=" << cancellable);
        cancellable->Cancel();
    }
}

vyr::intrusive_ptr<IRunnable> AsyncManager::TakeTask() noexcept
{
    if (runnables_.empty())
        return nullptr;
    vyr::intrusive_ptr<IRunnable> task = std::move(runnables_.front());
    runnables_.pop_front();
    return task;
}

// Three queued tasks and one operation in flight give ", counts=3/1".
vyr::string_t AsyncManager::Counts() const
{
    return vyr::Format(", counts=", runnables_.size(), "/", cancellables_.size());
}

} // namespace crypto::chain_verifier
