// The public face of the HTTP cache. Requests do not hold it, so the host's last release can cancel them.
#include "http_cache/http_cache_impl.h"

#include <internal/chain_verifier/class_factories.h>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::chain_verifier {
namespace {

// Builds the host client and the HttpCacheImpl and forwards all calls to the latter. That object
// is counted separately, because running requests hold it and may keep it alive longer than this
// one.
class HttpCache : public vyr::Implements<IHttpCache, IHttpCacheSettings>
{
public:
    explicit HttpCache(const vyr::ObjectCreationArgs& args)
        : tracer_(crypto_provider::CreateCryptTracer(args.GetTracer()))
    {
        auto timeProvider = args.GetRequiredInterface<current_time_provider::ICurrentTimeProvider>();
        const auto clientFactory = args.GetRequiredInterface<IHttpClientFactory>();
        const auto* const settings = args.GetSettings<HttpCacheSettings>();
        if (!settings)
            VYR_THROW(vyr::InvalidArgumentException, "Null settings");

        vyr::intrusive_ptr<IHttpClient> client;
        // The client has to follow redirects itself, because only a response with the status 200
        // can be stored.
        VYR_CHECK_RESULT(clientFactory->CreateHttpClient({.followRedirects = true}, client.put()));
        // If anything in this constructor throws, the destructor does not run, so Cancel is not
        // called on a null `impl_`.
        impl_ = vyr::MakeObject<HttpCacheImpl>(tracer_, std::move(timeProvider), std::move(client), *settings);
    }

    // Blocks until the downloads in flight have ended, because Cancel waits for them.
    ~HttpCache() { impl_->Cancel(); }

    // Needs no handler of its own, since the called method turns exceptions into results.
    // SetSettings and GetSettings of HttpCacheImpl do not, so they are wrapped here.
    vyr::result_t MakeRequestAsync(std::string_view uri, const HttpRequestParameters& parameters,
                                   const HttpRequestOptions& options, vyr::IIO* requestStream, vyr::IIO* responseStream,
                                   IHttpRequestCallback* callback, vyr::IAsyncOperationController** controller) override
    {
        return impl_->MakeRequestAsync(uri, parameters, options, requestStream, responseStream, callback, controller);
    }

    HttpCacheStats GetStats() override { return impl_->GetStats(); }

    vyr::result_t SetSettings(const HttpCacheSettings* settings) override
    try
    {
        return impl_->SetSettings(settings);
    }
    VYR_CATCH_ALL(tracer_)

    vyr::result_t GetSettings(HttpCacheSettings* settings) override
    try
    {
        return impl_->GetSettings(settings);
    }
    VYR_CATCH_ALL(tracer_)

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<HttpCacheImpl> impl_;
};

} // namespace

vyr::intrusive_ptr<vyr::IObject> CreateHttpCache(const vyr::ObjectCreationArgs& args)
{
    return vyr::MakeObject<HttpCache, vyr::IObject>(args);
}

} // namespace crypto::chain_verifier
