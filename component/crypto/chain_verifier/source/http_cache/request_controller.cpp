/*
 * Answers a caller's questions about its request from the cache while the download concerns that
 * caller, and from the stored final progress afterwards. The link to the download is weak because
 * the download's waiters hold this controller, and a strong one would close a cycle.
 */
#include "http_cache/request_controller.h"

#include "http_cache/http_cache_impl.h"

#include <vyr/framework.h>

namespace crypto::chain_verifier {

RequestController::RequestController(vyr::ITracer* tracer, HttpCacheImpl* cache,
                                     const std::shared_ptr<PendingDownload>& download)
    : tracer_(tracer), cache_(cache), download_(download)
{}

RequestController::~RequestController() = default;

vyr::result_t RequestController::Wait()
{
    // Must not be called from the caller's own callback, since the event is set only after that
    // returns.
    finishedEvent_.Wait();
    return vyr::sOK;
}

vyr::result_t RequestController::WaitFor(std::uint32_t milliseconds)
{
    return finishedEvent_.WaitFor(milliseconds);
}

vyr::result_t RequestController::Cancel()
try
{
    const std::shared_ptr<PendingDownload> download = download_.lock();
    return download ? cache_->Cancel(*download, *this) : vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

vyr::result_t RequestController::GetRequestProgress(vyr::RequestProgressInfo& progress)
try
{
    const std::shared_ptr<PendingDownload> download = download_.lock();
    const vyr::result_t result = download ? cache_->GetRequestProgress(*download, *this, progress) : vyr::sFalse;
    VYR_RETURN_IF_FAILED(tracer_, result);
    if (result == vyr::sFalse)
    {
        // The callback may still be running, so `finalProgress_` may not be written yet.
        finishedEvent_.Wait();
        progress = finalProgress_;
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

void RequestController::SetFinalProgressInfo(const vyr::RequestProgressInfo& progress) noexcept
{
    // Written before the event is set, because readers take no lock.
    finalProgress_ = progress;
    finishedEvent_.Set();
}

} // namespace crypto::chain_verifier
