/*
 * Runs a chain revocation check on a worker thread and lets callers wait for it with a timeout.
 * Run starts the task; ExecuteImpl stores the result, signals completed_ and hands the object to
 * the agent for joining. The observer hears of the join from Join or, if the hand-over fails, from
 * the worker itself. startMutex_ keeps either report behind that of the start.
 */
#include "winapi/async_chain_revocation_verifier.h"

namespace crypto::crypto_provider::winapi {

AsyncChainRevocationVerifier::AsyncChainRevocationVerifier(vyr::ITracer* tracer, RevocationRequest request,
                                                           std::shared_ptr<WorkerPool> workers,
                                                           std::shared_ptr<JoinerAgent> agent,
                                                           std::shared_ptr<ThreadObserver> observer)
    : tracer_(tracer), request_(std::move(request)), workers_(std::move(workers)), agent_(std::move(agent)),
      observer_(std::move(observer))
{
    VYR_TRACE_DEBUG(tracer_, "this=" << this);
}

AsyncChainRevocationVerifier::~AsyncChainRevocationVerifier()
{
    VYR_TRACE_DEBUG(tracer_, "this=" << this);
}

vyr::result_t AsyncChainRevocationVerifier::Run()
try
{
    // Held until OnThreadStarted has returned, so that a worker which finishes at once cannot
    // report its join first.
    const std::lock_guard lock(startMutex_);
    // The task carries a pointer to this object, which keeps it alive while the worker runs even
    // if the caller lets go.
    VYR_RETURN_IF_FAILED(tracer_,
                         workers_->Start([self = vyr::intrusive_ptr(this)] { self->ExecuteImpl(); }, finished_));
    observer_->OnThreadStarted();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t AsyncChainRevocationVerifier::TimedWait(uint32_t timeoutMs)
{
    VYR_TRACE_DEBUG(tracer_, "this=" << this << ", timeout=" << timeoutMs);
    return completed_.WaitFor(timeoutMs);
}

vyr::result_t AsyncChainRevocationVerifier::Join()
{
    VYR_TRACE_DEBUG(tracer_, "this=" << this);
    {
        const std::lock_guard lock(startMutex_);
        finished_->Wait();
        observer_->OnThreadJoined();
    }
    VYR_TRACE_DEBUG(tracer_, "Thread joined");
    return vyr::sOK;
}

void AsyncChainRevocationVerifier::TraceRevocationUnknown()
{
    if (unverified_)
        TraceUnverifiedList(tracer_, request_, *unverified_);
}

void AsyncChainRevocationVerifier::ExecuteImpl() noexcept
{
    VYR_TRACE_DEBUG(tracer_, "this=" << this);
    const vyr::result_t result = CheckChainRevocation(tracer_, request_, cancelled_, unverified_);
    VYR_TRACE_IF_FAILED(tracer_, Warning, result);
    // Stored before the event is set, so that a waiter woken by it finds the result in place.
    result_ = result;
    completed_.Set();

    if (vyr::FAILED(HandOverToAgent()))
    {
        // Nobody will call Join, and the provider must not wait for that for ever.
        const std::lock_guard lock(startMutex_);
        observer_->OnThreadJoined();
    }
}

// An exception has to become a failed result here, because ExecuteImpl is noexcept and must still
// report the join.
vyr::result_t AsyncChainRevocationVerifier::HandOverToAgent() noexcept
try
{
    return agent_->AddEntry(this);
}
VYR_CATCH_ALL(tracer_)

} // namespace crypto::crypto_provider::winapi
