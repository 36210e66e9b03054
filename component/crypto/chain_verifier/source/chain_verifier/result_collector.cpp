#include "chain_verifier/result_collector.h"

#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

/// From the best to the worst.
enum class ChainRank
{
    ExtendedValidation,
    Valid,
    WeakSignature,
    RevocationUnchecked,
    Invalid,
    UntrustedRoot,
    PartialChain,
    NotSignatureValid,
};

ChainRank GetChainStatusRank(ChainStatus status) noexcept
{
    constexpr ChainErrors kUnranked = ChainError::NotTimeNested | ChainError::WeakHygiene;
    constexpr ChainErrors kRevocationUnchecked = ChainError::RevocationStatusUnknown | ChainError::OfflineRevocation;

    const ChainErrors errors = status.errors.Without(kUnranked);
    if (errors.Empty())
        return status.infos.Has(ChainInfo::ExtendedValidation) ? ChainRank::ExtendedValidation : ChainRank::Valid;
    if (errors.Has(ChainError::NotSignatureValid))
        return ChainRank::NotSignatureValid;
    if (errors.Has(ChainError::PartialChain))
        return ChainRank::PartialChain;
    if (errors.Has(ChainError::UntrustedRoot))
        return ChainRank::UntrustedRoot;
    if (errors.Without(kRevocationUnchecked | ChainError::WeakSignature))
        return ChainRank::Invalid;
    return errors.HasAny(kRevocationUnchecked) ? ChainRank::RevocationUnchecked : ChainRank::WeakSignature;
}

bool IsBetterChainStatus(ChainStatus a, ChainStatus b) noexcept
{
    return GetChainStatusRank(a) < GetChainStatusRank(b);
}

bool IsGoodEnoughChainStatus(ChainStatus status) noexcept
{
    return status.errors.Empty();
}

} // namespace

ChainVerificationResultCollector::ChainVerificationResultCollector(vyr::ITracer* tracer, std::uint32_t maxBuiltChains)
    : ChainVerificationResultCollectorBase(tracer, maxBuiltChains)
{}

vyr::result_t ChainVerificationResultCollector::AcceptChainVerificationResult(InternalCertificatesChain chain)
try
{
    VYR_TRACE_DEBUG(tracer_, chain);
    ++chainsAccepted_;
    if (!bestResult_.certificates.empty() && !IsBetterChainStatus(chain.status, bestResult_.status))
        return vyr::sOK;

    VYR_TRACE_DEBUG(tracer_, "That is the best chain so far");
    bestResult_ = std::move(chain);
    if (GetCancellable() && IsGoodEnoughChainStatus(bestResult_.status))
    {
        VYR_TRACE_DEBUG(tracer_, "Good enough chain was found, stopping...");
        GetCancellable()->Cancel();
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

InternalCertificatesChain ChainVerificationResultCollector::TakeResults()
{
    const Statistics statistics = GetStatistics();
    VYR_TRACE_DEBUG(tracer_, "bestResult=" << bestResult_.status << ", chainSize=" << bestResult_.certificates.size()
                                           << ", policiesSize=" << bestResult_.validPolicies.size()
                                           << ", chainsBuilt=" << statistics.chainsBuilt << ", chainsValidated="
                                           << statistics.chainsValidated << ", chainsAccepted=" << chainsAccepted_);
    return std::exchange(bestResult_, {});
}

} // namespace crypto::chain_verifier
