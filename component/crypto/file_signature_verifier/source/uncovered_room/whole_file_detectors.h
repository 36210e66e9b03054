// The kinds that 7z, told no type, finds wherever their signature lies in a file that it does not recognise, beyond
// those that readers find in a file of any kind.
#pragma once

#include "uncovered_room/archive_detectors.h"

namespace filesystem_services::file_signature_verifier::detail {

/// cpio archives in their ASCII and binary headers, which GNU cpio finds at any byte of any file: for every room.
vyr::range_t<const SignedArchiveDetector> GetCpioDetectors() noexcept;

/// Compressed streams (gzip, bzip2, xz, zstd), squashfs and WIM images, FAT, ext and UDF file systems,
/// compound files and XAR archives, each as 7z takes it: for room in a file that 7z does not
/// recognise, such as a part that readers hand out as a file of its own or a file that is only a signature
/// (UncoveredRoom::AddFilePart).
vyr::range_t<const SignedArchiveDetector> GetWholeFileDetectors() noexcept;

} // namespace filesystem_services::file_signature_verifier::detail
