// Base64 (RFC 4648 §4) over NUL-terminated text, into buffers that the caller sizes.
#pragma once

#include <vyr/vector.h>

#include <cstddef>
#include <cstdint>

namespace crypto::asn1::der {
/// The size of the text for `count` bytes, with its NUL.
constexpr std::size_t Base64EncodedSize(std::size_t count)
{
    return (count + 2) / 3 * 4 + 1;
}

/// Returns the number of characters written, with the NUL.
std::size_t Base64Encode(char* text, const std::uint8_t* bytes, std::size_t count);

/// A size that holds what Base64Decode writes for `text`, with the NUL.
std::size_t Base64DecodedSize(const char* text);

/// Decodes the leading base64 characters; the first other one (padding and white space too) ends the input. Writes a
/// NUL after the bytes and returns their number without it.
std::size_t Base64Decode(std::uint8_t* bytes, const char* text);
/// The same into a vector.
vyr::Bytes Base64Decode(const char* text);
} // namespace crypto::asn1::der
