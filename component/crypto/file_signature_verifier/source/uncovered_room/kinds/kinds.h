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
extern const ArchiveKind kVirtualDiskKind;
extern const ArchiveKind kPartitionTableKind;

} // namespace filesystem_services::file_signature_verifier::detail
