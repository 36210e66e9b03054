// NTFS: a boot sector whose parameter block 7z takes, of a volume whose clusters and master file table lie in the file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>
#include <limits>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The boot sector: a jump at 0, the OEM name "NTFS    " at 3, the parameter block behind it (little-endian) and 55 AA
// at 510. 7z, told no type, finds the OEM name in the first 8 MiB of a file that it does not recognise, and told
// -tntfs in any file, and writes out the files of the volume's master file table.
constexpr std::uint8_t kNtfsOemName[] = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
constexpr std::uint64_t kOemNameField = 3;
constexpr std::size_t kBootSectorSize = 512;
constexpr std::size_t kSectorSizeField = 11;
constexpr std::size_t kClusterField = 13;
constexpr std::size_t kMediaField = 21;
constexpr std::size_t kDriveFlagsField = 38;
constexpr std::size_t kSectorsField = 40;
constexpr std::size_t kMftClusterField = 48;
constexpr std::uint16_t kSectorSize = 512;
constexpr std::uint8_t kFixedDiskMedia = 0xF8;
constexpr std::uint8_t kDriveFlagsSet = 0x80;
/// The parameter block's fields that an NTFS volume leaves zero as FAT's remnants or as reserved bytes, which 7z wants
/// zero: reserved sectors, FATs, root entries and 16-bit sectors (14 to 20), sectors per FAT (22), 32-bit sectors
/// (32), the byte behind the drive number (37), the byte behind its flags (39) and the three bytes behind the sizes of
/// a file record (65) and of an index record (69).
struct ZeroField
{
    std::size_t offset;
    std::size_t size;
};
constexpr ZeroField kZeroFields[] = {{14, 7}, {22, 2}, {32, 4}, {37, 1}, {39, 1}, {65, 3}, {69, 3}};
/// A count of sectors per cluster above this one is the negative exponent of a power of two.
constexpr std::uint8_t kLargestPlainCluster = 0x80;
constexpr unsigned kByteValues = 256;

/// The bytes of a cluster, from the count of sectors per cluster as volumes of large clusters give it (0xF8 for 2^8
/// sectors); none where it is zero or does not fit in 64 bits.
constexpr std::optional<std::uint64_t> ClusterBytes(std::uint8_t sectors) noexcept
{
    if (sectors <= kLargestPlainCluster)
        return sectors == 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t{sectors} * kSectorSize);
    const unsigned shift = kByteValues - sectors;
    if (shift >= std::numeric_limits<std::uint64_t>::digits - 9)
        return std::nullopt;
    return std::uint64_t{kSectorSize} << shift;
}

/// Measured on mutations of every field of volumes that mkntfs made, of every sector and cluster size it makes, 7z
/// told no type and -tntfs alike: the jump (StartsWithBootJump), the OEM name, 512 bytes a sector in the header
/// whatever the volume's own sector size, the media byte of a fixed disk, the zero fields above, drive flags of 0 or
/// 0x80 and 55 AA; its count of sectors, in whole clusters, within the file; and a master file table that does not
/// start at the boot sector and starts within the file. The geometry, the hidden sectors, the drive number, the
/// mirror's cluster, the size of an index record, the serial number and the checksum count for nothing. Where the
/// clusters' size, the table's cluster and the size of a file record put the table's records 7z reads them from the
/// volume, and a forger writes them to match, so those count only as far as the table lies in the file.
vyr::result_t DetectNtfs(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kBootSectorSize> read{};
    vyr::ByteRange sector;
    const vyr::result_t found = Around(probe, kOemNameField, read, sector);
    if (found != vyr::sOK)
        return found;
    // 7z takes either jump, of any displacement.
    if (!StartsWithBootJump(sector) || vyr::LoadLe<std::uint16_t>(sector, kSectorSizeField) != kSectorSize ||
        sector[kMediaField] != kFixedDiskMedia ||
        (sector[kDriveFlagsField] != 0 && sector[kDriveFlagsField] != kDriveFlagsSet) ||
        sector.subspan(kBootSectorSignatureField, sizeof kBootSectorSignature) != vyr::ByteRange(kBootSectorSignature))
        return vyr::sFalse;
    for (const ZeroField& field : kZeroFields)
    {
        for (std::size_t at = field.offset; at < field.offset + field.size; ++at)
        {
            if (sector[at] != 0)
                return vyr::sFalse;
        }
    }
    const std::uint8_t sectorsPerCluster = sector[kClusterField];
    const auto cluster = ClusterBytes(sectorsPerCluster);
    if (!cluster)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kOemNameField;
    const std::uint64_t room = probe.fileSize - start;
    const std::uint64_t clusterSectors = *cluster / kSectorSize;
    const std::uint64_t clusters = vyr::LoadLe<std::uint64_t>(sector, kSectorsField) / clusterSectors;
    const std::uint64_t mftCluster = vyr::LoadLe<std::uint64_t>(sector, kMftClusterField);
    const bool tableInFile = mftCluster < room / *cluster || (mftCluster == room / *cluster && room % *cluster != 0);
    return Found(mftCluster != 0 && clusters <= room / *cluster && tableInFile);
}

// The jump's three bytes lie in front of the OEM name: where they lie in the room, the forger writes them whatever the
// covered bytes behind hold.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ntfs, kNtfsOemName, DetectNtfs, kOemNameField, SevenZipSearchReach,
     HeaderBefore(kBootSectorSize - kOemNameField), kOemNameField},
};

} // namespace

constinit const ArchiveKind kNtfsKind = {
    "NTFS",
    "7z -tntfs; 7z in a file that it does not recognise",
    "the OEM name starting in the first 8 MiB of any file, the boot sector around it, 3 bytes in front, its jump in "
    "the room where the name lies in covered bytes behind it",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
