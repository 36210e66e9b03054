// A cache of responses in front of the host's HTTP client.
#pragma once

#include <crypto/chain_verifier/http_client.h>

namespace crypto::chain_verifier {

struct HttpCacheStats
{
    /// The bytes of all stored responses, bodies and headers.
    std::uint64_t totalSize = 0;
    /// Stored responses and downloads under way.
    std::uint64_t entries = 0;
    /// Stored responses.
    std::uint64_t readyEntries = 0;

    bool operator==(const HttpCacheStats&) const = default;
};

/// May be used from any thread. Releasing it cancels its downloads and waits for them, so a callback must not.
struct IHttpCache : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xBA65B23D;

    /// As IHttpClient's. A plain GET is answered from memory while its response is fresh, and else shares one download
    /// with the other callers of its URI. Any other request goes to the client as it is.
    virtual vyr::result_t MakeRequestAsync(std::string_view uri, const HttpRequestParameters& parameters,
                                           const HttpRequestOptions& options, vyr::IIO* requestStream,
                                           vyr::IIO* responseStream, IHttpRequestCallback* callback,
                                           vyr::IAsyncOperationController** controller) = 0;
    virtual HttpCacheStats GetStats() = 0;
};

/// A response above either limit is delivered but not stored.
struct HttpCacheSettings
{
    std::uint64_t maxTotalSizeBytes = 0;
    std::uint64_t maxEntrySizeBytes = 0;

    bool operator==(const HttpCacheSettings&) const = default;
};

struct IHttpCacheSettings : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xB75F54EA;

    /// Evicts down to the new limits at once.
    virtual vyr::result_t SetSettings(const HttpCacheSettings* settings) = 0;
    virtual vyr::result_t GetSettings(HttpCacheSettings* settings) = 0;
};

/// Its creation requires HttpCacheSettings, and the locator's ICurrentTimeProvider and IHttpClientFactory.
inline constexpr vyr::clsid_t kHttpCacheClassId = 0x961D8C2B;

} // namespace crypto::chain_verifier
