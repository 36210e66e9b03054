// The outcome of one download, as the cache keeps it and hands it to each caller.
#pragma once

#include <crypto/chain_verifier/http_client.h>
#include <vyr/tracer.h>

#include <optional>

namespace crypto::chain_verifier {

/// Filled once; from then on any number of threads may deliver it. Until then it stands for a failed download.
class CachedResponse
{
public:
    explicit CachedResponse(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}
    CachedResponse(const CachedResponse&) = delete;
    CachedResponse& operator=(const CachedResponse&) = delete;

    /// Copies what `response` points to. Without memory for that, the copy is absent.
    void Fill(vyr::Bytes body, vyr::result_t result, const HttpResponse* response) noexcept;
    void SetFinalProgress(const vyr::RequestProgressInfo& progress) noexcept { finalProgress_ = progress; }

    const vyr::RequestProgressInfo& GetFinalProgress() const noexcept { return finalProgress_; }
    /// Null unless the download succeeded with the status 200.
    const HttpHeaders* GetHeadersIfOk() const noexcept;
    /// The body and all texts.
    std::uint64_t GetSize() const noexcept { return body_.size() + headerStorage_.size(); }

    /// Calls the callback once, whatever the stream does, and throws nothing, whatever the callback does.
    void DeliverResponseToClient(vyr::IIO& stream, IHttpRequestCallback& callback) const noexcept;

private:
    void PrepareCachedHttpResponseParams(const HttpResponse& response);
    vyr::result_t CopyResponseToIo(vyr::IIO& stream) const noexcept;

    vyr::TracerHolder tracer_;
    vyr::Bytes body_;
    vyr::result_t result_ = vyr::errUnspecified;
    vyr::Bytes headerStorage_;
    /// Its texts point into `headerStorage_`.
    std::optional<HttpResponse> response_;
    vyr::RequestProgressInfo finalProgress_;
};

/// Inside a handler that has nobody to return a code to.
void TraceCurrentException(vyr::ITracer* tracer) noexcept;

} // namespace crypto::chain_verifier
