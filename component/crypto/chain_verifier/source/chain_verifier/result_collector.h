// The collector that keeps the best chain, and stops the verification at the first one without errors.
#pragma once

#include "chain_verifier/result_collector_base.h"

namespace crypto::chain_verifier {

class ChainVerificationResultCollector : public ChainVerificationResultCollectorBase
{
public:
    ChainVerificationResultCollector(vyr::ITracer* tracer, std::uint32_t maxBuiltChains);

    vyr::result_t AcceptChainVerificationResult(InternalCertificatesChain chain) override;

    /// Of equally good chains the first. Empty when none was reported, and then its zero status vouches for nothing.
    InternalCertificatesChain TakeResults();

private:
    std::uint32_t chainsAccepted_ = 0;
    InternalCertificatesChain bestResult_;
};

} // namespace crypto::chain_verifier
