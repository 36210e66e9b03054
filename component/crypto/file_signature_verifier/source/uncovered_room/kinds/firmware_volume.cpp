// UEFI firmware volumes: a volume header of a firmware file system, and a capsule, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// A firmware volume's header: 16 bytes of zero vector, the GUID of its file system at 16, the volume's length at 32,
// "_FVH" at 40, the header's length at 48 and its 16-bit checksum at 50. 7z, told no type, finds the GUID of either
// file system that it reads in the first 8 MiB of a file that it does not recognise, and writes out the sections of the
// volume's files.
constexpr std::uint8_t kFirmwareFileSystem2[] = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                                 0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
constexpr std::uint8_t kFirmwareFileSystem1[] = {0xD9, 0x54, 0x93, 0x7A, 0x68, 0x04, 0x4A, 0x44,
                                                 0x81, 0xCE, 0x0B, 0xF6, 0x17, 0xD8, 0x90, 0xDF};
constexpr std::size_t kFileSystemField = 16;
constexpr std::size_t kVolumeLengthField = 32;
constexpr std::size_t kVolumeSignatureField = 40;
constexpr std::size_t kHeaderLengthField = 48;
constexpr std::size_t kVolumeFieldsRead = kHeaderLengthField + sizeof(std::uint16_t);
constexpr std::array<std::uint8_t, 4> kVolumeSignature = {'_', 'F', 'V', 'H'};
/// The fixed part of a volume's header, in front of its block map.
constexpr std::uint16_t kShortestVolumeHeader = 56;

/// Measured on mutations of every field of a volume of one file: 7z wants the GUID, "_FVH", a header of at least 56
/// bytes whose 16-bit words sum to zero, and a volume that reaches past its header and lies within the file; it takes
/// any zero vector, attributes, extended header, revision and block map, and reads the files from where the header's
/// length and the erase polarity among the attributes say, so that those count whatever the files are.
vyr::result_t DetectFirmwareVolume(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kVolumeFieldsRead> read{};
    vyr::ByteRange header;
    const vyr::result_t found = Around(probe, kFileSystemField, read, header);
    if (found != vyr::sOK)
        return found;
    const std::uint64_t start = probe.position - kFileSystemField;
    if (!std::equal(kVolumeSignature.begin(), kVolumeSignature.end(), header.begin() + kVolumeSignatureField))
        return vyr::sFalse;
    const auto length = vyr::LoadLe<std::uint64_t>(header, kVolumeLengthField);
    const auto headerLength = vyr::LoadLe<std::uint16_t>(header, kHeaderLengthField);
    if (headerLength < kShortestVolumeHeader || length <= headerLength ||
        !vyr::RangeFits(start, length, probe.fileSize))
        return vyr::sFalse;
    return WithSummedBytes(probe, start, start, headerLength, [](vyr::ByteRange bytes) {
        std::uint16_t sum = 0;
        for (std::size_t at = 0; at + 1 < bytes.size(); at += sizeof(std::uint16_t))
            sum = static_cast<std::uint16_t>(sum + vyr::LoadLe<std::uint16_t>(bytes, at));
        return Found(sum == 0);
    });
}

// A capsule's header: the GUID of UEFI capsules, the header's size at 16, flags at 20 and the capsule's size at 24.
// 7z takes capsules of two other GUIDs too, but only around a volume of either file system above, which counts as a
// volume wherever it lies.
constexpr std::uint8_t kUefiCapsule[] = {0xB9, 0x82, 0x91, 0x53, 0xB5, 0xAB, 0x91, 0x43,
                                         0xB6, 0x9A, 0xE3, 0xA9, 0x43, 0xF7, 0x2F, 0xCC};
constexpr std::size_t kCapsuleHeaderSizeField = 16;
constexpr std::size_t kCapsuleSizeField = 24;
constexpr std::uint32_t kSmallestCapsuleHeader = 28;
/// 7z writes no body shorter than a firmware volume's header.
constexpr std::uint64_t kSmallestCapsuleBody = 56;

/// 7z, told no type, finds a capsule of that GUID in the first 8 MiB of a file that it does not recognise and writes
/// its body out, as a volume of a file system that it reads or as raw bytes, whatever the body holds. Measured on
/// mutations of every field: a header of at least 28 bytes, a body of at least 56 bytes behind it
/// (kSmallestCapsuleBody), the capsule within the file; any flags.
vyr::result_t DetectFirmwareCapsule(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCapsuleSizeField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto headerSize = vyr::LoadLe<std::uint32_t>(*header, kCapsuleHeaderSizeField);
    const auto size = vyr::LoadLe<std::uint32_t>(*header, kCapsuleSizeField);
    return Found(headerSize >= kSmallestCapsuleHeader && size >= std::uint64_t{headerSize} + kSmallestCapsuleBody &&
                 vyr::RangeFits(probe.position, size, probe.fileSize));
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::FirmwareVolume, kFirmwareFileSystem2, DetectFirmwareVolume, kFileSystemField,
     SevenZipSearchReach, HeaderBefore(kVolumeFieldsRead - kFileSystemField)},
    {UncoveredArchive::FirmwareVolume, kFirmwareFileSystem1, DetectFirmwareVolume, kFileSystemField,
     SevenZipSearchReach, HeaderBefore(kVolumeFieldsRead - kFileSystemField)},
    {UncoveredArchive::FirmwareCapsule, kUefiCapsule, DetectFirmwareCapsule, 0, SevenZipSearchReach,
     HeaderBefore(kCapsuleSizeField + sizeof(std::uint32_t))},
};

} // namespace

constinit const ArchiveKind kFirmwareVolumeKind = {
    "UEFI firmware volume and capsule",
    "7z, told no type, in a file that it does not recognise",
    "the GUID starting in the first 8 MiB of such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
