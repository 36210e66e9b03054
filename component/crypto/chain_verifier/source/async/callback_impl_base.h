// The base of a callback through which an operation on another thread comes back to the verifying one.
#pragma once

#include "async/async_manager.h"

#include <vyr/async_operation.h>
#include <vyr/manage_exception.h>

#include <optional>

namespace crypto::chain_verifier {

/// Waits for three pieces that arrive in any order: the operation's controller, the task that goes on with its result,
/// and the result. The last one hands the result to `Runnable::SetResult` and queues the task in place of the callback.
/// A piece that is already there gives errAlreadyDone, and any piece after the last errInvalidState.
template <class CompletionInterface, class Runnable>
class CallbackImplBase : public vyr::Implements<ICancellable, CompletionInterface>
{
public:
    using Result = typename Runnable::Result;

    /// Joins the operation, once it has started, to its task. The task comes last, so that the callback is always
    /// registered by the time it asks to be replaced.
    vyr::result_t Attach(vyr::intrusive_ptr<vyr::IAsyncOperationController> controller,
                         vyr::intrusive_ptr<Runnable> runnable)
    {
        if (!controller)
            VYR_RETURN(tracer_, vyr::errInvalidResult, "Null controller");
        VYR_RETURN_IF_FAILED(tracer_, SetAsyncOperationController(std::move(controller)));
        VYR_RETURN_IF_FAILED(tracer_, asyncManager_->AddCancellable(this));
        VYR_RETURN_IF_FAILED(tracer_, SetRunnable(std::move(runnable)));
        return vyr::sOK;
    }

    /// Completes nothing: the cancelled operation still reports.
    void Cancel() override
    try
    {
        vyr::intrusive_ptr<vyr::IAsyncOperationController> controller;
        {
            const vyr::sync::LockGuard guard(lock_);
            controller = controller_;
        }
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", controller=" << controller);
        if (controller)
            VYR_TRACE_IF_FAILED(tracer_, Error, controller->Cancel());
    }
    catch (...)
    {
        vyr::ManageException(tracer_);
    }

protected:
    CallbackImplBase(vyr::ITracer* tracer, vyr::intrusive_ptr<IAsyncManager> asyncManager)
        : tracer_(CreateCryptTracer(tracer)), asyncManager_(std::move(asyncManager))
    {}

    vyr::result_t SetCallbackResult(Result result) { return SetPiece(result_, std::move(result)); }

    vyr::TracerHolder tracer_;

private:
    vyr::result_t SetAsyncOperationController(vyr::intrusive_ptr<vyr::IAsyncOperationController> controller)
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", controller=" << controller);
        return SetPiece(controller_, std::move(controller));
    }

    vyr::result_t SetRunnable(vyr::intrusive_ptr<Runnable> runnable)
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", runnable=" << runnable);
        return SetPiece(runnable_, std::move(runnable));
    }

    template <class Slot, class Piece>
    vyr::result_t SetPiece(Slot& slot, Piece piece)
    {
        {
            const vyr::sync::LockGuard guard(lock_);
            if (finalized_)
                VYR_RETURN_RESULT(tracer_, vyr::errInvalidState);
            if (slot)
                VYR_RETURN_RESULT(tracer_, vyr::errAlreadyDone);
            slot = std::move(piece);
            if (!controller_ || !runnable_ || !result_)
                return vyr::sOK;
            controller_.reset();
            finalized_ = true;
        }
        return Finalize();
    }

    /// Needs no lock, since nothing else touches the task or the result once `finalized_` is set. This thread keeps no
    /// reference to the task, which must end on the verifying thread.
    vyr::result_t Finalize()
    {
        runnable_->SetResult(std::move(*result_));
        VYR_RETURN_IF_FAILED(tracer_, asyncManager_->ReplaceCancellableWithRunnable(this, std::move(runnable_)));
        return vyr::sOK;
    }

    vyr::intrusive_ptr<IAsyncManager> asyncManager_;
    vyr::sync::CriticalSection lock_;
    vyr::intrusive_ptr<vyr::IAsyncOperationController> controller_;
    vyr::intrusive_ptr<Runnable> runnable_;
    std::optional<Result> result_;
    bool finalized_ = false;
};

} // namespace crypto::chain_verifier
