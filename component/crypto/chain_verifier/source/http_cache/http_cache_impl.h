// The HTTP cache proper: one download for each URI, shared by its callers, and kept for as long as its headers allow.
#pragma once

#include "async/cancellable.h"
#include "http_cache/pending_download.h"

#include <crypto/current_time_provider/current_time_provider.h>
#include <crypto_internal/agent.h>
#include <vyr/sync.h>

namespace crypto::chain_verifier {

/// Its requests keep it alive, so its owner cancels it before letting go. One lock guards all state; it is not held
/// while the host's client, a host controller or a caller's callback or stream is called, nor during a wait.
class HttpCacheImpl : public vyr::Implements<IHttpCache, IHttpCacheSettings, ICancellable>
{
public:
    HttpCacheImpl(vyr::ITracer* tracer,
                  vyr::intrusive_ptr<current_time_provider::ICurrentTimeProvider> currentTimeProvider,
                  vyr::intrusive_ptr<IHttpClient> httpClient, const HttpCacheSettings& settings);
    ~HttpCacheImpl();

    vyr::result_t MakeRequestAsync(std::string_view uri, const HttpRequestParameters& parameters,
                                   const HttpRequestOptions& options, vyr::IIO* requestStream, vyr::IIO* responseStream,
                                   IHttpRequestCallback* callback,
                                   vyr::IAsyncOperationController** controller) override;
    HttpCacheStats GetStats() override;
    vyr::result_t SetSettings(const HttpCacheSettings* settings) override;
    vyr::result_t GetSettings(HttpCacheSettings* settings) override;
    /// For good. Returns when the host has ended every download and the agent's thread is gone.
    void Cancel() override;

    /// Withdraws one caller from a download.
    vyr::result_t Cancel(PendingDownload& download, const RequestController& controller);
    /// sFalse when the download no longer concerns that caller.
    vyr::result_t GetRequestProgress(PendingDownload& download, const RequestController& controller,
                                     vyr::RequestProgressInfo& progress);

private:
    class RequestCallback;
    using HostController = vyr::intrusive_ptr<vyr::IAsyncOperationController>;

    /// The host's operation is over only some time after its callback, and that cannot be awaited from within it.
    struct WaitEventProcessor
    {
        vyr::result_t operator()(const HostController& controller) const { return controller->Wait(); }
    };

    /// What a request must still do once the lock is left; neither is set for one that has joined a download.
    struct Admission
    {
        std::shared_ptr<const CachedResponse> hit;
        std::shared_ptr<PendingDownload> toStart;
    };

    // These need the lock.
    Admission Admit(std::string_view uri, vyr::datetime::TimeValue now, Waiter& waiter);
    std::shared_ptr<PendingDownload> MakeDownload(CacheEntries::Position position, vyr::datetime::TimeValue now) const;
    void StoreIfAllowed(const PendingDownload& download, vyr::datetime::TimeValue responseTime) noexcept;
    void HandToAgent(const HostController& hostController) noexcept;
    Waiters EndDownload(PendingDownload& download) noexcept;

    vyr::result_t StartDownload(const std::shared_ptr<PendingDownload>& download, std::string_view uri,
                                const HttpRequestParameters& parameters, const RequestController& starter);
    void AbandonDownload(PendingDownload& download, const RequestController& starter) noexcept;
    vyr::result_t RequestCompleted(PendingDownload& download, vyr::result_t result, const HttpResponse* response);
    void AcceptResponse(PendingDownload& download, const HostController& hostController);
    vyr::RequestProgressInfo GetProgressOrZeros(vyr::IAsyncOperationController& hostController) const;
    std::size_t CountPendingRequests();

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<current_time_provider::ICurrentTimeProvider> currentTimeProvider_;
    vyr::intrusive_ptr<IHttpClient> httpClient_;
    Agent<HostController, WaitEventProcessor> agent_;
    vyr::sync::CriticalSection lock_;
    HttpCacheSettings settings_;
    CacheEntries entries_;
    bool cancelled_ = false;
    /// Set whenever a download has ended.
    vyr::Event changeEvent_{/*autoReset=*/true};
};

} // namespace crypto::chain_verifier
