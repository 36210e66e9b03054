// A collection of chains that the module assembles itself.
#pragma once

#include <internal/crypto_provider/certificate_chain.h>
#include <vyr/implements.h>
#include <vyr/manage_exception.h>

namespace crypto::crypto_provider::common {

// Holds what does not depend on the class of chain, so that it is compiled once in the source file
// and not for each instantiation. CreateChain is left to the template below.
class CertificateChainsBaseImpl : public vyr::Implements<ICertificateChains>
{
public:
    CertificateChainsBaseImpl(vyr::ITracer* tracer, ChainsOrigin origin);

    vyr::result_t GetChainsCount(std::uint32_t* count) override;
    vyr::result_t GetChain(std::uint32_t index, ICertificateChain** chain) override;
    vyr::result_t AddChain(ICertificateChain* chain) override;
    ChainsOrigin GetChainsOrigin() override { return origin_; }

protected:
    const vyr::TracerHolder& Tracer() const noexcept { return tracer_; }

private:
    vyr::TracerHolder tracer_;
    ChainsOrigin origin_;
    ChainList chains_;
};

/// `Chain` is constructed from a tracer.
template <class Chain>
class CertificateChainsBase : public CertificateChainsBaseImpl
{
public:
    using CertificateChainsBaseImpl::CertificateChainsBaseImpl;

    // The new chain is handed to the caller but does not join the collection; that takes a
    // separate call to AddChain.
    vyr::result_t CreateChain(ICertificateChain** chain) override
    try
    {
        *chain = vyr::MakeObject<Chain, ICertificateChain>(Tracer()).detach();
        return vyr::sOK;
    }
    VYR_CATCH_ALL(Tracer())
};

// A free function, so that its address can be given to a provider as the maker of its collections.
// It has no try block: an exception reaches the caller.
template <class Chain>
vyr::intrusive_ptr<ICertificateChains> CreateCertificateChains(vyr::ITracer* tracer, ChainsOrigin origin)
{
    return vyr::MakeObject<CertificateChainsBase<Chain>>(tracer, origin);
}

} // namespace crypto::crypto_provider::common
