// The two digests by which a bare public key is named.
#pragma once

#include <vyr/range.h>

#include <array>

namespace crypto::signature_checking::internal {

std::array<std::uint8_t, 20> CalculateSha1(vyr::ByteRange bytes);
std::array<std::uint8_t, 32> CalculateSha256(vyr::ByteRange bytes);

} // namespace crypto::signature_checking::internal
