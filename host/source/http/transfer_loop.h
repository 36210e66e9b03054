// Drives all requests of one client on one thread, so that a certificate with many locations costs no more threads.
#pragma once

#include "http/http_request.h"

#include <list>

namespace host {

/// Run belongs to one thread; the rest may be called from any. Every request that was added is completed once.
class TransferLoop
{
public:
    /// Throws Error.
    TransferLoop();

    void Add(vyr::intrusive_ptr<HttpRequest> request);
    void Wake() noexcept;
    /// Makes Run cancel what is left and return. Nothing may be added afterwards.
    void Stop() noexcept;
    void Run() noexcept;

private:
    using Requests = std::list<vyr::intrusive_ptr<HttpRequest>>;

    void StartAdded() noexcept;
    void EndCancelled(bool all) noexcept;
    void EndFinished() noexcept;
    Requests::iterator End(Requests::iterator request, vyr::result_t result) noexcept;

    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi_{curl_multi_init(), &curl_multi_cleanup};
    std::mutex mutex_;
    Requests added_;
    Requests running_;
    std::atomic<bool> stopping_{false};
};

} // namespace host
