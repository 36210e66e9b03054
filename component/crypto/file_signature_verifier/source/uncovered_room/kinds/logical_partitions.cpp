// Android logical partitions: the geometry of a super partition whose SHA-256 holds, as 7z takes it.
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
    std::array<std::uint8_t, kCheckReach> copy;
    std::copy(bytes.begin(), bytes.end(), copy.begin());
    if (zeroed)
        std::fill_n(copy.begin() + static_cast<std::ptrdiff_t>(*zeroed), kChecksumSize, 0);
    const auto calculator = MakeHashCalculator(HashClassId::Sha256);
    HashValue value;
    return vyr::SUCCEEDED(calculator->UpdateRange(vyr::ByteRange(copy).first(bytes.size()))) &&
           vyr::SUCCEEDED(calculator->Finalize(&value)) && value.digest.size() == kChecksumSize &&
           std::equal(value.digest.begin(), value.digest.end(), expected.begin(), expected.end());
}

/// 7z, told no type, finds the geometry anywhere in a file that it does not recognise, reads the first slot's metadata
/// that it places behind it and writes each partition out as an image. Measured on mutations of every field: the
/// magic, the size of 52 and a SHA-256 that holds; the logical block size counts for nothing; one slot or more, of a
/// size that is a multiple of 512 bytes and holds the metadata's header and tables; the header's magic, and the
/// SHA-256 of the header and that of the tables; the block device's first logical sector behind every slot and its
/// copy. A header and tables that reach further than a check reads count unread.
vyr::result_t DetectLogicalPartitions(const ArchiveProbe& probe)
{
    const auto geometry = Front(probe, kGeometrySize);
    if (!geometry || vyr::LoadLe<std::uint32_t>(*geometry, kGeometrySizeField) != kGeometrySize ||
        !Sha256Holds(*geometry, kChecksumField, geometry->subspan(kChecksumField, kChecksumSize)))
        return vyr::sFalse;
    const std::uint64_t metadataSize = vyr::LoadLe<std::uint32_t>(*geometry, kMetadataSizeField);
    const std::uint64_t slots = vyr::LoadLe<std::uint32_t>(*geometry, kSlotsField);
    if (slots == 0 || metadataSize % kSectorSize != 0)
        return vyr::sFalse;
    std::array<std::uint8_t, kCheckReach> read;
    vyr::ByteRange fixed;
    const std::uint64_t metadata = probe.position + kMetadataBehindGeometry;
    vyr::result_t found = At(probe, metadata, vyr::MutableByteRange(read).first(kSmallestHeader), fixed);
    if (found != vyr::sOK)
        return found;
    const std::uint64_t headerSize = vyr::LoadLe<std::uint32_t>(fixed, kHeaderSizeField);
    const std::uint64_t tablesSize = vyr::LoadLe<std::uint32_t>(fixed, kTablesSizeField);
    if (!std::equal(std::begin(kMetadataMagic), std::end(kMetadataMagic), fixed.begin()) ||
        headerSize < kSmallestHeader || headerSize + tablesSize > metadataSize)
        return vyr::sFalse;
    if (headerSize + tablesSize > kCheckReach)
        return vyr::sOK;
    vyr::ByteRange whole;
    found = At(probe, metadata, vyr::MutableByteRange(read).first(static_cast<std::size_t>(headerSize + tablesSize)),
               whole);
    if (found != vyr::sOK)
        return found;
    const vyr::ByteRange header = whole.first(static_cast<std::size_t>(headerSize));
    const vyr::ByteRange tables = whole.subspan(static_cast<std::size_t>(headerSize));
    if (!Sha256Holds(header, kHeaderChecksumField, fixed.subspan(kHeaderChecksumField, kChecksumSize)) ||
        !Sha256Holds(tables, std::nullopt, fixed.subspan(kTablesChecksumField, kChecksumSize)))
        return vyr::sFalse;
    const std::uint64_t devicesAt = vyr::LoadLe<std::uint32_t>(header, kBlockDevicesField);
    if (devicesAt + sizeof(std::uint64_t) > tablesSize)
        return vyr::sFalse;
    const auto firstSector = vyr::LoadLe<std::uint64_t>(tables, static_cast<std::size_t>(devicesAt));
    return Found(firstSector >= kSectorsBeforeMetadata + 2 * slots * (metadataSize / kSectorSize));
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::LogicalPartitions, kGeometryMagic, DetectLogicalPartitions, kGeometryOffset, SevenZipSearchReach,
     HeaderBefore(kGeometrySize)},
};

} // namespace

constinit const ArchiveKind kLogicalPartitionsKind = {
    "Android logical partitions",
    "7z, told no type, in a file that it does not recognise",
    "the geometry's magic starting in the first 8 MiB of such a file, 4096 bytes into the super partition",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
