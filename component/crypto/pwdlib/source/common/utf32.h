// Between the callers' UTF-8 and the code points that the library counts as symbols.
#pragma once

#include <vyr/string.h>
#include <vyr/vector.h>

#include <optional>

namespace crypto::pwdlib::impl {

using CodePoints = vyr::vector_t<char32_t>;

/// Takes one sequence of up to six bytes off a text that is not empty; nothing when it is malformed. Only the form is
/// examined: overlong sequences, surrogates and values beyond Unicode are decoded.
std::optional<char32_t> TakeUtf8Symbol(vyr::ByteRange& text);

/// Appends to `out`. On failure the symbols before the bad one stay there.
bool Utf8ToUtf32(vyr::ByteRange text, CodePoints& out);

/// Appends to `out`; nothing is appended when a code point is not valid.
bool Utf32ToUtf8(vyr::range_t<const char32_t> codePoints, vyr::string_t& out);

/// 0 for a surrogate and beyond Unicode.
uint8_t Utf8LengthOfCodePoint(char32_t codePoint) noexcept;

} // namespace crypto::pwdlib::impl
