/*
 * Defers one building step: a chain is wrapped in a task that later hands it to the builder, whose
 * new branches come back here as further tasks.
 */
#include "builder/chain_build_initiator.h"

#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

class ChainBuildInitiator : public vyr::Implements<IRunnable>
{
public:
    ChainBuildInitiator(vyr::ITracer* tracer, vyr::intrusive_ptr<IChainBuilder> builder,
                        IChainVerificationResultCollector& collector, InternalCertificatesChain chain)
        : tracer_(tracer), builder_(std::move(builder)), collector_(collector), chain_(std::move(chain))
    {}

    vyr::result_t Run(RunMode mode) override
    try
    {
        VYR_TRACE_DEBUG(tracer_, "this=" << this << ", mode=" << mode);
        // Tear-down returns before the collector or the builder is used.
        if (mode == RunMode::TearDown)
            VYR_RETURN(tracer_, vyr::sFalse, "Stopping");
        // Asked when the task runs and not when it is queued, so a chain that was built while this
        // one waited is caught too. Two branches that reach the same certificates thus cost one
        // build.
        if (collector_.HasChainAlreadyBeenBuilt(chain_))
            VYR_RETURN(tracer_, vyr::sOK, "Chain has already been built");
        return builder_->BuildCertificateChain(chain_, collector_);
    }
    VYR_CATCH_ALL(tracer_)

private:
    vyr::TracerHolder tracer_;
    // Keeps the builder alive until the task is gone; the collector below has no such hold.
    vyr::intrusive_ptr<IChainBuilder> builder_;
    IChainVerificationResultCollector& collector_;
    InternalCertificatesChain chain_;
};

} // namespace

vyr::result_t QueueChainBuild(vyr::ITracer* tracer, IAsyncManager& asyncManager,
                              vyr::intrusive_ptr<IChainBuilder> builder, IChainVerificationResultCollector& collector,
                              InternalCertificatesChain chain)
{
    return asyncManager.AddRunnable(
        vyr::MakeObject<ChainBuildInitiator>(tracer, std::move(builder), collector, std::move(chain)));
}

} // namespace crypto::chain_verifier
