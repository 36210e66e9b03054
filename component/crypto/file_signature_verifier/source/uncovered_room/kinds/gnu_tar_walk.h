// How GNU tar walks a file's blocks of 512 bytes from its start, and the headers it takes where it comes to them.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <cstdint>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// The first tar header from `from` on, at a multiple of 512 bytes past the file's start but the first and before the
/// window's positions end, that GNU tar takes where it comes to it: its checksum holds as GNU tar reads it, and it
/// names a member. It counts where GNU tar reads the file's blocks up to it (GnuTarBlocks).
std::optional<std::uint64_t> FindGnuTarHeader(const RoomWindow& window, std::uint64_t from);

/// How GNU tar reads a file (tar -x, from the file or a pipe), block by block of 512 bytes from its start: a block of
/// zeros ends the archive, one whose checksum holds is a header whose data it passes over, and any other it passes over
/// too, looking for the next header, however many stand in front of it. Measured with GNU tar 1.34: a header behind a
/// thousand blocks of other bytes, or behind a zip's first local header's signature and zeros, it writes out; one
/// behind a block of zeros or off the blocks' bounds it does not.
class GnuTarBlocks
{
public:
    GnuTarBlocks(IStreamReader& file, std::uint64_t fileSize) : file_(file), fileSize_(fileSize) {}

    /// Whether GNU tar comes to the block at `position`: no block in front of it holds zeros alone, or a header stands
    /// in front of the first that does, whose data the walk does not follow, so that every block behind it is taken to
    /// be reached.
    vyr::result_t Reaches(std::uint64_t position, bool& reaches);

private:
    /// The blocks read at a time.
    static constexpr std::size_t kChunk = 64 << 10;

    IStreamReader& file_;
    const std::uint64_t fileSize_;
    /// The blocks in front of it hold neither zeros alone nor a header.
    std::uint64_t walked_ = 0;
    /// The first block of zeros or header, once met, and which of them it is.
    std::optional<std::uint64_t> met_;
    bool header_ = false;
};

} // namespace filesystem_services::file_signature_verifier::detail
