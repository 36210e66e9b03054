#include "chain_verifier/result_collector_base.h"

#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

/// The thumbprints from the top down.
vyr::Bytes GetChainKey(const InternalCertificatesChain& chain)
{
    constexpr auto kThumbprintType = crypto_provider::HashType::Sha1;

    vyr::Bytes key;
    key.reserve(chain.certificates.size() * GetDigestSize(kThumbprintType));
    for (auto element = chain.certificates.rbegin(); element != chain.certificates.rend(); ++element)
    {
        vyr::Bytes thumbprint;
        VYR_CHECK_RESULT(element->certificate->GetThumbprint(kThumbprintType, &thumbprint));
        key.append(thumbprint);
    }
    return key;
}

} // namespace

ChainVerificationResultCollectorBase::ChainVerificationResultCollectorBase(vyr::ITracer* tracer,
                                                                           std::uint32_t maxBuiltChains)
    : tracer_(CreateCryptTracer(tracer)), maxBuiltChains_(maxBuiltChains)
{}

bool ChainVerificationResultCollectorBase::HasChainAlreadyBeenBuilt(const InternalCertificatesChain& chain)
{
    if (builtChains_.size() < maxBuiltChains_)
        return !builtChains_.insert(GetChainKey(chain)).second;
    VYR_TRACE_DEBUG(tracer_, "Too many built chains, skipping...");
    return true;
}

bool ChainVerificationResultCollectorBase::HasChainAlreadyBeenValidated(const InternalCertificatesChain& chain)
{
    return !validatedChains_.insert(GetChainKey(chain)).second;
}

vyr::result_t ChainVerificationResultCollectorBase::SetCancellable(vyr::intrusive_ptr<ICancellable> cancellable)
{
    cancellable_ = std::move(cancellable);
    return vyr::sOK;
}

} // namespace crypto::chain_verifier
