// The headers that say how long a response may be served from a cache (RFC 7234).
#pragma once

#include "http_cache/cache_control.h"

#include <crypto/chain_verifier/http_client.h>
#include <vyr/tracer.h>

namespace crypto::chain_verifier {

/// A header that cannot be read is traced and left out. Of a repeated one the first readable holds, except that all
/// Cache-Control headers are merged.
class HttpResponseHeadersParser
{
public:
    using OptionalTime = std::optional<vyr::datetime::TimeValue>;

    HttpResponseHeadersParser(vyr::ITracer* tracer, const HttpHeaders& headers);

    /// In seconds.
    const std::optional<std::uint64_t>& GetAge() const noexcept { return age_; }
    const std::optional<CacheControl>& GetCacheControl() const noexcept { return cacheControl_; }
    const OptionalTime& GetDate() const noexcept { return date_; }
    const OptionalTime& GetExpires() const noexcept { return expires_; }
    const OptionalTime& GetLastModified() const noexcept { return lastModified_; }
    const std::optional<vyr::string_t>& GetETag() const noexcept { return etag_; }

    vyr::string_t ToString() const;

private:
    // Each is false for a value that it cannot read.
    bool ReadAge(std::string_view value);
    bool ReadCacheControl(std::string_view value);
    template <OptionalTime HttpResponseHeadersParser::*Field>
    bool ReadDate(std::string_view value);
    bool ReadETag(std::string_view value);

    std::optional<std::uint64_t> age_;
    std::optional<CacheControl> cacheControl_;
    OptionalTime date_;
    OptionalTime expires_;
    OptionalTime lastModified_;
    std::optional<vyr::string_t> etag_;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const HttpResponseHeadersParser& headers);

} // namespace crypto::chain_verifier
