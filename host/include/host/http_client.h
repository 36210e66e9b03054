// The host's HTTP client, on libcurl.
#pragma once

#include <crypto/chain_verifier/http_client.h>

namespace host {

/// Far more than any bundle of certificates, and little enough for a hostile server to be sent to.
inline constexpr std::uint64_t kDefaultMaxResponseSize = 1024 * 1024;

/// Its clients make GET requests over http and https, each client on one thread of its own, and refuse all else. A
/// larger body ends its request with errMoreThan. The first word of a request's progress counts the bytes received.
vyr::intrusive_ptr<crypto::chain_verifier::IHttpClientFactory>
CreateHttpClientFactory(std::uint64_t maxResponseSize = kDefaultMaxResponseSize);

} // namespace host
