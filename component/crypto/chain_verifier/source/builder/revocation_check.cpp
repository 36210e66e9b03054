/*
 * Hands one chain to the host's revocation service and passes it on to the collector with the
 * outcome added. The callback turns the service's answer into a chain status, which the task
 * merges into its chain through SetResult(). Run() then waits on the operation's controller before
 * it gives the chain away, so the collector sees the chain from that task and not from the
 * service's callback.
 */
#include "builder/revocation_check.h"

#include "async/callback_impl_base.h"

#include <vyr/framework.h>

#include <algorithm>

namespace crypto::chain_verifier {
namespace {

class RevocationCheckerRunnable : public vyr::Implements<IRunnable>
{
public:
    using Result = ChainStatus;

    RevocationCheckerRunnable(vyr::ITracer* tracer, vyr::intrusive_ptr<vyr::IAsyncOperationController> controller,
                              IChainVerificationResultCollector& collector, InternalCertificatesChain chain)
        : tracer_(tracer), controller_(std::move(controller)), collector_(collector), chain_(std::move(chain))
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this);
    }

    ~RevocationCheckerRunnable() { VYR_TRACE_DEBUG(tracer_, "this=" << this); }

    // Merges instead of assigning, so that findings from earlier steps survive: a chain that
    // already carries an error and turns out to be revoked reports both.
    void SetResult(ChainStatus status) noexcept { chain_.status |= status; }

    vyr::result_t Run(RunMode mode) override
    try
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", mode=" << mode);
        // If the wait fails, its error is returned and the collector never gets this chain.
        VYR_RETURN_IF_FAILED(tracer_, controller_->Wait());
        return collector_.AcceptChainVerificationResult(std::move(chain_));
    }
    VYR_CATCH_ALL(tracer_)

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<vyr::IAsyncOperationController> controller_;
    // Held by reference, so the collector has to outlive the task.
    IChainVerificationResultCollector& collector_;
    InternalCertificatesChain chain_;
};

class RevocationCheckerCallback
    : public CallbackImplBase<ICertificatesRevocationCheckerCallback, RevocationCheckerRunnable>
{
public:
    RevocationCheckerCallback(vyr::ITracer* tracer, IAsyncManager* asyncManager)
        : CallbackImplBase(tracer, asyncManager)
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this);
    }

    ~RevocationCheckerCallback() { VYR_TRACE_DEBUG(tracer_, "this=" << this); }

    vyr::result_t CertificateChecked(RevocationStatus resultStatus) override
    try
    {
        VYR_TRACE_INFO(tracer_, "this=" << this << ", resultStatus=" << resultStatus);
        // An empty status adds nothing to the chain when it is merged.
        if (resultStatus == RevocationStatus::NotRevoked)
            return SetCallbackResult({});
        // Whatever is neither NotRevoked nor Revoked counts as unknown, so a new value of the
        // enumeration would be reported as an error and not pass as good.
        return SetCallbackResult(
            {resultStatus == RevocationStatus::Revoked ? ChainError::Revoked : ChainError::RevocationStatusUnknown});
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t CheckFailed(vyr::result_t error) override
    try
    {
        VYR_TRACE_INFO(tracer_, "this=" << this << ", error=" << vyr::FormatResult(error));
        // A failed check is a finding about the chain and does not fail the verification. The
        // error code itself goes to the trace only.
        return SetCallbackResult({ChainError::OfflineRevocation});
    }
    VYR_CATCH_ALL(tracer_)
};

} // namespace

vyr::result_t InitiateCertificateChainRevocationCheck(vyr::ITracer* tracer, IAsyncManager& asyncManager,
                                                      IChainRevocationChecker& checker,
                                                      IChainVerificationResultCollector& collector,
                                                      InternalCertificatesChain chain)
{
    vyr::vector_t<vyr::ByteRange> bodies;
    VYR_PASS_IF_FAILED(GetChainBodies(tracer, chain, bodies));
    // The service takes the certificates in the opposite order to the one GetChainBodies() gives.
    std::reverse(bodies.begin(), bodies.end());

    const auto callback = vyr::MakeObject<RevocationCheckerCallback>(tracer, &asyncManager);
    vyr::intrusive_ptr<vyr::IAsyncOperationController> controller;
    VYR_RETURN_IF_FAILED(tracer, checker.CheckCertificatesRevocation(bodies, callback.get(), controller.put()),
                         "ICertificatesRevocationChecker::CheckCertificatesRevocation() failed");
    // The task needs the controller, which exists only once the check has started, so the chain is
    // moved into it last. Until then a failure simply drops the chain, and the caller gets the
    // error.
    return callback->Attach(
        controller, vyr::MakeObject<RevocationCheckerRunnable>(tracer, controller, collector, std::move(chain)));
}

} // namespace crypto::chain_verifier
