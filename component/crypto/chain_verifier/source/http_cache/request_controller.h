// One caller's handle on a request to the cache.
#pragma once

#include <vyr/async_operation.h>
#include <vyr/implements.h>
#include <vyr/sync.h>
#include <vyr/tracer.h>

#include <memory>

namespace crypto::chain_verifier {

class HttpCacheImpl;
struct PendingDownload;

class RequestController : public vyr::Implements<vyr::IAsyncOperationController>
{
public:
    /// `download` is null for a request that is answered from memory.
    RequestController(vyr::ITracer* tracer, HttpCacheImpl* cache, const std::shared_ptr<PendingDownload>& download);
    ~RequestController();

    vyr::result_t Wait() override;
    vyr::result_t WaitFor(std::uint32_t milliseconds) override;
    /// For this caller alone: the download goes on, and its response may be stored.
    vyr::result_t Cancel() override;
    vyr::result_t GetRequestProgress(vyr::RequestProgressInfo& progress) override;

    /// Finishes the request. Called once, after the caller's callback.
    void SetFinalProgressInfo(const vyr::RequestProgressInfo& progress) noexcept;

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<HttpCacheImpl> cache_;
    std::weak_ptr<PendingDownload> download_;
    vyr::RequestProgressInfo finalProgress_;
    vyr::Event finishedEvent_{/*autoReset=*/false};
};

} // namespace crypto::chain_verifier
