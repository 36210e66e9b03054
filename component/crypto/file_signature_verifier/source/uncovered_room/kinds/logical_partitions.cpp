// Android logical partitions: the geometry of a super partition whose SHA-256 holds, as 7z takes it, and the extents
// of its partitions, which 7z writes out.
#include "uncovered_room/kinds/kinds.h"

#include "hash_calculator_holder.h"
#include "uncovered_room/probe_reading.h"

#include <crypto/hash_value.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The geometry, 4096 bytes into the super partition (little-endian): its magic, its size of 52 bytes at 4, the
// SHA-256 of those bytes taken with its own field zeroed at 8, then the most bytes of metadata, the count of slots and
// the logical block size.
constexpr std::uint8_t kGeometryMagic[] = {'g', 'D', 'l', 'a'};
constexpr std::uint64_t kGeometryOffset = 4096;
constexpr std::size_t kGeometrySizeField = 4;
constexpr std::size_t kChecksumField = 8;
constexpr std::size_t kChecksumSize = 32;
constexpr std::size_t kMetadataSizeField = 40;
constexpr std::size_t kSlotsField = 44;
constexpr std::uint32_t kGeometrySize = 52;
// The first slot's metadata, behind the geometry and its copy: a header of its magic, its version, its size at 8, its
// SHA-256 at 12 (taken with that field zeroed), the tables' size at 44 and their SHA-256 at 48, and four descriptors
// of a table (offset, count, size of an entry) from 80, the block devices' last; the tables follow the header.
constexpr std::uint64_t kMetadataBehindGeometry = 2 * 4096;
constexpr std::uint8_t kMetadataMagic[] = {'0', 'P', 'L', 'A'};
constexpr std::size_t kHeaderSizeField = 8;
constexpr std::size_t kHeaderChecksumField = 12;
constexpr std::size_t kTablesSizeField = 44;
constexpr std::size_t kTablesChecksumField = 48;
constexpr std::size_t kBlockDevicesField = 80 + 3 * 12;
constexpr std::size_t kSmallestHeader = kBlockDevicesField + 12;
constexpr std::uint64_t kSectorSize = 512;
/// The sectors of the partition in front of the first slot: the reserved 4 KiB, the geometry and its copy.
constexpr std::uint64_t kSectorsBeforeMetadata = (kGeometryOffset + kMetadataBehindGeometry) / kSectorSize;

/// Whether the SHA-256 of `bytes`, taken with the field at `zeroed` zeroed where there is one, is `expected`.
bool Sha256Holds(vyr::ByteRange bytes, std::optional<std::size_t> zeroed, vyr::ByteRange expected)
{
    const auto calculator = MakeHashCalculator(HashClassId::Sha256);
    const std::array<std::uint8_t, kChecksumSize> zeros{};
    bool hashed = true;
    if (zeroed)
    {
        hashed = vyr::SUCCEEDED(calculator->UpdateRange(bytes.first(*zeroed))) &&
                 vyr::SUCCEEDED(calculator->UpdateRange(zeros)) &&
                 vyr::SUCCEEDED(calculator->UpdateRange(bytes.subspan(*zeroed + kChecksumSize)));
    }
    else
        hashed = vyr::SUCCEEDED(calculator->UpdateRange(bytes));
    HashValue value;
    return hashed && vyr::SUCCEEDED(calculator->Finalize(&value)) && value.digest.size() == kChecksumSize &&
           std::equal(value.digest.begin(), value.digest.end(), expected.begin(), expected.end());
}

/// Whether 7z takes the geometry: its size of 52 and its SHA-256.
bool TakesGeometry(vyr::ByteRange geometry)
{
    return vyr::LoadLe<std::uint32_t>(geometry, kGeometrySizeField) == kGeometrySize &&
           Sha256Holds(geometry, kChecksumField, geometry.subspan(kChecksumField, kChecksumSize));
}

/// The size of a slot of metadata that the geometry states, none where 7z refuses it: one slot or more, of a multiple
/// of 512 bytes.
std::optional<std::uint64_t> GetSlotSize(vyr::ByteRange geometry)
{
    const std::uint64_t size = vyr::LoadLe<std::uint32_t>(geometry, kMetadataSizeField);
    if (vyr::LoadLe<std::uint32_t>(geometry, kSlotsField) == 0 || size % kSectorSize != 0)
        return std::nullopt;
    return size;
}

/// How many bytes of the first slot's metadata 7z reads, by its header's fixed part (`fixed`): its header and tables,
/// none where it refuses them (a magic, a header's size and tables that the slot does not hold).
std::optional<std::uint64_t> GetMetadataSize(vyr::ByteRange fixed, std::uint64_t slotSize)
{
    const std::uint64_t headerSize = vyr::LoadLe<std::uint32_t>(fixed, kHeaderSizeField);
    const std::uint64_t tablesSize = vyr::LoadLe<std::uint32_t>(fixed, kTablesSizeField);
    if (!std::equal(std::begin(kMetadataMagic), std::end(kMetadataMagic), fixed.begin()) ||
        headerSize < kSmallestHeader || headerSize + tablesSize > slotSize)
        return std::nullopt;
    return headerSize + tablesSize;
}

/// Whether 7z takes the metadata, its header and tables (`whole`): the SHA-256 of each, and a block device whose first
/// logical sector lies behind every slot and its copy.
bool TakesMetadata(vyr::ByteRange whole, std::uint64_t slots, std::uint64_t slotSize)
{
    const std::uint64_t headerSize = vyr::LoadLe<std::uint32_t>(whole, kHeaderSizeField);
    const vyr::ByteRange header = whole.first(static_cast<std::size_t>(headerSize));
    const vyr::ByteRange tables = whole.subspan(static_cast<std::size_t>(headerSize));
    if (!Sha256Holds(header, kHeaderChecksumField, header.subspan(kHeaderChecksumField, kChecksumSize)) ||
        !Sha256Holds(tables, std::nullopt, header.subspan(kTablesChecksumField, kChecksumSize)))
        return false;
    const std::uint64_t devicesAt = vyr::LoadLe<std::uint32_t>(header, kBlockDevicesField);
    if (devicesAt + sizeof(std::uint64_t) > tables.size())
        return false;
    const auto firstSector = vyr::LoadLe<std::uint64_t>(tables, static_cast<std::size_t>(devicesAt));
    return firstSector >= kSectorsBeforeMetadata + 2 * slots * (slotSize / kSectorSize);
}

/// 7z, told no type, finds the geometry anywhere in a file that it does not recognise, reads the first slot's metadata
/// that it places behind it and writes each partition out as an image. Measured on mutations of every field: the
/// magic, the size of 52 and a SHA-256 that holds; the logical block size counts for nothing; one slot or more, of a
/// size that is a multiple of 512 bytes and holds the metadata's header and tables; the header's magic, and the
/// SHA-256 of the header and that of the tables; the block device's first logical sector behind every slot and its
/// copy. A header and tables that reach further than a check reads count unread. Where it refuses them it reads on to
/// the geometry's copy 4096 bytes further as a volume's of its own, which the search tries as it tries any signature.
vyr::result_t DetectLogicalPartitions(const ArchiveProbe& probe)
{
    const auto geometry = Front(probe, kGeometrySize);
    if (!geometry || !TakesGeometry(*geometry))
        return vyr::sFalse;
    const std::optional<std::uint64_t> slotSize = GetSlotSize(*geometry);
    if (!slotSize)
        return vyr::sFalse;
    std::array<std::uint8_t, kCheckReach> read;
    vyr::ByteRange fixed;
    const std::uint64_t metadata = probe.position + kMetadataBehindGeometry;
    vyr::result_t found = At(probe, metadata, vyr::MutableByteRange(read).first(kSmallestHeader), fixed);
    if (found != vyr::sOK)
        return found;
    const std::optional<std::uint64_t> size = GetMetadataSize(fixed, *slotSize);
    if (!size)
        return vyr::sFalse;
    if (*size > kCheckReach)
        return vyr::sOK;
    vyr::ByteRange whole;
    found = At(probe, metadata, vyr::MutableByteRange(read).first(static_cast<std::size_t>(*size)), whole);
    if (found != vyr::sOK)
        return found;
    return Found(TakesMetadata(whole, vyr::LoadLe<std::uint32_t>(*geometry, kSlotsField), *slotSize));
}

// The tables' descriptor of the extents, at 92 of the header: the offset in the tables, the count and each one's size;
// an extent's count of sectors at 0, its type at 8 (linear 0, the only one whose bytes 7z reads) and its first sector
// at 12 of the partition, the block device's.
constexpr std::size_t kExtentsField = 80 + 12;
constexpr std::size_t kExtentSize = 24;
constexpr std::size_t kExtentTypeField = 8;
constexpr std::size_t kExtentTargetField = 12;
constexpr std::uint32_t kLinearExtent = 0;

/// Whether the carried header's geometry is the copy of that of a super partition 4096 bytes in front, whose geometry
/// and first slot's metadata, which the bytes held from the copy's volume's start hold, 7z takes: 7z opens that one
/// first, and reads the copy's volume only where it refuses it.
bool IsCopyOfTakenPartition(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    constexpr std::uint64_t kMetadata = kMetadataBehindGeometry;
    if (carried.position < kGeometryOffset || held.size() < kMetadata + kSmallestHeader ||
        !std::equal(std::begin(kGeometryMagic), std::end(kGeometryMagic), held.begin()) ||
        !TakesGeometry(held.first(kGeometrySize)))
        return false;
    const std::optional<std::uint64_t> slotSize = GetSlotSize(held.first(kGeometrySize));
    const std::optional<std::uint64_t> size =
        slotSize ? GetMetadataSize(held.subspan(kMetadata, kSmallestHeader), *slotSize) : std::nullopt;
    if (!size || kMetadata + *size > held.size() || !Spend(carried, *size))
        return false;
    return TakesMetadata(held.subspan(kMetadata, static_cast<std::size_t>(*size)),
                         vyr::LoadLe<std::uint32_t>(held, kSlotsField), *slotSize);
}

/// A geometry that lies whole in covered bytes in front of a room, which 7z takes: 7z, plain and -tlp, reads the
/// first slot's metadata and writes each partition out, its linear extents one behind the other, each from its first
/// sector from the super partition's start as far as the file goes, whatever the block device's size says; it writes
/// nothing of an extent of zeros. So the partition reaches the room where the metadata or a linear extent reaches into
/// it, or the metadata lies further than the pass holds (measured on hand-made super images, metadata 10.0, whose
/// extent the room held or was moved into it, behind 0 and 4 KiB of a part and in a signed image's overlay; the
/// metadata's copy in the room counts for nothing while the first slot holds).
bool CarryLogicalPartitions(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    if (IsCopyOfTakenPartition(carried))
        return false;
    if (ReadsPastHeld(carried, kGeometryOffset + kGeometrySize))
        return true;
    const vyr::ByteRange geometry = held.subspan(kGeometryOffset, kGeometrySize);
    if (!TakesGeometry(geometry))
        return false;
    const std::optional<std::uint64_t> slotSize = GetSlotSize(geometry);
    if (!slotSize)
        return false;
    const std::uint64_t metadata = kGeometryOffset + kMetadataBehindGeometry;
    if (ReadsPastHeld(carried, metadata + kSmallestHeader))
        return true;
    const std::optional<std::uint64_t> size = GetMetadataSize(held.subspan(metadata, kSmallestHeader), *slotSize);
    if (!size)
        return false;
    if (ReadsPastHeld(carried, metadata + *size))
        return true;
    if (!Spend(carried, *size))
        return false;
    const vyr::ByteRange whole = held.subspan(metadata, static_cast<std::size_t>(*size));
    if (!TakesMetadata(whole, vyr::LoadLe<std::uint32_t>(geometry, kSlotsField), *slotSize))
        return false;
    const vyr::ByteRange tables = whole.subspan(vyr::LoadLe<std::uint32_t>(whole, kHeaderSizeField));
    const std::uint64_t at = vyr::LoadLe<std::uint32_t>(whole, kExtentsField);
    const std::uint64_t count = vyr::LoadLe<std::uint32_t>(whole, kExtentsField + sizeof(std::uint32_t));
    const std::uint64_t entrySize = vyr::LoadLe<std::uint32_t>(whole, kExtentsField + 2 * sizeof(std::uint32_t));
    if (entrySize < kExtentSize || at > tables.size() || count > (tables.size() - at) / entrySize)
        return false;
    for (std::uint64_t index = 0; index < count; ++index)
    {
        const vyr::ByteRange extent = tables.subspan(static_cast<std::size_t>(at + index * entrySize), kExtentSize);
        const std::uint64_t sectors = vyr::LoadLe<std::uint64_t>(extent, 0);
        const std::uint64_t first = vyr::LoadLe<std::uint64_t>(extent, kExtentTargetField);
        if (vyr::LoadLe<std::uint32_t>(extent, kExtentTypeField) != kLinearExtent || sectors == 0)
            continue;
        const std::optional<std::uint64_t> end = vyr::CheckedAdd(first, sectors);
        if (!end || *end > UINT64_MAX / kSectorSize || *end * kSectorSize > carried.toRoom)
            return true;
    }
    return false;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::LogicalPartitions, kGeometryMagic, DetectLogicalPartitions, kGeometryOffset, SevenZipSearchReach,
     HeaderBefore(kGeometrySize), 0, 0, CarryLogicalPartitions, UINT64_MAX, nullptr, kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kLogicalPartitionsKind = {
    "Android logical partitions",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file; in covered bytes in "
    "front of a room, 7z told no type or -tlp in a file of any kind",
    "the geometry's magic starting in the first 8 MiB of any file, 4096 bytes into the super partition; in covered "
    "bytes in front of a room, in the first 8 MiB of any file, where the metadata or a linear extent of a partition "
    "reaches into the room (CarryLogicalPartitions)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
