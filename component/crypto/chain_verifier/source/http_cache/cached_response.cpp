/*
 * Keeps the result, body and header texts of a download and replays them to callers. Fill takes
 * the body over and copies the response, whose texts are views, into storage of its own. Delivery
 * writes the body to the caller's stream first and then reports to the callback, so a failed write
 * can still turn the outcome into a failure.
 */
#include "http_cache/cached_response.h"

#include <vyr/framework.h>

#include <algorithm>

namespace crypto::chain_verifier {
namespace {

/// Keeps every write well inside the 32-bit count of a stream.
constexpr std::size_t kMaxWriteSize = 0x20000000;

// Both passes of the copying use this, so they see the same texts in the same order. A text left
// out here would go on pointing into the caller's response.
template <class Visitor>
void ForEachText(HttpResponse& response, Visitor visit)
{
    for (HttpHeader& header : response.headers)
    {
        visit(header.name);
        visit(header.value);
    }
    visit(response.version);
    visit(response.reason);
    visit(response.finalUri);
}

} // namespace

void CachedResponse::Fill(vyr::Bytes body, vyr::result_t result, const HttpResponse* response) noexcept
try
{
    // Body and result are set before the copying, which may throw, so they survive a lack of
    // memory.
    body_ = std::move(body);
    result_ = result;
    if (response)
        PrepareCachedHttpResponseParams(*response);
}
catch (...)
{
    TraceCurrentException(tracer_);
}

void CachedResponse::PrepareCachedHttpResponseParams(const HttpResponse& response)
{
    HttpResponse copy = response;
    std::size_t size = 0;
    ForEachText(copy, [&](std::string_view text) { size += text.size(); });

    // Reserving the full size keeps the storage from moving while views into it are being set. For
    // `Age` and `10` it reserves 5 bytes; the name views the first 3 and the value the last 2.
    headerStorage_.reserve(size);
    ForEachText(copy, [&](std::string_view& text) {
        headerStorage_.append(vyr::AsBytes(text));
        text = vyr::AsText(vyr::ByteRange(headerStorage_).last(text.size()));
    });
    response_ = std::move(copy);
}

const HttpHeaders* CachedResponse::GetHeadersIfOk() const noexcept
{
    const bool ok = vyr::SUCCEEDED(result_) && response_ && response_->statusCode == kHttpStatusOk;
    return ok ? &response_->headers : nullptr;
}

void CachedResponse::DeliverResponseToClient(vyr::IIO& stream, IHttpRequestCallback& callback) const noexcept
try
{
    const vyr::result_t outcome = vyr::SUCCEEDED(result_) ? CopyResponseToIo(stream) : result_;
    const HttpResponse* const response = vyr::SUCCEEDED(outcome) && response_ ? &*response_ : nullptr;
    // A failure of the stream replaces the result, while a success code is passed on as it came.
    VYR_TRACE_IF_FAILED(tracer_, Error, callback.RequestCompleted(vyr::FAILED(outcome) ? outcome : result_, response));
}
catch (...)
{
    TraceCurrentException(tracer_);
}

vyr::result_t CachedResponse::CopyResponseToIo(vyr::IIO& stream) const noexcept
try
{
    for (vyr::ByteRange rest = body_; !rest.empty();)
    {
        const auto size = static_cast<std::uint32_t>(std::min(rest.size(), kMaxWriteSize));
        std::uint32_t written = 0;
        VYR_RETURN_IF_FAILED(tracer_, stream.Write(rest.data(), size, &written));
        // A short write counts as a failure and is not continued.
        if (written < size)
            VYR_RETURN_RESULT(tracer_, vyr::errLessThan);
        rest.remove_prefix(size);
    }
    return vyr::sOK;
}
VYR_CATCH_ALL(tracer_)

void TraceCurrentException(vyr::ITracer* tracer) noexcept
{
    const vyr::result_t result = vyr::ManageException();
    VYR_TRACE_ERROR(tracer, "result=" << vyr::FormatResult(result) << ", message=" << std::current_exception());
}

} // namespace crypto::chain_verifier
