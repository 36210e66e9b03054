// The search for tar headers by their checksum at every byte, as GNU cpio takes them whatever their magic: 64 headers
// at a time, most passed over by the digits their checksum fields hold.
#pragma once

#include "uncovered_room/room_windows.h"

#include <vyr/vector.h>

#include <cstdint>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// The first place from `from` on, and before the window's positions end, where GNU cpio meets a tar header: a block
/// that lies whole in the window's bytes and whose checksum holds as GNU cpio reads it, whatever else it holds.
std::optional<std::uint64_t> FindTarChecksum(const RoomWindow& window, std::uint64_t from);

/// The tar headers of one file whose checksum holds as GNU cpio reads it, found once in each stretch of the file
/// whichever search asks for them: the room's own pass looks for them around the room, GNU cpio's reading from the
/// file's start through all of it, and the same reading of a part that 7z writes out through the part, whose bytes are
/// the file's where it is one span of it. Each search asks for the first header from a place on, so a stretch is known
/// from where a search starts up to the header that it finds, or to its end, with every header that it met there; a
/// later search reads only the stretches that are not known yet, and finds what reading every header would.
class TarHeadersByChecksum
{
public:
    /// The first header that starts in [from, to), lies whole in the window's bytes and whose checksum holds, as
    /// FindTarChecksum finds it, in a stream whose byte 0 is the file's byte `origin`; with `member`, the first whose
    /// member GNU cpio writes (CpioWritesTarMember), whatever its magic, which counts where GNU cpio reads tar headers
    /// from the file (CpioStream).
    std::optional<std::uint64_t> Find(const RoomWindow& window, std::uint64_t origin, std::uint64_t from,
                                      std::uint64_t to, bool member);

private:
    struct Header
    {
        std::uint64_t at = 0;
        bool writesMember = false;
    };

    /// The first header known in [from, to), whose member GNU cpio writes where `member` asks it.
    std::optional<std::uint64_t> FindKnown(std::uint64_t from, std::uint64_t to, bool member) const;
    /// That every header from `begin` to `end` is known, `header` among them.
    void Learn(std::uint64_t begin, std::uint64_t end, std::optional<Header> header);

    /// The most headers kept: a room crowded with them is searched again as far as it is read, but memory stays
    /// bounded. Nothing more is learnt once that many are known.
    static constexpr std::size_t kMostKept = 1 << 16;

    /// Stretches of headers' starts, in the file, sorted and apart, in which every header is known.
    vyr::vector_t<StreamSpan> known_;
    /// The headers found there, sorted.
    vyr::vector_t<Header> headers_;
    bool full_ = false;
};

} // namespace filesystem_services::file_signature_verifier::detail
