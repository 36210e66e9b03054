/*
 * Creates the engine's objects and hands them out as interface pointers, so that callers need not
 * know the concrete classes. Two of these are adapters defined here: they bind the arguments that
 * stay the same for one verification to a host's service, and so present it under the narrower
 * interface that the engine calls. The factory has no data of its own, which lets a single object
 * serve the whole process.
 */
#include "internal_factory.h"

#include "download/certificate_downloader_impl.h"

#include <vyr/framework.h>
#include <vyr/singleton.h>

namespace crypto::chain_verifier {
namespace {

// Supplies the fixed `context` on each lookup, so the engine passes the child certificate alone.
// The provider is held by plain reference and is not kept alive.
class TrustedCertificateProviderAdapter : public vyr::Implements<ITrustedCertificateProvider>
{
public:
    TrustedCertificateProviderAdapter(IContextTrustedCertificateProvider& provider, std::uint32_t context) noexcept
        : provider_(provider), context_(context)
    {}

    vyr::result_t FindParentCertificates(vyr::ByteRange child, CertificateBodies& parents) override
    {
        return provider_.FindParentCertificates(context_, child, parents);
    }

private:
    IContextTrustedCertificateProvider& provider_;
    std::uint32_t context_;
};

// Binds policy, OCSP response and time to a checker, leaving the certificates and the callback to
// each call. The checker is a plain reference and the response a view, so both the object and the
// bytes must stay in place for as long as calls may come through the adapter.
class RevocationCheckerAdapter : public vyr::Implements<IChainRevocationChecker>
{
public:
    RevocationCheckerAdapter(ICertificatesRevocationChecker& checker, std::uint32_t revocationCheckPolicy,
                             vyr::ByteRange ocspResponse, vyr::datetime::TimeValue timestamp) noexcept
        : checker_(checker), revocationCheckPolicy_(revocationCheckPolicy), ocspResponse_(ocspResponse),
          timestamp_(timestamp)
    {}

    vyr::result_t CheckCertificatesRevocation(std::span<const vyr::ByteRange> certificates,
                                              ICertificatesRevocationCheckerCallback* callback,
                                              vyr::IAsyncOperationController** controller) override
    {
        // The callback and the controller go straight through, so results reach the engine without
        // passing the adapter. The response comes before the policy here, the reverse of the
        // constructor's order.
        return checker_.CheckCertificatesRevocation(certificates, ocspResponse_, revocationCheckPolicy_, timestamp_,
                                                    callback, controller);
    }

private:
    ICertificatesRevocationChecker& checker_;
    std::uint32_t revocationCheckPolicy_;
    vyr::ByteRange ocspResponse_;
    vyr::datetime::TimeValue timestamp_;
};

class InternalFactory final : public IInternalFactory
{
public:
    vyr::intrusive_ptr<ICertificateChainVerifierImpl>
    CreateCertificateChainVerifierImpl(vyr::ITracer* tracer, EngineServices services) override
    {
        return vyr::MakeObject<CertificateChainVerifierImpl>(tracer, std::move(services));
    }

    vyr::intrusive_ptr<IChainBuilder> CreateCertificateChainBuilder(vyr::ITracer* tracer,
                                                                    ChainBuilderContext context) override
    {
        return vyr::MakeObject<CertificateChainBuilder>(tracer, std::move(context));
    }

    vyr::intrusive_ptr<ITrustedCertificateProvider>
    CreateTrustedCertificateProviderAdapter(IContextTrustedCertificateProvider& provider,
                                            std::uint32_t context) override
    {
        return vyr::MakeObject<TrustedCertificateProviderAdapter>(provider, context);
    }

    vyr::intrusive_ptr<IChainRevocationChecker>
    CreateChainRevocationChecker(ICertificatesRevocationChecker& checker, std::uint32_t revocationCheckPolicy,
                                 vyr::ByteRange ocspResponse, vyr::datetime::TimeValue timestamp) override
    {
        return vyr::MakeObject<RevocationCheckerAdapter>(checker, revocationCheckPolicy, ocspResponse, timestamp);
    }

    vyr::intrusive_ptr<IParentCertificatesProvider>
    CreateParentCertificatesProvider(vyr::ITracer* tracer, vyr::intrusive_ptr<ICryptoProvider> cryptoProvider,
                                     vyr::intrusive_ptr<ICertificateStore> store,
                                     vyr::intrusive_ptr<IHttpCache> httpCache) override
    {
        // The crypto provider and the HTTP cache go to the downloader alone; the provider of
        // parents gets the store and the finished downloader, whose only reference is moved into
        // it.
        auto downloader =
            vyr::MakeObject<CertificateDownloaderImpl>(tracer, std::move(cryptoProvider), std::move(httpCache));
        return vyr::MakeObject<ParentCertificatesProvider>(tracer, std::move(store), std::move(downloader));
    }

    vyr::result_t GetDigestVerifier(vyr::ITracer* tracer,
                                    vyr::intrusive_ptr<crypto_provider::IDigestVerifier>& digestVerifier) override
    try
    {
        VYR_TRACE_BEGIN(tracer, Debug);
        // Assigned only once creation has succeeded: if it throws, the handler below turns the
        // exception into a result code and the caller's pointer keeps its old value.
        digestVerifier = crypto_provider::openssl::CreateDigestVerifier(tracer);
        VYR_RETURN_END(tracer, Debug, vyr::sOK);
    }
    VYR_CATCH_ALL(tracer)
};

// constinit rules out dynamic initialisation of this holder, so its use does not depend on the
// order in which source files initialise their statics.
constinit vyr::Singleton<InternalFactory> factory;

} // namespace

IInternalFactory* GetInternalFactory()
{
    // The pointer is borrowed from the singleton, so callers must not delete it.
    return &factory.Get();
}

} // namespace crypto::chain_verifier
