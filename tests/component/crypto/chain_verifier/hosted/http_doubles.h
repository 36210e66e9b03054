// The two ends of an HTTP request as a test plays them: a caller, and a client that does what it is told.
#pragma once

#include <crypto/chain_verifier/http_client.h>
#include <host/error.h>
#include <vyr/implements.h>
#include <vyr/memory_io.h>

#include <functional>
#include <string>

namespace test {

using namespace crypto::chain_verifier;

/// Its fields may be read once Wait has returned.
class Caller : public vyr::Implements<IHttpRequestCallback>
{
public:
    Caller() { host::Check(vyr::memory_io::CreateReadWriteIo(body, stream.put()), "stream"); }

    /// `target` is a client or a cache.
    template <class Target>
    vyr::result_t Start(Target& target, const std::string& url, const HttpRequestParameters& parameters = {})
    {
        return target.MakeRequestAsync(url, parameters, {}, nullptr, stream.get(), this, controller.put());
    }

    vyr::result_t RequestCompleted(vyr::result_t outcome, const HttpResponse* response) override
    {
        ++completions;
        result = outcome;
        status = response ? response->statusCode : 0;
        for (const HttpHeader& header : response ? response->headers : HttpHeaders{})
            headers += std::string(header.name) + "=" + std::string(header.value) + ";";
        if (throws)
            throw std::bad_alloc();
        return vyr::sOK;
    }

    vyr::result_t Wait()
    {
        host::Check(controller->Wait(), "wait");
        return completions == 1 ? result : vyr::errUnexpected;
    }

    bool throws = false;
    int completions = 0;
    vyr::result_t result = vyr::errUnexpected;
    int status = 0;
    std::string headers;
    vyr::Bytes body;
    vyr::intrusive_ptr<vyr::IIO> stream;
    vyr::intrusive_ptr<vyr::IAsyncOperationController> controller;
};

/// An operation that counts as ended, and runs `onCancel` when it is cancelled.
class Operation : public vyr::Implements<vyr::IAsyncOperationController>
{
public:
    explicit Operation(std::function<void()> onCancel = [] {}) : onCancel_(std::move(onCancel)) {}

    vyr::result_t Wait() override { return vyr::sOK; }
    vyr::result_t WaitFor(std::uint32_t) override { return vyr::sOK; }
    vyr::result_t GetRequestProgress(vyr::RequestProgressInfo&) override { return vyr::errNotSupported; }
    vyr::result_t Cancel() override
    {
        std::exchange(onCancel_, [] {})();
        return vyr::sOK;
    }

private:
    std::function<void()> onCancel_;
};

/// Runs the script inside MakeRequestAsync. It is its own factory.
class ScriptedClient : public vyr::Implements<IHttpClientFactory, IHttpClient>
{
public:
    using Script = std::function<vyr::result_t(vyr::IIO& stream, IHttpRequestCallback& callback)>;

    explicit ScriptedClient(Script script) : script_(std::move(script)) {}

    vyr::result_t CreateHttpClient(const HttpClientSettings&, IHttpClient** client) override
    {
        *client = vyr::intrusive_ptr(this).detach();
        return vyr::sOK;
    }

    vyr::result_t MakeRequestAsync(std::string_view, const HttpRequestParameters&, const HttpRequestOptions&, vyr::IIO*,
                                   vyr::IIO* stream, IHttpRequestCallback* callback,
                                   vyr::IAsyncOperationController** controller) override
    {
        const vyr::result_t result = script_(*stream, *callback);
        if (vyr::SUCCEEDED(result))
            *controller = vyr::MakeObject<Operation>().detach();
        return result;
    }

private:
    Script script_;
};

} // namespace test
