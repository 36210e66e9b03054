// The search for tar headers by their checksum at every byte, as GNU cpio takes them whatever their magic: 64 headers
// at a time, most passed over by the digits their checksum fields hold.
#pragma once

#include "uncovered_room/room_windows.h"

#include <cstdint>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// The first tar header whose member GNU cpio would write, whatever its magic, that starts at `from` or behind it and
/// lies whole in the window's bytes, found by its checksum at every byte. It counts where GNU cpio reads tar headers
/// from the file (CpioStream).
std::optional<std::uint64_t> FindTarHeaderAnywhere(const RoomWindow& window, std::uint64_t from);

/// The first place from `from` on, and before the window's positions end, where GNU cpio meets a tar header: a block
/// that lies whole in the window's bytes and whose checksum holds as GNU cpio reads it, whatever else it holds.
std::optional<std::uint64_t> FindTarChecksum(const RoomWindow& window, std::uint64_t from);

} // namespace filesystem_services::file_signature_verifier::detail
