// The kinds of archive, each defined in the file of its name beside this one.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

extern const ArchiveKind kTarKind;
extern const ArchiveKind kZipKind;
extern const ArchiveKind kCabinetKind;
extern const ArchiveKind kSevenZipKind;
extern const ArchiveKind kLhaKind;
extern const ArchiveKind kRarKind;
extern const ArchiveKind kArjKind;
extern const ArchiveKind kIso9660Kind;
extern const ArchiveKind kDiskImageKind;
extern const ArchiveKind kArcKind;
extern const ArchiveKind kNsisKind;
extern const ArchiveKind kCpioKind;
extern const ArchiveKind kCompressedStreamKind;
extern const ArchiveKind kSquashfsKind;
extern const ArchiveKind kWimKind;
extern const ArchiveKind kFatKind;
extern const ArchiveKind kCompoundFileKind;
extern const ArchiveKind kExtKind;
extern const ArchiveKind kXarKind;
extern const ArchiveKind kUdfKind;
extern const ArchiveKind kCramfsKind;
extern const ArchiveKind kFirmwareVolumeKind;
extern const ArchiveKind kHfsPlusKind;
extern const ArchiveKind kLogicalPartitionsKind;
extern const ArchiveKind kHelpFileKind;
extern const ArchiveKind kUniversalBinaryKind;
extern const ArchiveKind kRpmKind;
extern const ArchiveKind kVirtualDiskKind;
extern const ArchiveKind kPartitionTableKind;
extern const ArchiveKind kBinHexKind;
extern const ArchiveKind kUuencodedKind;

/// Where 7z stops looking for a signature in a file or a part that it does not open at its start, told the kind's type
/// or none: it finds one that starts in the first 8 MiB, at 8 MiB itself too, and none a byte further, whatever the
/// file starts with (an executable's "MZ" or not), and a header whose signature starts there and runs on across that
/// offset counts. Measured so on every kind that it looks for there: tar's "ustar", LHA of levels 0 to 2, NSIS, UDIF
/// trailers, squashfs, cramfs, WIM, XAR, ext, UEFI firmware volumes and capsules, FAT, compound files, UDF, GPT, Apple
/// partition maps, HFS+, Android logical partitions and sparse images, VHD, VHDX, VDI, VMDK, QCOW and compiled HTML
/// help, each placed with its signature at that offset and a byte further. Each such kind's reach is this one.
inline constexpr std::uint64_t kSevenZipSearchEnd = (std::uint64_t{8} << 20) + 1;

/// kSevenZipSearchEnd, as a detector's reach (SignedArchiveDetector::reach).
std::uint64_t SevenZipSearchReach(bool executable) noexcept;

/// The bytes of a FAT boot sector's start that StartsAsFatBootSector looks at.
inline constexpr std::size_t kFatBootSectorStart = 40;

/// Whether `start`, the first bytes of a sector, starts as a FAT boot sector that 7z opens: a jump past its parameter
/// block, and a parameter block whose counts 7z takes (kinds/fat.cpp).
bool StartsAsFatBootSector(vyr::ByteRange start) noexcept;

/// The furthest in front of a room that a gzip header may start whose comment or name 7z reads on into the room over
/// the covered bytes between: its 10 bytes, the longest comment that 7z takes and a NUL that ends it.
inline constexpr std::size_t kGzipTextReachBefore = 10 + 65535 + 1;

/// Where in `covered`, the bytes that end where a room starts, a gzip header starts further in front of the room than
/// kReachBefore whose comment or name (FCOMMENT, FNAME) runs on into the room, as 7z reads any bytes but a NUL as text,
/// covered or not: a header that 7z takes, of no extra field, with no NUL behind it but in the last covered byte, and
/// text of at most kGzipTextReachBefore less the header and the NUL. Further on the forger writes the rest of the text
/// and the stream. Nearer the room the search by signature counts any header (kReachBefore).
std::optional<std::size_t> FindGzipTextAcross(vyr::ByteRange covered) noexcept;

/// Whether the file starts with an lzma stream's header that 7z or unar takes there (its readers look nowhere else).
vyr::result_t HasLzmaStreamAtStart(IStreamReader& file, std::uint64_t fileSize);

} // namespace filesystem_services::file_signature_verifier::detail
