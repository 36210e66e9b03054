// The structures by which ordinary readers find an archive in a file, each as such a reader accepts it, so that
// chance bytes in a signature or a compressed stream never pass for one.
#pragma once

#include "stream_reading.h"
#include "uncovered_room/uncovered_room.h"

namespace filesystem_services::file_signature_verifier::detail {

/// What a detector needs to know of where it looks.
struct ArchiveProbe
{
    IStreamReader& file;
    std::uint64_t fileSize = 0;
    /// Where the archive's signature lies.
    std::uint64_t position = 0;
};

/// A detector that starts from its signature: sOK when the structure is there, sFalse when not, or a failure to read.
struct SignedArchiveDetector
{
    UncoveredArchive archive;
    vyr::ByteRange magic;
    vyr::result_t (*detect)(const ArchiveProbe& probe);
    /// Only zip-based formats have streaming readers walk their room.
    bool zipBasedOnly;
    /// How far into the structure its signature lies.
    std::uint64_t magicOffset = 0;
};

/// The detectors that look wherever their signature lies in uncovered room.
vyr::range_t<const SignedArchiveDetector> GetSignedArchiveDetectors() noexcept;

/// An ISO 9660 image has no signature in front: its first volume descriptor lies at a fixed place.
inline constexpr std::uint64_t kIsoDescriptorPosition = 32768;
inline constexpr std::uint64_t kIsoDescriptorIdSize = 7;
vyr::result_t DetectIso9660(IStreamReader& file);

} // namespace filesystem_services::file_signature_verifier::detail
