// UDIF disk image: a trailer of version 4 and 512 bytes whose property list is not empty.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// UDIF disk image (the trailer of a DMG, big-endian): "koly", a version, the trailer's size, and further on the
// length of the property list that describes the image's partitions.
constexpr std::uint8_t kDiskImageMagic[] = {'k', 'o', 'l', 'y'};
constexpr std::size_t kDiskImageVersionField = 4;
constexpr std::size_t kDiskImageTrailerSizeField = 8;
constexpr std::uint32_t kDiskImageVersion = 4;
constexpr std::uint32_t kDiskImageTrailerSize = 512;
constexpr std::size_t kDiskImageTrailerFixedSize = 12;
constexpr std::size_t kDiskImagePropertyListLengthField = 0xE0;

/// Plain `7z x`, and 7z with -tdmg, open a UDIF disk image by its trailer, even in a Mach-O image or a file that is
/// only a signature: a trailer that lies last in the file, or one that its search finds in the first 8 MiB with any
/// bytes behind it. It takes a trailer of version 4 and of 512 bytes whose property list is not empty, so such a
/// trailer counts wherever it lies.
vyr::result_t DetectDiskImage(const ArchiveProbe& probe)
{
    const vyr::result_t fixed =
        MatchRecord<kDiskImageTrailerFixedSize>(probe, probe.position, [](vyr::ByteRange trailer) {
            return vyr::LoadBe<std::uint32_t>(trailer, kDiskImageVersionField) == kDiskImageVersion &&
                   vyr::LoadBe<std::uint32_t>(trailer, kDiskImageTrailerSizeField) == kDiskImageTrailerSize;
        });
    if (fixed != vyr::sOK)
        return fixed;
    return MatchRecord<sizeof(std::uint64_t)>(
        probe, probe.position + kDiskImagePropertyListLengthField,
        [](vyr::ByteRange length) { return vyr::LoadBe<std::uint64_t>(length) != 0; });
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::DiskImage, kDiskImageMagic, DetectDiskImage},
};

} // namespace

constinit const ArchiveKind kDiskImageKind = {
    "UDIF disk image",
    "7z, 7z -tdmg",
    "anywhere; the trailer's fixed fields and property list length within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
