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

/// Whether the 16-bit words of a volume's header sum to zero.
bool SumsToZero(vyr::ByteRange header) noexcept
{
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at + 1 < header.size(); at += sizeof(std::uint16_t))
        sum = static_cast<std::uint16_t>(sum + vyr::LoadLe<std::uint16_t>(header, at));
    return sum == 0;
}

/// Whether the fields of a volume's header up to its length (kVolumeFieldsRead bytes of `header`), which starts at
/// `start` of a file of `fileSize` bytes, are as 7z takes them.
bool TakesVolumeFields(vyr::ByteRange header, std::uint64_t start, std::uint64_t fileSize) noexcept
{
    const auto length = vyr::LoadLe<std::uint64_t>(header, kVolumeLengthField);
    const auto headerLength = vyr::LoadLe<std::uint16_t>(header, kHeaderLengthField);
    return std::equal(kVolumeSignature.begin(), kVolumeSignature.end(), header.begin() + kVolumeSignatureField) &&
           headerLength >= kShortestVolumeHeader && length > headerLength && vyr::RangeFits(start, length, fileSize);
}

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
    if (!TakesVolumeFields(header, start, probe.fileSize))
        return vyr::sFalse;
    return WithSummedBytes(probe, start, start, vyr::LoadLe<std::uint16_t>(header, kHeaderLengthField),
                           [](vyr::ByteRange bytes) { return Found(SumsToZero(bytes)); });
}

/// A volume's header that lies whole in covered bytes in front of a room, which 7z takes (DetectFirmwareVolume): 7z
/// reads the volume's files up to the volume's length, and writes out each file's sections, and the bytes behind the
/// free space that ends the files, whatever they hold, as one more file; a volume's length bounds what it reads of
/// its files. So the volume reaches the room where its length does: the forger writes files there, or bytes behind
/// free space (measured on volumes of RAW files whose data the room holds, with free space behind them kept or not,
/// and whose free space the room holds, behind 0 and 4 KiB of a part and in a signed image's overlay).
bool CarryFirmwareVolume(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    if (held.size() < kVolumeFieldsRead || !TakesVolumeFields(held, carried.position, carried.fileSize) ||
        vyr::LoadLe<std::uint64_t>(held, kVolumeLengthField) <= carried.toRoom)
        return false;
    // A header that runs on into the room the forger sums as he likes.
    const auto headerLength = vyr::LoadLe<std::uint16_t>(held, kHeaderLengthField);
    return headerLength > held.size() || SumsToZero(held.first(headerLength));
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

/// Whether a capsule's header (its first 28 bytes, `header`), at `position` of a file of `fileSize` bytes, is one that
/// 7z takes.
bool TakesCapsule(vyr::ByteRange header, std::uint64_t position, std::uint64_t fileSize) noexcept
{
    const auto headerSize = vyr::LoadLe<std::uint32_t>(header, kCapsuleHeaderSizeField);
    const auto size = vyr::LoadLe<std::uint32_t>(header, kCapsuleSizeField);
    return headerSize >= kSmallestCapsuleHeader && size >= std::uint64_t{headerSize} + kSmallestCapsuleBody &&
           vyr::RangeFits(position, size, fileSize);
}

/// 7z, told no type, finds a capsule of that GUID in the first 8 MiB of a file that it does not recognise and writes
/// its body out, as a volume of a file system that it reads or as raw bytes, whatever the body holds. Measured on
/// mutations of every field: a header of at least 28 bytes, a body of at least 56 bytes behind it
/// (kSmallestCapsuleBody), the capsule within the file; any flags.
vyr::result_t DetectFirmwareCapsule(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCapsuleSizeField + sizeof(std::uint32_t));
    return Found(header && TakesCapsule(*header, probe.position, probe.fileSize));
}

/// A capsule's header that lies whole in covered bytes in front of a room, which 7z takes: 7z writes its body out to
/// the capsule's size, so the capsule reaches the room where that size does.
bool CarryFirmwareCapsule(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    return held.size() >= kCapsuleSizeField + sizeof(std::uint32_t) &&
           TakesCapsule(held, carried.position, carried.fileSize) &&
           vyr::LoadLe<std::uint32_t>(held, kCapsuleSizeField) > carried.toRoom;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::FirmwareVolume, kFirmwareFileSystem2, DetectFirmwareVolume, kFileSystemField,
     SevenZipSearchReach, HeaderBefore(kVolumeFieldsRead - kFileSystemField), 0, 0, CarryFirmwareVolume, UINT64_MAX,
     nullptr, kSevenZipSearchEnd},
    {UncoveredArchive::FirmwareVolume, kFirmwareFileSystem1, DetectFirmwareVolume, kFileSystemField,
     SevenZipSearchReach, HeaderBefore(kVolumeFieldsRead - kFileSystemField), 0, 0, CarryFirmwareVolume, UINT64_MAX,
     nullptr, kSevenZipSearchEnd},
    {UncoveredArchive::FirmwareCapsule, kUefiCapsule, DetectFirmwareCapsule, 0, SevenZipSearchReach,
     HeaderBefore(kCapsuleSizeField + sizeof(std::uint32_t)), 0, 0, CarryFirmwareCapsule, UINT64_MAX, nullptr,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kFirmwareVolumeKind = {
    "UEFI firmware volume and capsule",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file; 7z -tUEFIf, -tUEFIc",
    "the GUID starting in the first 8 MiB of any file; in covered bytes in front of a room in the first 8 MiB of any "
    "file, where the volume's length or the capsule's size reaches into the room (CarryFirmwareVolume, "
    "CarryFirmwareCapsule)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
