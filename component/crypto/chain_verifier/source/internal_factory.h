// The maker of the objects that the public verifiers and the engine know by their interfaces only.
#pragma once

#include "chain_verifier/certificate_chain_verifier_impl.h"

#include <crypto/chain_verifier/http_cache.h>

namespace crypto::chain_verifier {

/// The Create operations fail only by throwing. An adapter must not outlive what it was given.
class IInternalFactory
{
public:
    virtual ~IInternalFactory() = default;

    virtual vyr::intrusive_ptr<ICertificateChainVerifierImpl>
    CreateCertificateChainVerifierImpl(vyr::ITracer* tracer, EngineServices services) = 0;
    virtual vyr::intrusive_ptr<IChainBuilder> CreateCertificateChainBuilder(vyr::ITracer* tracer,
                                                                            ChainBuilderContext context) = 0;
    virtual vyr::intrusive_ptr<ITrustedCertificateProvider>
    CreateTrustedCertificateProviderAdapter(IContextTrustedCertificateProvider& provider, std::uint32_t context) = 0;
    virtual vyr::intrusive_ptr<IChainRevocationChecker>
    CreateChainRevocationChecker(ICertificatesRevocationChecker& checker, std::uint32_t revocationCheckPolicy,
                                 vyr::ByteRange ocspResponse, vyr::datetime::TimeValue timestamp) = 0;
    virtual vyr::intrusive_ptr<IParentCertificatesProvider>
    CreateParentCertificatesProvider(vyr::ITracer* tracer, vyr::intrusive_ptr<ICryptoProvider> cryptoProvider,
                                     vyr::intrusive_ptr<ICertificateStore> store,
                                     vyr::intrusive_ptr<IHttpCache> httpCache) = 0;
    /// A new one on every call.
    virtual vyr::result_t GetDigestVerifier(vyr::ITracer* tracer,
                                            vyr::intrusive_ptr<crypto_provider::IDigestVerifier>& digestVerifier) = 0;
};

/// The one factory of the process; never null.
IInternalFactory* GetInternalFactory();

} // namespace crypto::chain_verifier
