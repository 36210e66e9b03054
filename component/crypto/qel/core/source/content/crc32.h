// The CRC-32 of ISO 3309.
#pragma once

#include <crypto/qel/core/library.h>

namespace crypto::qel {

/// The seed 0 starts a checksum; an earlier result continues it.
std::uint32_t QelCrc32(std::uint32_t seed, ByteSpan data) noexcept;

} // namespace crypto::qel
