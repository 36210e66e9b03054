// Until when a response is fresh (RFC 7234 §4.2).
#pragma once

#include "http_cache/http_response_headers_parser.h"

namespace crypto::chain_verifier {

/// A result that is not after `responseTime` means that the response must not be stored. Huge ages saturate.
vyr::datetime::TimeValue CalculateExpirationTime(vyr::datetime::TimeValue requestTime,
                                                 vyr::datetime::TimeValue responseTime,
                                                 const HttpResponseHeadersParser& headers) noexcept;

} // namespace crypto::chain_verifier
