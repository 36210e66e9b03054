// tar: a header found by its checksum, at the start of a file whatever its magic, around its magic in the room, or at
// any byte as GNU cpio takes it. Its search is a pass of its own, run before the search by signature.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// A tar header's size and where its "ustar" lies in it: the search for tar headers looks this far around each
/// position of the room.
inline constexpr std::size_t kTarHeaderSize = 512;
inline constexpr std::size_t kTarMagicField = 257;

/// Where a tar header counts around the room: one of which any byte lies in the room, and which lies whole in the
/// file, over the covered bytes in front of the room or behind it that a reader reads through. A forger who finds a
/// checksum field among covered bytes rights the sum by the header's bytes that lie in the room, however few: GNU cpio
/// writes the member of a header that starts 300 bytes in front of a JAR's local extra field, its first bytes in the
/// data of the entry before it and the local header between, as it does of one whose start lies in a zip's last
/// central header, its end record between and the rest in its comment.
inline constexpr std::size_t kTarReachBefore = kTarHeaderSize - 1;
inline constexpr std::size_t kTarReachAfter = kTarHeaderSize - 1;

/// Whether the file starts with a tar header that bsdtar or 7z would take, whatever its magic.
vyr::result_t HasTarHeaderAtStart(IStreamReader& file, std::uint64_t fileSize);

/// Whether GNU cpio writes the member of a tar header whose checksum holds: one with a name (with "ustar", behind its
/// prefix and a slash) that writes something, and for a symbolic link a target; a hard link to a name links to a file
/// that is there already, which makes nothing of the header's.
bool CpioWritesTarMember(vyr::ByteRange header);

/// The first tar header that bsdtar or 7z would take whose "ustar" lies among the window's positions, found by its
/// checksum: each byte of the window is looked at once, and each candidate costs a constant amount beyond that, but
/// one of a member that 7z writes nothing of, for which the blocks that follow it are read from the file.
vyr::result_t FindTarMagicHeader(const RoomWindow& window, IStreamReader& file, std::uint64_t fileSize,
                                 std::optional<std::uint64_t>& found);

/// The first tar header whose member GNU cpio would write, whatever its magic, that starts at `from` or behind it and
/// lies whole in the window's bytes, found by its checksum at every byte. It counts where GNU cpio reads tar headers
/// from the file (CpioStream).
std::optional<std::uint64_t> FindTarHeaderAnywhere(const RoomWindow& window, std::uint64_t from);

/// The first place from `from` on, and before the window's positions end, where GNU cpio meets a tar header: a block
/// that lies whole in the window's bytes and whose checksum holds as GNU cpio reads it, whatever else it holds.
std::optional<std::uint64_t> FindTarChecksum(const RoomWindow& window, std::uint64_t from);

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
