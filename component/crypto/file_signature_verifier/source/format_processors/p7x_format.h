// The signature file of an AppX or MSIX package: a marker, then a PKCS #7 signature.
#pragma once

#include <cstdint>

namespace filesystem_services::authenticode::p7x {

/// "PKCX", read as a little-endian number.
inline constexpr std::uint32_t kMarker = 0x58434B50;
inline constexpr std::uint32_t kMarkerSize = sizeof(kMarker);
/// The file is held in memory. Package signatures take 2 to 10 kB with their chains and timestamps.
inline constexpr std::uint32_t kMaxFileSize = 1 << 20;

} // namespace filesystem_services::authenticode::p7x
