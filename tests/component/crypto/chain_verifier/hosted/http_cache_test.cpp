/*
 * Exercises the HTTP cache through a real client and a loopback server, and through scripted
 * clients where the timing or the result of a download has to be exact. Callers made by Start()
 * each wait for their own completion, while the server's request counts and the cache's statistics
 * show whether a download was shared, stored or repeated. Server_.Hold() keeps downloads
 * unfinished so that callers can join or leave them, and Release() lets them end. The last test
 * drives the HTTP client directly, without a cache.
 */
#include "http_doubles.h"
#include "loopback_server.h"

#include <crypto/chain_verifier/http_cache.h>
#include <gtest/gtest.h>
#include <host/host.h>
#include <host/http_client.h>
#include <support/bytes.h>

namespace test {
namespace {

using vyr::datetime::kTicksPerSecond;
using vyr::datetime::TimeSpan;
using CallerPtr = vyr::intrusive_ptr<Caller>;

const std::string kFresh = "Cache-Control: max-age=60\r\n";
const Bytes kBody(1000, 'x');
constexpr std::uint64_t kLarge = 1 << 20;

class HttpCache : public testing::Test
{
protected:
    HttpCache()
    {
        host_.GetClock().Set(start_);
        UseClient(host::CreateHttpClientFactory());
    }

    ~HttpCache() override
    {
        // The cache has to go before the question whether the module can be unloaded, as it is one
        // of the module's objects.
        cache_.reset();
        EXPECT_TRUE(host_.CanUnloadModule());
    }

    // Registers the factory before creating the cache that is to use it. The previous cache is
    // dropped along with what it stored.
    void UseClient(const vyr::intrusive_ptr<IHttpClientFactory>& factory)
    {
        host_.GetLocator().Register<IHttpClientFactory>(factory);
        HttpCacheSettings settings{kLarge, kLarge};
        cache_ = host_.Create<IHttpCache>(kHttpCacheClassId, &settings);
    }

    CallerPtr Start(const std::string& path, const HttpRequestParameters& parameters = {})
    {
        auto caller = vyr::MakeObject<Caller>();
        host::Check(caller->Start(*cache_, server_.Url(path), parameters), path);
        return caller;
    }

    /// Gets the path, and tells whether the server was left alone.
    bool Hits(const std::string& path)
    {
        // Comparing counts makes this work for a path requested before. A miss is not free of
        // effects: it downloads the path, and may store it and push out another entry.
        const int before = server_.Requests(path);
        EXPECT_EQ(Start(path)->Wait(), vyr::sOK);
        return server_.Requests(path) == before;
    }

    // The first limit is for all entries together, the second for a single one. Both take effect
    // on entries that are already stored.
    void Limit(HttpCacheSettings limits)
    {
        const auto settings = vyr::QueryInterfaceOrThrow<IHttpCacheSettings>(cache_);
        HttpCacheSettings stored;
        EXPECT_EQ(settings->SetSettings(&limits), vyr::sOK);
        EXPECT_EQ(settings->GetSettings(&stored), vyr::sOK);
        EXPECT_EQ(stored, limits);
    }

    const vyr::datetime::TimeValue start_ = *host::ParseTime("2020-01-01T00:00:00Z");
    LoopbackServer server_;
    host::Host host_;
    vyr::intrusive_ptr<IHttpCache> cache_;
};

TEST_F(HttpCache, NeedsSettings)
{
    try
    {
        host_.Create<IHttpCache>(kHttpCacheClassId);
        ADD_FAILURE();
    }
    catch (const host::Error& error)
    {
        EXPECT_EQ(error.Code(), vyr::errInvalidArgument);
    }
}

TEST_F(HttpCache, ServesAResponseUntilItsLastTick)
{
    // Each form gives 60 seconds: 70 less an age of 10, one minute from the start to the expiry
    // time, and a tenth of the 600 seconds since the last change.
    for (const char* headers :
         {"cache-control: max-age=70\r\nAge: 10\r\n", "Expires: Wed, 01 Jan 2020 00:01:00 GMT\r\n",
          "Last-Modified: Tue, 31 Dec 2019 23:50:00 GMT\r\n"})
    {
        SCOPED_TRACE(headers);
        // The first letter of the header gives each round its own path, so no round meets an entry
        // of an earlier one.
        const std::string path = {'/', headers[0]};
        server_.Serve(path, kBody, headers);
        // The previous round left the clock past the minute.
        host_.GetClock().Set(start_);
        const CallerPtr first = Start(path);
        EXPECT_EQ(first->Wait(), vyr::sOK);

        host_.GetClock().Set(start_ + TimeSpan(60, kTicksPerSecond));
        const CallerPtr hit = Start(path);
        // Success without any waiting shows that a hit is complete by the time the start returns.
        EXPECT_EQ(hit->controller->WaitFor(0), vyr::sOK);
        EXPECT_EQ(vyr::ByteRange(hit->body), kBody);
        EXPECT_EQ(hit->headers, first->headers);
        EXPECT_EQ(server_.Requests(path), 1);

        // One tick later the same entry is too old, so the limit of 60 seconds is inclusive.
        host_.GetClock().Set(start_ + TimeSpan(60 * kTicksPerSecond + 1));
        EXPECT_FALSE(Hits(path));
    }
}

TEST_F(HttpCache, DeliversButDoesNotStoreWhatItMayNot)
{
    server_.Serve("/no-store", kBody, "Cache-Control: max-age=60, no-store\r\n");
    server_.Serve("/silent", kBody);
    // The header would allow storing this one; the status 500 is what prevents it.
    server_.Serve("/error", kBody, kFresh, 500);
    for (const char* path : {"/no-store", "/silent", "/error"})
    {
        const CallerPtr caller = Start(path);
        EXPECT_EQ(caller->Wait(), vyr::sOK);
        EXPECT_EQ(vyr::ByteRange(caller->body), kBody);
        EXPECT_EQ(cache_->GetStats(), HttpCacheStats{}) << path;
    }

    server_.Serve("/fresh", kBody, kFresh);
    // The response could be stored, but the request has headers of its own, and such a request
    // bypasses the storage.
    EXPECT_EQ(Start("/fresh", {.headers = {{"Accept", "text/plain"}}})->Wait(), vyr::sOK);
    EXPECT_EQ(cache_->GetStats(), HttpCacheStats{});
}

TEST_F(HttpCache, SharesOneDownloadAmongEightCallers)
{
    // With no-store, the single request at the end can only come from sharing the download, not
    // from a stored response.
    server_.Serve("/a", kBody, "Cache-Control: no-store\r\n");
    server_.Hold();
    std::vector<CallerPtr> callers(8);
    {
        // The inner scope joins the threads, so all eight callers have started before the
        // statistics are read.
        std::vector<std::jthread> threads;
        for (CallerPtr& caller : callers)
            threads.emplace_back([&] { caller = Start("/a"); });
    }
    // A download under way counts as an entry, but not yet as a stored one, and adds nothing to
    // the size.
    EXPECT_EQ(cache_->GetStats(), (HttpCacheStats{0, 1, 0}));
    server_.Release();

    for (const CallerPtr& caller : callers)
    {
        EXPECT_EQ(caller->Wait(), vyr::sOK);
        EXPECT_EQ(caller->status, 200);
        EXPECT_EQ(vyr::ByteRange(caller->body), kBody);
    }
    EXPECT_EQ(server_.Requests("/a"), 1);
}

TEST_F(HttpCache, KeepsToItsLimitsAndGivesAHitEntryASecondChance)
{
    for (const char* path : {"/a", "/b", "/c", "/d"})
        server_.Serve(path, kBody, kFresh);
    // One byte more than the others, which puts it just over the limit for a single entry set
    // below.
    server_.Serve("/e", Bytes(kBody.size() + 1), kFresh);
    Hits("/a");
    const std::uint64_t size = cache_->GetStats().totalSize;
    EXPECT_GT(size, kBody.size());

    Limit({3 * size, size});
    // The hit on /a marks the oldest entry. /e is too large to store, and when /d needs room, /a
    // is passed over thanks to its mark and /b goes instead. That leaves /a, /c and /d.
    for (const char* path : {"/b", "/c", "/a", "/e", "/d"})
        Hits(path);
    EXPECT_EQ(cache_->GetStats(), (HttpCacheStats{3 * size, 3, 3}));
    EXPECT_TRUE(Hits("/a") && Hits("/c") && Hits("/d"));
    EXPECT_FALSE(Hits("/e"));
    // Comes last because this miss downloads /b again, which takes the place of another entry.
    EXPECT_FALSE(Hits("/b"));

    // Room for one entry in total: /e is within the limit for a single entry now, but one byte
    // over the total, so it still isn't stored.
    Limit({size, kLarge});
    EXPECT_FALSE(Hits("/e"));
    EXPECT_EQ(cache_->GetStats(), (HttpCacheStats{size, 1, 1}));
    // The remaining entry is one byte too large for the new limit and is dropped at once, without
    // waiting for another request.
    Limit({kLarge, size - 1});
    EXPECT_EQ(cache_->GetStats(), HttpCacheStats{});
}

TEST_F(HttpCache, CancelsForOneCallerOnly)
{
    server_.Serve("/a", kBody, kFresh);
    server_.Hold();
    const CallerPtr leaving = Start("/a");
    const CallerPtr staying = Start("/a");
    vyr::RequestProgressInfo progress;
    EXPECT_EQ(staying->controller->GetRequestProgress(progress), vyr::sOK);
    EXPECT_EQ(leaving->controller->Cancel(), vyr::sOK);
    EXPECT_EQ(leaving->Wait(), vyr::errOperationCancelled);
    // The download goes on for the second caller, who has not been told of the first one's
    // cancellation.
    EXPECT_EQ(staying->controller->WaitFor(0), vyr::sFalse);

    server_.Release();
    EXPECT_EQ(staying->Wait(), vyr::sOK);
    // Cancelling after completion succeeds but changes nothing, and progress can still be read.
    EXPECT_EQ(staying->controller->Cancel(), vyr::sOK);
    EXPECT_EQ(staying->controller->GetRequestProgress(progress), vyr::sOK);
    EXPECT_EQ(progress.words[0], kBody.size());
    // One report for each caller, so the one who left hears nothing more when the download ends.
    EXPECT_EQ(leaving->completions + staying->completions, 2);
    EXPECT_TRUE(leaving->body.empty());
    EXPECT_TRUE(Hits("/a"));
}

TEST_F(HttpCache, CancellationRacingWithCompletionReportsOnce)
{
    server_.Serve("/a", kBody);
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread)
    {
        threads.emplace_back([&] {
            for (std::uint32_t i = 0; i < 50; ++i)
            {
                const CallerPtr caller = Start("/a");
                // Waits of 0, 1 and 2 in turn shift the cancellation to before, during or after
                // the completion. Either outcome is fine, but a cancelled caller must have no body
                // and a successful one must have it.
                caller->controller->WaitFor(i % 3);
                caller->controller->Cancel();
                const vyr::result_t result = caller->Wait();
                EXPECT_EQ(result, caller->body.empty() ? vyr::errOperationCancelled : vyr::sOK);
            }
        });
    }
}

TEST_F(HttpCache, ReleaseEndsADownloadUnderWay)
{
    server_.Hold();
    const CallerPtr caller = Start("/a");
    // Makes sure that the download has reached the server, so that the release below ends a
    // running transfer.
    server_.WaitForRequest("/a");
    cache_.reset();
    // The caller has already been finished when the release returns, and its controller still
    // works without the cache.
    EXPECT_EQ(caller->controller->WaitFor(0), vyr::sOK);
    EXPECT_EQ(caller->Wait(), vyr::errOperationCancelled);
    EXPECT_EQ(caller->controller->Cancel(), vyr::sOK);
}

TEST_F(HttpCache, FinishesEveryCallerWhateverTheOthersDo)
{
    server_.Serve("/a", kBody);
    server_.Hold();
    const auto throwing = vyr::MakeObject<Caller>();
    throwing->throws = true;
    const auto unwritable = vyr::MakeObject<Caller>();
    vyr::memory_io::CreateReadOnlyMemoryIo({}, unwritable->stream.put());
    ASSERT_EQ(throwing->Start(*cache_, server_.Url("/a")), vyr::sOK);
    ASSERT_EQ(unwritable->Start(*cache_, server_.Url("/a")), vyr::sOK);
    // Joins after both difficult callers, so an error that stopped the round of reports would
    // leave this one waiting.
    const CallerPtr last = Start("/a");

    server_.Release();
    EXPECT_EQ(throwing->Wait(), vyr::sOK);
    EXPECT_EQ(unwritable->Wait(), vyr::errNotSupported);
    // The body could not be written, so no response is passed on with the error.
    EXPECT_EQ(unwritable->status, 0);
    EXPECT_EQ(last->Wait(), vyr::sOK);
}

TEST_F(HttpCache, AcceptsAReportFromInsideTheHostsCallButNoSecondOne)
{
    UseClient(vyr::MakeObject<ScriptedClient>([](vyr::IIO& stream, IHttpRequestCallback& callback) {
        std::uint32_t written = 0;
        stream.Write("abc", 3, &written);
        const HttpResponse response{.headers = {{"Cache-Control", "max-age=1"}}, .statusCode = 200, .reason = "OK"};
        EXPECT_EQ(callback.RequestCompleted(vyr::sOK, &response), vyr::sOK);
        // The first report is final, and this failure does not undo the response that is stored
        // from it.
        EXPECT_EQ(callback.RequestCompleted(vyr::errNetwork, nullptr), vyr::errInvalidState);
        return vyr::sOK;
    }));
    EXPECT_EQ(Start("/a")->Wait(), vyr::sOK);
    // The size counts body, header names and values, and the reason: 3 + 13 + 9 + 2 = 27.
    EXPECT_EQ(cache_->GetStats(), (HttpCacheStats{std::string_view("abcCache-Controlmax-age=1OK").size(), 1, 1}));
}

TEST_F(HttpCache, TellsThoseWhoJoinedOfAFailedStartAndOutlastsALateHost)
{
    CallerPtr joined;
    vyr::intrusive_ptr<vyr::IIO> lateStream;
    vyr::intrusive_ptr<IHttpRequestCallback> lateCallback;
    UseClient(vyr::MakeObject<ScriptedClient>([&](vyr::IIO& stream, IHttpRequestCallback& callback) -> vyr::result_t {
        // Starts a second caller from inside the first one's start, which must neither deadlock
        // nor call the client again.
        joined = Start("/a");
        lateStream = &stream;
        lateCallback = &callback;
        throw std::bad_alloc();
    }));

    const auto starter = vyr::MakeObject<Caller>();
    // The starter learns of the failure from the return value and gets no completion. The joined
    // caller's start had already succeeded, so it can be told only through its callback.
    EXPECT_EQ(starter->Start(*cache_, server_.Url("/a")), vyr::errOutOfMemory);
    EXPECT_EQ(joined->Wait(), vyr::errUnspecified);
    EXPECT_EQ(cache_->GetStats(), HttpCacheStats{});

    std::uint32_t written = 0;
    // The stream and callback outlive the failed download. A late write is accepted, but a late
    // report is refused.
    EXPECT_EQ(lateStream->Write("abc", 3, &written), vyr::sOK);
    EXPECT_EQ(lateCallback->RequestCompleted(vyr::sOK, nullptr), vyr::errInvalidState);
    EXPECT_EQ(starter->completions, 0);
}

TEST(HttpClient, BoundsWhatAServerCanDo)
{
    LoopbackServer server;
    vyr::intrusive_ptr<IHttpClient> client;
    ASSERT_EQ(host::CreateHttpClientFactory(kBody.size())->CreateHttpClient({true}, client.put()), vyr::sOK);
    const auto get = [&](const std::string& url, const HttpRequestParameters& parameters = {}) {
        const auto caller = vyr::MakeObject<Caller>();
        const vyr::result_t started = caller->Start(*client, url, parameters);
        // A failed start brings no completion, so waiting for one would not end.
        return vyr::FAILED(started) ? started : caller->Wait();
    };

    server.Serve("/full", kBody);
    EXPECT_EQ(get(server.Serve("/moved", kBody, "Location: /full\r\n", 302)), vyr::sOK);
    EXPECT_EQ(server.Requests("/full"), 1);
    // 1000 bytes are the most this client accepts, so /full passes and 1001 bytes fail.
    EXPECT_EQ(get(server.Serve("/big", Bytes(kBody.size() + 1))), vyr::errMoreThan);
    EXPECT_EQ(get(server.Serve("/loop", {}, "Location: /loop\r\n", 302), {.maxRedirects = 3}), vyr::errNetwork);
    // The first request and three redirects make four; the next redirect fails the transfer.
    EXPECT_EQ(server.Requests("/loop"), 4);
    // The scheme is checked again at a redirect, not just for the URL that the caller gave.
    EXPECT_EQ(get(server.Serve("/local", {}, "Location: file:///etc/passwd\r\n", 302)), vyr::errNotSupported);
    EXPECT_EQ(get("file:///etc/passwd"), vyr::errNotSupported);
    EXPECT_EQ(get(server.Url("/full") + '\0'), vyr::errInvalidArgument);
    EXPECT_EQ(get(server.Url("/full"), {.headers = {{"A", "b\r\nC: d"}}}), vyr::errInvalidArgument);

    server.Hold();
    EXPECT_EQ(get(server.Url("/full"), {.timeoutMs = 50}), vyr::errTimeout);
    const auto abandoned = vyr::MakeObject<Caller>();
    ASSERT_EQ(abandoned->Start(*client, server.Url("/full")), vyr::sOK);
    // Releasing the client cancels the transfer that is still waiting for the held server.
    client.reset();
    EXPECT_EQ(abandoned->Wait(), vyr::errOperationCancelled);
}

} // namespace
} // namespace test
