// The dates of HTTP headers.
#pragma once

#include <vyr/datetime.h>

#include <optional>

namespace crypto::chain_verifier {

/// Only the form "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 7231 §7.1.1.1), from 1970 on. The day's name need not fit.
std::optional<vyr::datetime::TimeValue> ParseHttpDate(std::string_view text);

/// Prints a time to the second, which is all that such a date holds.
struct ShortTime
{
    vyr::datetime::TimeValue value;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, ShortTime time);

} // namespace crypto::chain_verifier
