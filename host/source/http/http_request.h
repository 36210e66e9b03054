// One transfer of libcurl, which is also its caller's controller.
#pragma once

#include <crypto/chain_verifier/http_client.h>
#include <os/sync.h>
#include <vyr/implements.h>

#include <curl/curl.h>

#include <functional>
#include <memory>
#include <string>

namespace host {

/// The controller's operations may be called from any thread; once it is queued, the rest belong to the transfer loop.
class HttpRequest : public vyr::Implements<vyr::IAsyncOperationController>
{
public:
    using Callback = crypto::chain_verifier::IHttpRequestCallback;

    /// `wakeLoop` makes the loop look for cancelled requests.
    HttpRequest(vyr::IIO* responseStream, Callback* callback, std::uint64_t maxResponseSize,
                std::function<void()> wakeLoop);

    /// Throws Error.
    void Prepare(const std::string& uri, const crypto::chain_verifier::HttpRequestParameters& parameters,
                 bool followRedirects);

    CURL* Handle() const noexcept { return handle_.get(); }
    bool IsCancelled() const noexcept { return cancelled_; }
    vyr::result_t ResultOf(CURLcode code) const noexcept;
    /// Reports to the callback, lets go of it and of the stream, and only then ends the waits.
    void Complete(vyr::result_t result) noexcept;

    vyr::result_t Wait() override;
    vyr::result_t WaitFor(std::uint32_t milliseconds) override;
    vyr::result_t Cancel() override;
    vyr::result_t GetRequestProgress(vyr::RequestProgressInfo& progress) override;

private:
    template <class Value>
    void SetOption(CURLoption option, Value value);
    void AddHeader(std::string_view name, std::string_view value);
    static std::size_t OnBody(char* data, std::size_t, std::size_t size, void* request) noexcept;
    vyr::result_t WriteBody(const char* data, std::size_t size) noexcept;
    vyr::result_t DescribeResponse(crypto::chain_verifier::HttpResponse& response) const noexcept;

    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers_{nullptr, &curl_slist_free_all};
    std::unique_ptr<CURL, void (*)(CURL*)> handle_{curl_easy_init(), &curl_easy_cleanup};
    vyr::intrusive_ptr<vyr::IIO> responseStream_;
    vyr::intrusive_ptr<Callback> callback_;
    std::uint64_t maxResponseSize_;
    std::function<void()> wakeLoop_;
    vyr::result_t writeResult_ = vyr::sOK;
    std::atomic<std::uint64_t> received_{0};
    std::atomic<bool> cancelled_{false};
    os::Event finished_{/*autoReset=*/false};
};

} // namespace host
