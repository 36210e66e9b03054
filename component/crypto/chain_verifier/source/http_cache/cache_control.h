// The Cache-Control header of a response (RFC 7234 §5.2).
#pragma once

#include <vyr/format.h>

#include <optional>

namespace crypto::chain_verifier {

/// The numbers are seconds. Of several values for one directive, the first readable one holds.
struct CacheControl
{
    std::optional<std::uint64_t> maxAge;
    std::optional<std::uint64_t> staleWhileRevalidate;
    std::optional<std::uint64_t> staleIfError;
    bool noCache = false;
    bool noStore = false;
    bool mustRevalidate = false;
};

/// Nothing unless the text is all digits and fits.
std::optional<std::uint64_t> ParseDeltaSeconds(std::string_view text) noexcept;

/// What `earlier` headers said, with the directives of `text` added; nothing when that is malformed.
std::optional<CacheControl> ParseCacheControl(std::string_view text, CacheControl earlier = {}) noexcept;

vyr::TextStream& operator<<(vyr::TextStream& stream, const CacheControl& control);

} // namespace crypto::chain_verifier
