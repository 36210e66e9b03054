// Where the branches of one verification end, and what keeps them from doing the same work twice.
#pragma once

#include "async/cancellable.h"
#include "internal_certificates_chain.h"

#include <vyr/hash.h>
#include <vyr/implements.h>

#include <set>

namespace crypto::chain_verifier {

/// Used on the verifying thread only. Two chains are the same when they have the same certificates in the same order.
struct IChainVerificationResultCollector : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x0987CDE4;

    virtual vyr::result_t AcceptChainVerificationResult(InternalCertificatesChain chain) = 0;
    // These two also record the chain, and throw when a thumbprint cannot be had.
    virtual bool HasChainAlreadyBeenBuilt(const InternalCertificatesChain& chain) = 0;
    virtual bool HasChainAlreadyBeenValidated(const InternalCertificatesChain& chain) = 0;
    /// What the collector cancels when it has seen enough; null for nothing.
    virtual vyr::result_t SetCancellable(vyr::intrusive_ptr<ICancellable> cancellable) = 0;
};

/// Cross-certificates multiply the paths; this bounds the work and the memory of one verification.
inline constexpr std::uint32_t kMaxBuiltChains = 1000;

class ChainVerificationResultCollectorBase : public vyr::Implements<IChainVerificationResultCollector>
{
public:
    /// True for every chain once `maxBuiltChains` are recorded.
    bool HasChainAlreadyBeenBuilt(const InternalCertificatesChain& chain) override;
    bool HasChainAlreadyBeenValidated(const InternalCertificatesChain& chain) override;
    vyr::result_t SetCancellable(vyr::intrusive_ptr<ICancellable> cancellable) override;

protected:
    struct Statistics
    {
        std::size_t chainsBuilt;
        std::size_t chainsValidated;
    };

    ChainVerificationResultCollectorBase(vyr::ITracer* tracer, std::uint32_t maxBuiltChains);

    Statistics GetStatistics() const noexcept { return {builtChains_.size(), validatedChains_.size()}; }
    ICancellable* GetCancellable() const noexcept { return cancellable_.get(); }

    vyr::TracerHolder tracer_;

private:
    using ChainKeys = std::set<vyr::Bytes, vyr::BytesLess>;

    std::uint32_t maxBuiltChains_;
    ChainKeys builtChains_;
    ChainKeys validatedChains_;
    vyr::intrusive_ptr<ICancellable> cancellable_;
};

} // namespace crypto::chain_verifier
