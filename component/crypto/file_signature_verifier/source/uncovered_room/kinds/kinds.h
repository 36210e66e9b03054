// The kinds of archive, each defined in the file of its name beside this one.
#pragma once

#include "uncovered_room/archive_kinds.h"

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

/// Where 7z, told the type or no type, stops looking for a volume's signature in a file that it does not recognise: it
/// finds one that starts in the first 8 MiB, and none behind.
std::uint64_t SevenZipSearchReach(bool executable) noexcept;

/// The bytes of a FAT boot sector's start that StartsAsFatBootSector looks at.
inline constexpr std::size_t kFatBootSectorStart = 40;

/// Whether `start`, the first bytes of a sector, starts as a FAT boot sector that 7z opens: a jump past its parameter
/// block, and a parameter block whose counts 7z takes (kinds/fat.cpp).
bool StartsAsFatBootSector(vyr::ByteRange start) noexcept;

/// Whether the file starts with an lzma stream's header that 7z or unar takes there (its readers look nowhere else).
vyr::result_t HasLzmaStreamAtStart(IStreamReader& file, std::uint64_t fileSize);

} // namespace filesystem_services::file_signature_verifier::detail
