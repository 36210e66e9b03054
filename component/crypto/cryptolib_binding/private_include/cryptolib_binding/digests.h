// SHA-1 and SHA-256 of bytes that are all at hand.
#pragma once

#include <vyr/range.h>

#include <array>

namespace crypto {

std::array<std::uint8_t, 20> CalculateSha1(vyr::ByteRange bytes);
std::array<std::uint8_t, 32> CalculateSha256(vyr::ByteRange bytes);

} // namespace crypto
