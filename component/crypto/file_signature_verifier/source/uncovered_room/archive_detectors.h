// The structures by which ordinary readers find an archive in a file, each as such a reader accepts it, so that
// chance bytes in a signature or a compressed stream never pass for one.
#pragma once

#include "stream_reading.h"
#include "uncovered_room/room_windows.h"
#include "uncovered_room/uncovered_room.h"

#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

/// The most that the check of one candidate reads from where its structure begins. A first header so large that its
/// checksum lies further counts without the checksum: no archive that a reader opens needs one, chance bytes do not
/// state one behind a signature, and checking it would cost as much as reading it again for each candidate.
inline constexpr std::size_t kCheckReach = 4096;

/// What a detector needs to know of where it looks.
struct ArchiveProbe
{
    IStreamReader& file;
    std::uint64_t fileSize = 0;
    /// Where the archive's signature lies.
    std::uint64_t position = 0;
    /// Bytes of the file from `viewOffset` that the search holds already, reaching `kCheckReach` past `position`
    /// wherever the file does: a check takes what lies there without reading the file again.
    vyr::ByteRange view = {};
    std::uint64_t viewOffset = 0;
    /// The file starts as a self-extracting executable does, with the DOS header's magic number.
    bool executable = false;
    /// Counts the bytes that checks look at, a read of the file outside the view as a page, when not null.
    std::uint64_t* spent = nullptr;
};

/// Whether the file starts with the DOS header's magic number.
vyr::result_t StartsAsExecutable(IStreamReader& file, bool& executable);

/// A detector that starts from its signature: sOK when the structure is there, sFalse when not, or a failure to read.
struct SignedArchiveDetector
{
    UncoveredArchive archive;
    vyr::ByteRange magic;
    vyr::result_t (*detect)(const ArchiveProbe& probe);
    /// How far into the structure its signature lies.
    std::uint64_t magicOffset = 0;
    /// Where its readers stop looking for the signature, from the start of the file, in a file that starts as an
    /// executable or in another; no limit when null.
    std::uint64_t (*reach)(bool executable) = nullptr;
};

/// The detectors that look wherever their signature lies in uncovered room.
vyr::range_t<const SignedArchiveDetector> GetSignedArchiveDetectors() noexcept;

/// A tar header's size and where its "ustar" lies in it: the search for tar headers looks this far around each
/// position of the room.
inline constexpr std::size_t kTarHeaderSize = 512;
inline constexpr std::size_t kTarMagicField = 257;

/// Whether the file starts with a tar header that bsdtar or 7z would take, whatever its magic.
vyr::result_t HasTarHeaderAtStart(IStreamReader& file, std::uint64_t fileSize);

/// The first tar header that bsdtar or 7z would take whose "ustar" lies among the window's positions, found by its
/// checksum: each byte of the window is looked at once, and each candidate costs a constant amount beyond that.
std::optional<std::uint64_t> FindTarMagicHeader(const RoomWindow& window);

/// The first tar header that GNU cpio would take, whatever its magic, that starts at `from` or behind it and lies whole
/// in the window's bytes, found by its checksum at every byte.
std::optional<std::uint64_t> FindTarHeaderAnywhere(const RoomWindow& window, std::uint64_t from);

} // namespace filesystem_services::file_signature_verifier::detail
