// A revocation check on a worker of its own, which the caller may abandon: an agent joins the worker when it ends.
#pragma once

#include "winapi/revocation_check.h"
#include "winapi/thread_observer.h"
#include <crypto_internal/agent.h>
#include <crypto_internal/worker_pool.h>

namespace crypto::crypto_provider::winapi {

struct IJoinable : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x9DB8CF73;

    virtual vyr::result_t Join() = 0;
};

struct IAsyncChainRevocationVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x80D81524;

    virtual vyr::result_t Run() = 0;
    /// sOK when the result is there, sFalse when the time passed first.
    virtual vyr::result_t TimedWait(uint32_t timeoutMs) = 0;
    virtual vyr::result_t GetVerificationResult() = 0;
    /// Once TimedWait gave sOK: where the result is RevocationUnknown for a list that cannot be verified, says so.
    virtual void TraceRevocationUnknown() = 0;
};

struct JoinableProcessor
{
    vyr::result_t operator()(const vyr::intrusive_ptr<IJoinable>& entry) const { return entry->Join(); }
};

using JoinerAgent = Agent<vyr::intrusive_ptr<IJoinable>, JoinableProcessor>;

class AsyncChainRevocationVerifier : public vyr::Implements<IJoinable, IAsyncChainRevocationVerifier>
{
public:
    AsyncChainRevocationVerifier(vyr::ITracer* tracer, RevocationRequest request, std::shared_ptr<WorkerPool> workers,
                                 std::shared_ptr<JoinerAgent> agent, std::shared_ptr<ThreadObserver> observer);
    ~AsyncChainRevocationVerifier();

    vyr::result_t Join() override;

    vyr::result_t Run() override;
    vyr::result_t TimedWait(uint32_t timeoutMs) override;
    vyr::result_t GetVerificationResult() override { return result_; }
    void TraceRevocationUnknown() override;
    /// Asks the check to end as soon as it can, with a result that nobody reads.
    void Cancel() noexcept { cancelled_ = true; }

private:
    void ExecuteImpl() noexcept;
    vyr::result_t HandOverToAgent() noexcept;

    vyr::TracerHolder tracer_;
    const RevocationRequest request_;
    std::shared_ptr<WorkerPool> workers_;
    std::shared_ptr<JoinerAgent> agent_;
    std::shared_ptr<ThreadObserver> observer_;
    /// A worker that ends at once is not counted as joined before it has been counted as started.
    std::mutex startMutex_;
    vyr::Event completed_{/*autoReset=*/true};
    std::atomic<vyr::result_t> result_ = vyr::errInvalidResult;
    std::atomic<bool> cancelled_ = false;
    /// Written by the worker before it sets `completed_`.
    std::optional<uint32_t> unverified_;
    /// Set when the worker is done with this check.
    WorkerPool::Completion finished_;
};

} // namespace crypto::crypto_provider::winapi
