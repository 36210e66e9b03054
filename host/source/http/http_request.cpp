/*
 * Sets up one libcurl easy handle, passes the response body on to the caller's stream and reports
 * the outcome to the callback. Prepare comes before the transfer; during it libcurl calls OnBody,
 * which keeps a failed write in writeResult_ for ResultOf to prefer over libcurl's own code.
 * Complete comes last and needs the handle already removed from the multi handle, since it frees
 * it. Cancel merely raises a flag and wakes the loop, which ends the request later.
 */
#include "http/http_request.h"

#include <host/error.h>
#include <vyr/manage_exception.h>

namespace host {

using namespace crypto::chain_verifier;

namespace {

constexpr const char* kProtocols = "http,https";
/// For a request that names no time of its own: the default time of a whole chain verification.
constexpr std::uint32_t kDefaultTimeoutMs = 60000;

} // namespace

HttpRequest::HttpRequest(vyr::IIO* responseStream, Callback* callback, std::uint64_t maxResponseSize,
                         std::function<void()> wakeLoop)
    : responseStream_(responseStream), callback_(callback), maxResponseSize_(maxResponseSize),
      wakeLoop_(std::move(wakeLoop))
{}

template <class Value>
void HttpRequest::SetOption(CURLoption option, Value value)
{
    if (curl_easy_setopt(Handle(), option, value) != CURLE_OK)
        throw Error(vyr::errInvalidArgument, "cannot set up a request");
}

void HttpRequest::Prepare(const std::string& uri, const HttpRequestParameters& parameters, bool followRedirects)
{
    // libcurl takes a C string, so it would stop at the NUL and fetch a shorter URI than the one
    // given.
    if (uri.find('\0') != uri.npos)
        throw Error(vyr::errInvalidArgument, "NUL in a URI");
    SetOption(CURLOPT_URL, uri.c_str());
    SetOption(CURLOPT_PROTOCOLS_STR, kProtocols);
    SetOption(CURLOPT_REDIR_PROTOCOLS_STR, kProtocols);
    SetOption(CURLOPT_FOLLOWLOCATION, long{followRedirects});
    SetOption(CURLOPT_MAXREDIRS, long{parameters.maxRedirects});
    SetOption(CURLOPT_CONNECTTIMEOUT_MS, long{parameters.connectTimeoutMs});
    // Zero means no limit at all to libcurl, so it is replaced: 0 becomes 60000, while 5000 stays
    // 5000.
    SetOption(CURLOPT_TIMEOUT_MS, long{parameters.timeoutMs != 0 ? parameters.timeoutMs : kDefaultTimeoutMs});
    SetOption(CURLOPT_NOSIGNAL, long{true});
    SetOption(CURLOPT_WRITEFUNCTION, &OnBody);
    SetOption(CURLOPT_WRITEDATA, this);

    for (const HttpHeader& header : parameters.headers)
        AddHeader(header.name, header.value);
    AddHeader("User-Agent", parameters.userAgent);
    AddHeader("Referer", parameters.referer);
    // libcurl keeps the pointer without copying the list, so headers_ has to outlive the transfer.
    // Set last, because the list has no head before the first append.
    SetOption(CURLOPT_HTTPHEADER, headers_.get());
}

/// libcurl sends no header whose value is empty.
void HttpRequest::AddHeader(std::string_view name, std::string_view value)
{
    const std::string line = std::string(name) + ": " + std::string(value);
    if (line.find_first_of("\r\n") != line.npos)
        throw Error(vyr::errInvalidArgument, "line break in a header");

    curl_slist* const list = curl_slist_append(headers_.get(), line.c_str());
    if (!list)
        throw std::bad_alloc();
    // Appending to a list returns the same head, and a reset to it would free the list still in
    // use.
    if (!headers_)
        headers_.reset(list);
}

std::size_t HttpRequest::OnBody(char* data, std::size_t, std::size_t size, void* request) noexcept
{
    auto& self = *static_cast<HttpRequest*>(request);
    self.writeResult_ = self.WriteBody(data, size);
    return vyr::FAILED(self.writeResult_) ? CURL_WRITEFUNC_ERROR : size;
}

vyr::result_t HttpRequest::WriteBody(const char* data, std::size_t size) noexcept
{
    // received_ stays within the maximum, so the subtraction cannot wrap as a sum could. With a
    // maximum of 1000 and 900 received, 100 bytes pass and 101 are refused whole.
    if (size > maxResponseSize_ - received_)
        return vyr::errMoreThan;
    std::uint32_t written = 0;
    VYR_PASS_IF_FAILED(responseStream_->Write(data, static_cast<std::uint32_t>(size), &written));
    received_ += written;
    return written == size ? vyr::sOK : vyr::errLessThan;
}

vyr::result_t HttpRequest::ResultOf(CURLcode code) const noexcept
{
    // Comes first because a failed OnBody reaches libcurl as a mere write error, which would end
    // up as errNetwork below.
    VYR_PASS_IF_FAILED(writeResult_);
    switch (code)
    {
    // Prepare does not make libcurl fail on HTTP errors, so a 404 also counts as success and shows
    // only in statusCode.
    case CURLE_OK:
        return vyr::sOK;
    case CURLE_OPERATION_TIMEDOUT:
        return vyr::errTimeout;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return vyr::errNotSupported;
    case CURLE_URL_MALFORMAT:
        return vyr::errInvalidArgument;
    default:
        return vyr::errNetwork;
    }
}

vyr::result_t HttpRequest::DescribeResponse(HttpResponse& response) const noexcept
try
{
    // Picks the headers of the last response, not those of the redirects before it.
    constexpr int kAfterRedirects = -1;
    for (curl_header* header = nullptr;
         (header = curl_easy_nextheader(Handle(), CURLH_HEADER, kAfterRedirects, header));)
        response.headers.push_back({header->name, header->value});

    long status = 0;
    const char* finalUri = nullptr;
    curl_easy_getinfo(Handle(), CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(Handle(), CURLINFO_EFFECTIVE_URL, &finalUri);
    response.statusCode = static_cast<std::uint16_t>(status);
    response.finalUri = finalUri ? finalUri : "";
    return vyr::sOK;
}
VYR_CATCH_ALL(vyr::TracerHolder())

void HttpRequest::Complete(vyr::result_t result) noexcept
{
    HttpResponse response;
    if (vyr::SUCCEEDED(result))
        result = DescribeResponse(response);
    responseStream_.reset();
    // The response lives on this stack frame, so the pointer is good only during the call.
    callback_->RequestCompleted(result, vyr::SUCCEEDED(result) ? &response : nullptr);

    // Whoever has waited may unload the module, whose code the last release of its callback runs.
    callback_.reset();
    handle_.reset();
    finished_.Set();
}

vyr::result_t HttpRequest::Wait()
{
    finished_.Wait();
    return vyr::sOK;
}

vyr::result_t HttpRequest::WaitFor(std::uint32_t milliseconds)
{
    return finished_.WaitFor(milliseconds) ? vyr::sOK : vyr::sFalse;
}

vyr::result_t HttpRequest::Cancel()
{
    // Set before the wake: a loop woken earlier could miss the flag and go back to polling.
    cancelled_ = true;
    wakeLoop_();
    return vyr::sOK;
}

vyr::result_t HttpRequest::GetRequestProgress(vyr::RequestProgressInfo& progress)
{
    progress = {{static_cast<std::uint32_t>(received_)}};
    return vyr::sOK;
}

} // namespace host
