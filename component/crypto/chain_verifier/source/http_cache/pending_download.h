// One request to the host's client, and the callers that wait for it.
#pragma once

#include "http_cache/cache_entries.h"
#include "http_cache/request_controller.h"

namespace crypto::chain_verifier {

struct Waiter
{
    vyr::intrusive_ptr<IHttpRequestCallback> callback;
    vyr::intrusive_ptr<vyr::IIO> stream;
    vyr::intrusive_ptr<RequestController> controller;

    void Deliver(const CachedResponse& response) const noexcept
    {
        response.DeliverResponseToClient(*stream, *callback);
        controller->SetFinalProgressInfo(response.GetFinalProgress());
    }
};

using Waiters = vyr::vector_t<Waiter>;

/// Guarded by the cache's lock. The host's callback shares it, so the body is there for as long as the host may write.
/// All that its delivery needs is allocated beforehand: nothing can then fail and leave a caller waiting.
struct PendingDownload
{
    enum class State
    {
        Downloading,
        /// The host has reported, and the response is about to be accepted.
        Completed,
        /// Accepted, or failed to start. The waiters are gone, and `position` means nothing.
        Ended,
    };

    State state = State::Downloading;
    CacheEntries::Position position;
    vyr::datetime::TimeValue requestTime;
    vyr::Bytes body;
    vyr::intrusive_ptr<vyr::IIO> bodyStream;
    std::shared_ptr<CachedResponse> response;
    Waiters waiters;
    /// From the return of the host's call to the end of the download.
    vyr::intrusive_ptr<vyr::IAsyncOperationController> hostController;
    /// Set when the host's call has returned, with or without a controller.
    vyr::Event hostControllerEvent{/*autoReset=*/false};
};

} // namespace crypto::chain_verifier
