/*
 * Runs HTTP GET requests in the background, with a thread and a TransferLoop for each client.
 * MakeRequestAsync checks the arguments, prepares a request, queues it on the loop and returns the
 * request itself as the controller. The factory passes its response limit on to its clients, and
 * they pass it to their requests. Exceptions are turned into result codes before they can cross
 * the interfaces.
 */
#include "http/transfer_loop.h"

#include <host/error.h>
#include <host/http_client.h>
#include <os/thread.h>
#include <vyr/manage_exception.h>
#include <vyr/native_file.h>

namespace host {

using namespace crypto::chain_verifier;

namespace {

/// Inside a handler.
vyr::result_t ResultOfCurrentException() noexcept
try
{
    // Throws the current exception again, so that one list of handlers serves several methods.
    // With no exception being handled, this would end the process.
    throw;
}
catch (const Error& error)
{
    return error.Code();
}
catch (...)
{
    return vyr::ManageException();
}

class HttpClient : public vyr::Implements<IHttpClient>
{
public:
    HttpClient(const HttpClientSettings& settings, std::uint64_t maxResponseSize)
        : settings_(settings), maxResponseSize_(maxResponseSize)
    {
        // The thread shares the loop, since a callback on that thread may be the one to release the client.
        Check(vyr::ResultFromOsError(thread_.Start([loop = loop_] { loop->Run(); })), "cannot start a thread");
    }

    ~HttpClient() { loop_->Stop(); }

    vyr::result_t MakeRequestAsync(std::string_view uri, const HttpRequestParameters& parameters,
                                   const HttpRequestOptions& options, vyr::IIO* requestStream, vyr::IIO* responseStream,
                                   IHttpRequestCallback* callback, vyr::IAsyncOperationController** controller) override
    try
    {
        if (!responseStream || !callback || !controller)
            return vyr::errInvalidArgument;
        // Whatever the client does not implement is refused, so a caller is not left believing
        // that a body or a flag took effect.
        if (parameters.method != HttpMethod::Get || !parameters.body.empty() || requestStream || options.flags != 0)
            return vyr::errNotSupported;

        // The request's wake function shares ownership of the loop, so it can still be called by a
        // controller that outlives the client.
        auto request =
            vyr::MakeObject<HttpRequest>(responseStream, callback, maxResponseSize_, [loop = loop_] { loop->Wake(); });
        // Has to precede Add: from then on the loop's thread can work on the request.
        request->Prepare(std::string(uri), parameters, settings_.followRedirects);
        loop_->Add(request);
        *controller = request.detach();
        return vyr::sOK;
    }
    catch (...)
    {
        return ResultOfCurrentException();
    }

private:
    HttpClientSettings settings_;
    std::uint64_t maxResponseSize_;
    // Declared before the thread, so it exists when the constructor starts the thread and is
    // released after the thread object is destroyed.
    std::shared_ptr<TransferLoop> loop_ = std::make_shared<TransferLoop>();
    os::Thread thread_;
};

class HttpClientFactory : public vyr::Implements<IHttpClientFactory>
{
public:
    explicit HttpClientFactory(std::uint64_t maxResponseSize) noexcept : maxResponseSize_(maxResponseSize) {}

    vyr::result_t CreateHttpClient(const HttpClientSettings& settings, IHttpClient** client) override
    try
    {
        // A static local runs the global initialisation once, even with several threads calling,
        // and before any client exists. Its outcome is kept, so after a failure each later call is
        // refused too.
        static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (initialised != CURLE_OK)
            return vyr::errNotInitialized;
        *client = vyr::MakeObject<HttpClient>(settings, maxResponseSize_).detach();
        return vyr::sOK;
    }
    catch (...)
    {
        return ResultOfCurrentException();
    }

private:
    std::uint64_t maxResponseSize_;
};

} // namespace

vyr::intrusive_ptr<IHttpClientFactory> CreateHttpClientFactory(std::uint64_t maxResponseSize)
{
    return vyr::MakeObject<HttpClientFactory>(maxResponseSize);
}

} // namespace host
