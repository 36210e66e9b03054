/*
 * Answers plain GET requests from stored responses, lets callers of one URI share a download, and
 * passes other requests straight to the host's client. Admit decides between a hit, joining and a
 * new download, which StartDownload hands to the client. Once the host has both returned its
 * controller and reported completion, AcceptResponse stores the response if allowed, ends the
 * download and delivers to its waiters. `lock_` guards the entries, the settings and the state and
 * waiters of each download. Waiters get their responses outside the lock, so that a callback may
 * call into the cache.
 */
#include "http_cache/http_cache_impl.h"

#include "http_cache/expiration_time.h"
#include "http_cache/http_date.h"

#include <vyr/framework.h>
#include <vyr/holders.h>
#include <vyr/memory_io.h>

#include <algorithm>

namespace crypto::chain_verifier {

using vyr::datetime::TimeValue;
using vyr::sync::LockGuard;
using State = PendingDownload::State;

static vyr::TextStream& operator<<(vyr::TextStream& stream, const HttpCacheSettings& settings)
{
    return stream << "{maxTotalSizeBytes=" << settings.maxTotalSizeBytes
                  << ", maxEntrySizeBytes=" << settings.maxEntrySizeBytes << "}";
}

namespace {

/// Whether the URI alone decides the response.
bool IsPlainGet(const HttpRequestParameters& parameters, const HttpRequestOptions& options,
                const vyr::IIO* requestStream) noexcept
{
    // The URI is the whole key of an entry, so a request with anything else that could change the
    // answer has to bypass the cache.
    return parameters.headers.empty() && parameters.body.empty() && parameters.method == HttpMethod::Get &&
           options.flags == 0 && !requestStream;
}

// The caller holds `lock_`. Each request has a controller of its own, so its address identifies
// the waiter.
Waiters::iterator FindWaiter(Waiters& waiters, const RequestController& controller) noexcept
{
    return std::find_if(waiters.begin(), waiters.end(),
                        [&](const Waiter& waiter) { return waiter.controller == &controller; });
}

} // namespace

// Ties the host's report to its download. It holds the cache too, which therefore lives at least
// as long as the host keeps the callback.
class HttpCacheImpl::RequestCallback : public vyr::Implements<IHttpRequestCallback>
{
public:
    RequestCallback(HttpCacheImpl* cache, std::shared_ptr<PendingDownload> download) noexcept
        : cache_(cache), download_(std::move(download))
    {}

    vyr::result_t RequestCompleted(vyr::result_t result, const HttpResponse* response) override
    try
    {
        return cache_->RequestCompleted(*download_, result, response);
    }
    VYR_CATCH_ALL(cache_->tracer_)

private:
    vyr::intrusive_ptr<HttpCacheImpl> cache_;
    std::shared_ptr<PendingDownload> download_;
};

HttpCacheImpl::HttpCacheImpl(vyr::ITracer* tracer,
                             vyr::intrusive_ptr<current_time_provider::ICurrentTimeProvider> currentTimeProvider,
                             vyr::intrusive_ptr<IHttpClient> httpClient, const HttpCacheSettings& settings)
    : tracer_(tracer), currentTimeProvider_(std::move(currentTimeProvider)), httpClient_(std::move(httpClient)),
      agent_(tracer), settings_(settings), entries_(tracer)
{
    VYR_TRACE_INFO(tracer_, "this=" << this << ", settings=" << settings_);
}

HttpCacheImpl::~HttpCacheImpl()
{
    VYR_TRACE_INFO(tracer_, "this=" << this);
}

vyr::result_t HttpCacheImpl::MakeRequestAsync(std::string_view uri, const HttpRequestParameters& parameters,
                                              const HttpRequestOptions& options, vyr::IIO* requestStream,
                                              vyr::IIO* responseStream, IHttpRequestCallback* callback,
                                              vyr::IAsyncOperationController** controller)
try
{
    // Calls that lack a stream, callback or controller go to the client as well, which decides how
    // to answer them.
    if (!IsPlainGet(parameters, options, requestStream) || !responseStream || !callback || !controller)
        return httpClient_->MakeRequestAsync(uri, parameters, options, requestStream, responseStream, callback,
                                             controller);

    VYR_TRACE_INFO(tracer_, "uri='" << uri << "'");
    const TimeValue now = currentTimeProvider_->GetCurrentTime();
    Waiter waiter{callback, responseStream, nullptr};
    Admission admission;
    {
        const LockGuard guard(lock_);
        if (cancelled_)
            VYR_RETURN_RESULT(tracer_, vyr::errOperationCancelled);
        admission = Admit(uri, now, waiter);
    }

    // A hit calls the callback before this method returns and before `*controller` is set. The
    // admission shares ownership of the response, so an eviction by another thread meanwhile does
    // no harm. A request that joined a download has nothing more to do here.
    if (admission.hit)
        waiter.Deliver(*admission.hit);
    else if (admission.toStart)
        VYR_PASS_IF_FAILED(StartDownload(admission.toStart, uri, parameters, *waiter.controller));
    *controller = waiter.controller.detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

HttpCacheImpl::Admission HttpCacheImpl::Admit(std::string_view uri, TimeValue now, Waiter& waiter)
{
    const CacheEntries::Position position = entries_.FindOrInsert(uri);
    CacheEntry& entry = position->second;
    // A response is still served at the very tick of its expiration time.
    if (entry.response && now <= entry.expirationTime)
    {
        VYR_TRACE_DEBUG(tracer_, "Response found in cache for uri='" << uri << "'");
        waiter.controller = vyr::MakeObject<RequestController>(tracer_, this, nullptr);
        entry.accessed = true;
        return {entry.response, nullptr};
    }

    if (entry.response)
    {
        // The stale response goes at once, but the entry stays and receives the new download
        // below.
        entries_.DropResponse(entry);
        VYR_TRACE_DEBUG(tracer_, "Repeated download for uri='"
                                     << uri << "', expirationTime=" << ShortTime{entry.expirationTime}
                                     << ", now=" << ShortTime{now});
    }
    else if (!entry.download)
    {
        VYR_TRACE_DEBUG(tracer_, "Initial download for uri='" << uri << "'");
    }

    // Cancel relies on every entry without a response having a download. If one of the next steps
    // throws for a new download, the entry is removed again; when joining, it keeps the download
    // it had.
    const vyr::scope_guard leaveNoEmptyEntry([&] {
        if (!entry.download)
            entries_.EraseCacheEntry(position);
    });
    const bool joins = entry.download != nullptr;
    const std::shared_ptr<PendingDownload> download = joins ? entry.download : MakeDownload(position, now);
    waiter.controller = vyr::MakeObject<RequestController>(tracer_, this, download);
    // The list gets a copy of the waiter, because the caller still needs the controller to return
    // it.
    download->waiters.push_back(waiter);
    // Comes last, so a download becomes visible to other requests only once it is complete and has
    // its first waiter.
    entry.download = download;
    return {nullptr, joins ? nullptr : download};
}

std::shared_ptr<PendingDownload> HttpCacheImpl::MakeDownload(CacheEntries::Position position, TimeValue now) const
{
    auto download = std::make_shared<PendingDownload>();
    download->position = position;
    download->requestTime = now;
    download->response = std::make_shared<CachedResponse>(tracer_);
    VYR_CHECK_RESULT(vyr::memory_io::CreateReadWriteIo(download->body, download->bodyStream.put()),
                     "vyr::memory_io::CreateReadWriteIo() failed.");
    return download;
}

vyr::result_t HttpCacheImpl::StartDownload(const std::shared_ptr<PendingDownload>& download, std::string_view uri,
                                           const HttpRequestParameters& parameters, const RequestController& starter)
{
    // Covers both an error code and an exception from the client. Without it the entry would stay,
    // later requests would join a download that cannot end, and Cancel would wait forever.
    vyr::scope_guard startFailure([&] { AbandonDownload(*download, starter); });
    VYR_TRACE_INFO(tracer_, "Pass request to underlying HTTP client, uri='" << uri << "'");
    HostController hostController;
    // Made without the lock, because the client may report completion before this call returns,
    // and RequestCompleted takes the lock.
    VYR_RETURN_IF_FAILED(tracer_, httpClient_->MakeRequestAsync(
                                      uri, parameters, {}, nullptr, download->bodyStream.get(),
                                      vyr::MakeObject<RequestCallback>(this, download).get(), hostController.put()));
    if (!hostController)
        VYR_RETURN(tracer_, vyr::errInvalidResult, "Null controller");
    // From here on the host has accepted the request, and its report ends the download.
    startFailure.dismiss();

    bool completed = false;
    bool cancelled = false;
    {
        // Storing the controller and reading the state under one lock settles who goes on. Either
        // RequestCompleted finds the controller, or this method finds the state Completed, so
        // AcceptResponse runs exactly once. In the same way, either Cancel finds the controller or
        // this method sees `cancelled_`.
        const LockGuard guard(lock_);
        download->hostController = hostController;
        download->hostControllerEvent.Set();
        completed = download->state == State::Completed;
        cancelled = cancelled_;
    }

    // The host's report and the cache's Cancel have each left their work undone if they came before the controller.
    if (completed)
    {
        AcceptResponse(*download, hostController);
    }
    else if (cancelled)
    {
        VYR_TRACE_INFO(tracer_, "Cache cancelled: cancelling request to underlying HTTP client, uri='" << uri << "'");
        VYR_TRACE_IF_FAILED(tracer_, Error, hostController->Cancel());
    }
    return vyr::sOK;
}

/// The starter hears of the failure from its call, and those who joined meanwhile from their callbacks.
void HttpCacheImpl::AbandonDownload(PendingDownload& download, const RequestController& starter) noexcept
{
    Waiters waiters;
    {
        const LockGuard guard(lock_);
        waiters = EndDownload(download);
        // Joined callers may already be waiting for a controller that will not come. Once awake,
        // they find that their waiter is gone.
        download.hostControllerEvent.Set();
    }
    changeEvent_.Set();

    // Left unfilled, it carries the failure result it was created with.
    const CachedResponse failure(tracer_);
    for (const Waiter& waiter : waiters)
    {
        if (waiter.controller != &starter)
            waiter.Deliver(failure);
    }
}

vyr::result_t HttpCacheImpl::RequestCompleted(PendingDownload& download, vyr::result_t result,
                                              const HttpResponse* response)
{
    HostController hostController;
    {
        const LockGuard guard(lock_);
        // Also turns away a report that arrives after the download was abandoned, when its
        // position is no longer valid.
        if (download.state != State::Downloading)
            VYR_RETURN_RESULT(tracer_, vyr::errInvalidState, "Request completed more than once");
        VYR_TRACE_INFO(tracer_, "uri='" << download.position->first << "', result=" << vyr::FormatResult(result));
        // The response is copied now, because AcceptResponse may run later, in StartDownload, when
        // the host's object may be gone.
        download.response->Fill(std::move(download.body), result, response);
        download.state = State::Completed;
        // Null when the host reports before StartDownload has stored the controller; StartDownload
        // then finishes the work.
        hostController = download.hostController;
    }
    if (hostController)
        AcceptResponse(download, hostController);
    return vyr::sOK;
}

void HttpCacheImpl::AcceptResponse(PendingDownload& download, const HostController& hostController)
{
    const TimeValue responseTime = currentTimeProvider_->GetCurrentTime();
    // Has to precede the storing, after which other threads may read the response.
    download.response->SetFinalProgress(GetProgressOrZeros(*hostController));

    Waiters waiters;
    {
        const LockGuard guard(lock_);
        // Storing comes before EndDownload, which erases an entry that has no response and so
        // would invalidate the position.
        StoreIfAllowed(download, responseTime);
        HandToAgent(hostController);
        waiters = EndDownload(download);
    }
    for (const Waiter& waiter : waiters)
        waiter.Deliver(*download.response);
    changeEvent_.Set();
}

void HttpCacheImpl::StoreIfAllowed(const PendingDownload& download, TimeValue responseTime) noexcept
try
{
    const HttpHeaders* const headers = download.response->GetHeadersIfOk();
    const std::uint64_t maxSize = std::min(settings_.maxEntrySizeBytes, settings_.maxTotalSizeBytes);
    // Storing after Cancel has emptied the cache would leave an entry that its count of pending
    // requests waits for in vain. A response above the total limit is refused here, since making
    // room for it would evict everything else for nothing.
    if (!headers || cancelled_ || download.response->GetSize() > maxSize)
        return;

    const HttpResponseHeadersParser parsed(tracer_, *headers);
    VYR_TRACE_INFO(tracer_, "responseHeaders={" << parsed.ToString() << "}");
    const TimeValue expirationTime = CalculateExpirationTime(download.requestTime, responseTime, parsed);
    VYR_TRACE_INFO(tracer_, "expirationTime=" << ShortTime{expirationTime});
    // If storing throws, the waiters still get the response, and EndDownload removes the entry.
    if (expirationTime > responseTime)
        entries_.Store(download.position, download.response, expirationTime, settings_.maxTotalSizeBytes);
}
catch (...)
{
    TraceCurrentException(tracer_);
}

/// Under the lock, so that the agent has the operation before Cancel can see its entry gone and stop the agent.
void HttpCacheImpl::HandToAgent(const HostController& hostController) noexcept
try
{
    VYR_TRACE_IF_FAILED(tracer_, Error, agent_.AddEntry(hostController));
}
catch (...)
{
    TraceCurrentException(tracer_);
}

// The caller holds `lock_` and its own reference to the download, as the entry gives up its share
// here. The position may be invalid afterwards. The waiters are handed out only once, and later
// calls with their controllers find none.
Waiters HttpCacheImpl::EndDownload(PendingDownload& download) noexcept
{
    CacheEntry& entry = download.position->second;
    entry.download.reset();
    if (!entry.response)
        entries_.EraseCacheEntry(download.position);

    download.state = State::Ended;
    // The host's callback holds the download, so a controller kept here could close a ring of
    // references.
    download.hostController.reset();
    return std::exchange(download.waiters, {});
}

vyr::result_t HttpCacheImpl::GetRequestProgress(PendingDownload& download, const RequestController& controller,
                                                vyr::RequestProgressInfo& progress)
{
    // A caller that joined may have its controller before StartDownload has received the host's.
    download.hostControllerEvent.Wait();
    HostController hostController;
    {
        const LockGuard guard(lock_);
        // A waiter that is gone has been answered, or is about to be, and `progress` is left
        // untouched. One that is still listed means that the download has not ended, so the host's
        // controller is set.
        if (FindWaiter(download.waiters, controller) == download.waiters.end())
            VYR_RETURN(tracer_, vyr::sFalse);
        hostController = download.hostController;
    }
    VYR_RETURN_IF_FAILED(tracer_, hostController->GetRequestProgress(progress));
    return vyr::sOK;
}

// Withdraws a single caller. The host's download goes on, even without any waiter, and its
// response may still be stored.
vyr::result_t HttpCacheImpl::Cancel(PendingDownload& download, const RequestController& controller)
{
    download.hostControllerEvent.Wait();
    HostController hostController;
    Waiter withdrawn;
    {
        const LockGuard guard(lock_);
        const auto waiter = FindWaiter(download.waiters, controller);
        // The caller of a completed download is about to get its response.
        if (waiter == download.waiters.end() || download.state == State::Completed)
            VYR_RETURN(tracer_, vyr::sOK);
        hostController = download.hostController;
        // Taking the waiter out under the lock ensures that AcceptResponse cannot deliver to it as
        // well.
        withdrawn = std::move(*waiter);
        download.waiters.erase(waiter);
    }

    CachedResponse cancellation(tracer_);
    cancellation.Fill({}, vyr::errOperationCancelled, nullptr);
    cancellation.SetFinalProgress(GetProgressOrZeros(*hostController));
    // The callback runs on the cancelling thread, before this method returns. As the result is a
    // failure, nothing is written to the stream.
    withdrawn.Deliver(cancellation);
    return vyr::sOK;
}

void HttpCacheImpl::Cancel()
try
{
    vyr::vector_t<HostController> inFlight;
    {
        const LockGuard guard(lock_);
        // From now on Admit is not reached and nothing is stored, so the number of entries can
        // only fall.
        cancelled_ = true;
        entries_.EvictAll();
        for (const auto& [uri, entry] : entries_.All())
        {
            // After the eviction only downloads are left, so `download` is not null. One without a
            // controller yet is cancelled by StartDownload.
            if (entry.download->hostController)
                inFlight.push_back(entry.download->hostController);
        }
    }
    // The host may report completion from within its Cancel, which would need the lock.
    for (const HostController& hostController : inFlight)
        VYR_TRACE_IF_FAILED(tracer_, Error, hostController->Cancel());

    // The event may stem from an earlier download, so the count is checked again after each
    // wake-up. Downloads remove their entry before they set the event.
    while (CountPendingRequests() != 0)
        changeEvent_.Wait();
    // Comes last, when no download is left that could still hand an operation to the agent.
    agent_.Stop();
}
catch (...)
{
    TraceCurrentException(tracer_);
}

std::size_t HttpCacheImpl::CountPendingRequests()
{
    const LockGuard guard(lock_);
    VYR_TRACE_INFO(tracer_, "this=" << this << ", " << entries_.All().size() << " requests pending");
    // Equals the number of downloads only after Cancel has evicted the stored responses.
    return entries_.All().size();
}

vyr::RequestProgressInfo HttpCacheImpl::GetProgressOrZeros(vyr::IAsyncOperationController& hostController) const
{
    vyr::RequestProgressInfo progress;
    const vyr::result_t result = hostController.GetRequestProgress(progress);
    VYR_TRACE_IF_FAILED(tracer_, Error, result);
    // Whatever a failed call may have written to `progress` is dropped.
    return vyr::FAILED(result) ? vyr::RequestProgressInfo{} : progress;
}

HttpCacheStats HttpCacheImpl::GetStats()
{
    const LockGuard guard(lock_);
    const HttpCacheStats stats = entries_.GetStats();
    VYR_TRACE_DEBUG(tracer_, "totalSize=" << stats.totalSize << ", entries=" << stats.entries
                                          << ", readyEnrries=" << stats.readyEntries);
    return stats;
}

vyr::result_t HttpCacheImpl::SetSettings(const HttpCacheSettings* settings)
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");

    const LockGuard guard(lock_);
    VYR_TRACE_INFO(tracer_, "settings=" << *settings);
    // Every stored response fits the old limit, so only a lower one calls for a search. The old
    // settings must still be in place for this comparison.
    if (settings->maxEntrySizeBytes < settings_.maxEntrySizeBytes)
        entries_.EvictBigEntries(settings->maxEntrySizeBytes);
    // Nothing is being added, so this only shrinks the cache to the new total. Downloads in flight
    // are measured against the new settings when they complete.
    entries_.EvictEntries(0, settings->maxTotalSizeBytes);
    settings_ = *settings;
    return vyr::sOK;
}

vyr::result_t HttpCacheImpl::GetSettings(HttpCacheSettings* settings)
{
    if (!settings)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null settings");

    const LockGuard guard(lock_);
    *settings = settings_;
    return vyr::sOK;
}

} // namespace crypto::chain_verifier
