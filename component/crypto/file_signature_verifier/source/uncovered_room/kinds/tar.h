// tar: a header found by its checksum, at the start of a file whatever its magic, around its magic in the room, or at
// any byte as GNU cpio takes it. Its search is a pass of its own, run before the search by signature. The kind, its
// reach and the readings at the start of a file and around the magic live in tar.cpp; the search at any byte in
// tar_checksum_search.cpp, GNU tar's walk of a file's blocks in gnu_tar_walk.cpp, the header's layout and sums that
// they share in tar_header.h.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <vyr/vector.h>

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

/// The first header of the archive that 7z -ttar opens in a file of any type that it recognises, a signed one among
/// them, from which it writes bytes of the room (sorted, without overlaps): it opens the first archive whose first
/// header it takes (the file's first block, else around the first "ustar" of its search), tries no place behind it, and
/// reads header behind header, with or without magic, up to a block that it does not take or the file's end. A header
/// counts where 7z writes a member whose header holds a byte of the room, or whose data does as far as the file goes,
/// or one behind a long name or an extended header that holds one; none where there is none.
vyr::result_t FindSevenZipTarWrittenFromRoom(IStreamReader& file, std::uint64_t fileSize,
                                             const vyr::vector_t<StreamSpan>& room,
                                             std::optional<std::uint64_t>& found);

} // namespace filesystem_services::file_signature_verifier::detail
