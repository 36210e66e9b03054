// Everything that a crypto provider does without the operating system.
#pragma once

#include "common/provider_object_makers.h"

#include <internal/crypto_provider/crypto_provider.h>
#include <vyr/implements.h>

#include <memory>

namespace crypto::crypto_provider::openssl {
class PublicKeyCache;
}

namespace crypto::crypto_provider::common {

/// A derived class adds the verification of files and the revocation check.
class CryptoProviderBase : public vyr::Implements<ICryptoProvider>
{
public:
    /// With the module's own certificates and chains.
    explicit CryptoProviderBase(vyr::ITracer* tracer);
    /// CreateCertificate, BuildCertificateChain and WrapExistingChains then make the derived provider's classes.
    CryptoProviderBase(vyr::ITracer* tracer, ProviderObjectMakers makers);

    vyr::result_t CreateCertificate(vyr::ByteRange body, ICertificate** certificate) override;
    vyr::result_t CreateCertificateStore(ICertificateStore** store) override;
    vyr::result_t OpenSystemCertificateStore(const vyr::u16string_t& name, std::uint32_t flags,
                                             ICertificateStore** store) override;
    vyr::result_t GetCatalogueVerifier(ICatalogueVerifier** verifier) override;
    vyr::result_t BuildCertificateChain(ICertificate* certificate, ICertificateStore* untrustedStore,
                                        const VerificationTimeStamp& timeToCheck, bool allowNetworkUsageForUrlRetrieval,
                                        vyr::IObject* checker, ITrustedCertificateProvider* trustedProvider,
                                        ChainType chainType, ICertificateChains** chains) override;
    vyr::result_t VerifyChainPolicy(ChainPolicy policy, ICertificateChain* chain,
                                    vyr::datetime::TimeValue time) override;
    vyr::result_t IsSystemRoot(ICertificateChain* chain) override;
    vyr::result_t WrapExistingChain(const vyr::vector_t<vyr::ByteRange>& bodies, ChainStatus status,
                                    ICertificateChain** chain) override;
    vyr::result_t WrapExistingChains(const ChainList& chains, ChainsOrigin origin,
                                     ICertificateChains** collection) override;
    vyr::result_t CreateCertificatePathValidator(ICertificatePathValidator** validator) override;

protected:
    const vyr::TracerHolder& Tracer() const noexcept { return tracer_; }

private:
    vyr::result_t ValidatePath(ICertificateChain* chain, KeyPurpose purpose, vyr::datetime::TimeValue time);

    vyr::TracerHolder tracer_;
    ProviderObjectMakers makers_;
    /// Kept alive here for the digest verifiers, which come and go with each request.
    const std::shared_ptr<openssl::PublicKeyCache> keys_;
};

} // namespace crypto::crypto_provider::common
