// The SHA-256 values that guard containers and key their records.
#pragma once

#include <vyr/range.h>

#include <array>

namespace crypto::cdb2::internal {

using Checksum = std::array<std::uint8_t, 32>;

Checksum CalculateChecksum(vyr::ByteRange bytes);

} // namespace crypto::cdb2::internal
