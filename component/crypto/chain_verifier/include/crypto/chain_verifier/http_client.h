// The HTTP client that a host provides. The module opens no connection itself.
#pragma once

#include <vyr/async_operation.h>
#include <vyr/io.h>
#include <vyr/range.h>
#include <vyr/vector.h>

#include <string_view>

namespace crypto::chain_verifier {

struct HttpHeader
{
    std::string_view name;
    /// Without the white space around it.
    std::string_view value;
};

using HttpHeaders = vyr::vector_t<HttpHeader>;

enum class HttpMethod : std::uint32_t
{
    Get = 0,
    Post = 1,
};

/// The views are valid during MakeRequestAsync only.
struct HttpRequestParameters
{
    HttpHeaders headers = {};
    /// For both time-outs 0 leaves the choice to the client.
    std::uint32_t connectTimeoutMs = 0;
    std::uint32_t timeoutMs = 0;
    /// Far more than servers chain, and the end of a loop of redirects.
    std::uint32_t maxRedirects = 30;
    vyr::ByteRange body = {};
    HttpMethod method = HttpMethod::Get;
    std::string_view userAgent = {};
    std::string_view referer = {};
};

struct HttpRequestOptions
{
    /// The bits mean what the host says; the module sets none.
    std::uint32_t flags = 0;
};

inline constexpr std::uint16_t kHttpStatusOk = 200;

/// The views are valid during RequestCompleted only.
struct HttpResponse
{
    HttpHeaders headers = {};
    std::string_view version = {};
    std::uint16_t statusCode = 0;
    std::string_view reason = {};
    /// Where the redirects ended.
    std::string_view finalUri = {};
};

struct IHttpRequestCallback : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xBD5530D4;

    /// On any thread, possibly before MakeRequestAsync has returned. `response` may be null.
    virtual vyr::result_t RequestCompleted(vyr::result_t result, const HttpResponse* response) = 0;
};

struct IHttpClient : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x7E5A41C3;

    /// After a success the callback is called exactly once, also after Cancel; after a failure never. The response
    /// stream is left alone from then on, and the controller's Wait returns when the callback has.
    virtual vyr::result_t MakeRequestAsync(std::string_view uri, const HttpRequestParameters& parameters,
                                           const HttpRequestOptions& options, vyr::IIO* requestStream,
                                           vyr::IIO* responseStream, IHttpRequestCallback* callback,
                                           vyr::IAsyncOperationController** controller) = 0;
};

struct HttpClientSettings
{
    bool followRedirects = false;
};

struct IHttpClientFactory : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC0BE1BD0;

    virtual vyr::result_t CreateHttpClient(const HttpClientSettings& settings, IHttpClient** client) = 0;
};

} // namespace crypto::chain_verifier
