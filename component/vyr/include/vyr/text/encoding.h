// Conversions between UTF-8, which all 8-bit text is, and UTF-16: replacing, reporting or throwing on bad input.
#pragma once

#include <vyr/result.h>
#include <vyr/string.h>

namespace vyr::text {

/// Malformed input becomes U+FFFD.
u16string_t ToUtf16(string_view text);
string_t ToUtf8(u16string_view text);

/// Replaces what follows the first `offset` units of `target`. Malformed input, a lone surrogate included, gives
/// "invalid argument" and a failed allocation "out of memory"; both leave `target` as it was.
result_t ConvertUtf8ToUtf16(string_view text, u16string_t& target, size_t offset = 0) noexcept;
result_t ConvertUtf16ToUtf8(u16string_view text, string_t& target, size_t offset = 0) noexcept;

/// Malformed input throws std::bad_cast.
u16string_t Cast(string_view text);
u16string_t Cast(u16string_view text);
string_t ConvertUtf16ToUtf8(u16string_view text);

namespace detail {

// For traces, which show what is there: a lone surrogate is written as a sequence of three bytes.

size_t Utf16ToUtf8Size(u16string_view text) noexcept;

/// Stops with "out of memory" before the first character that does not fit; `room` receives the bytes written.
result_t Utf16ToUtf8(u16string_view text, char* target, size_t& room) noexcept;

} // namespace detail

} // namespace vyr::text
