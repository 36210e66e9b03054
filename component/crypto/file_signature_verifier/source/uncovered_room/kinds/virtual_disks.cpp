// Virtual disks: VHD, VHDX, VDI, VMDK, QCOW and Android sparse images, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/probe_reading.h"

#include <array>
#include <bit>
#include <climits>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Disk images. VHD: the footer's cookie, its features at 8, its data offset at 16, its disk type at 60 and the ones'
// complement of the sum of its other bytes at 64, wherever the footer lies (a fixed disk's at its end, a dynamic
// one's copy at its start); a dynamic or differencing disk's header ("cxsparse") at the data offset, whose checksum at
// 36 is the ones' complement of the sum of its other 1024 bytes.
constexpr std::uint8_t kVhdMagic[] = {'c', 'o', 'n', 'e', 'c', 't', 'i', 'x'};
constexpr std::size_t kVhdFooterSize = 512;
constexpr std::size_t kVhdFeaturesField = 8;
constexpr std::uint32_t kVhdKnownFeatures = 0xFFFF;
constexpr std::size_t kVhdDataOffsetField = 16;
constexpr std::size_t kVhdCurrentSizeField = 48;
constexpr std::size_t kVhdDiskTypeField = 60;
constexpr std::uint32_t kVhdFixed = 2;
constexpr std::uint32_t kVhdDynamic = 3;
constexpr std::uint32_t kVhdDifferencing = 4;
constexpr std::size_t kVhdChecksumField = 64;
constexpr std::uint8_t kVhdDynamicMagic[] = {'c', 'x', 's', 'p', 'a', 'r', 's', 'e'};
constexpr std::size_t kVhdDynamicSize = 1024;
constexpr std::size_t kVhdDynamicChecksumField = 36;
constexpr std::size_t kVhdTableEntriesField = 28;
constexpr std::size_t kVhdBlockSizeField = 32;
constexpr std::uint32_t kVhdSmallestBlock = 512;
constexpr std::uint64_t kVhdTableEntrySize = 4;
// VDI: the signature at 64, a major version of 1 at 70, a header size at 72, and, behind the image's description, the
// offsets of the block map and of the data, the disk's size, sectors of 512 bytes, the block size and the count of
// blocks, each counted from the signature.
constexpr std::uint8_t kVdiMagic[] = {0x7F, 0x10, 0xDA, 0xBE};
constexpr std::size_t kVdiMagicField = 64;
constexpr std::size_t kVdiMajorField = 6;
constexpr std::size_t kVdiHeaderSizeField = 8;
/// The header sizes that 7z takes.
constexpr std::uint32_t kVdiSmallestHeader = 0x140;
constexpr std::uint32_t kVdiLargestHeader = 0x1B8;
constexpr std::size_t kVdiMapOffsetField = 276;
constexpr std::size_t kVdiDataOffsetField = 280;
constexpr std::size_t kVdiDiskSizeField = 304;
/// The block map starts no nearer the image's start than this.
constexpr std::uint64_t kVdiSmallestMapOffset = 512;
constexpr std::uint64_t kVdiMapEntrySize = 4;
/// 7z takes blocks of 1 MiB alone, the size that every writer gives them.
constexpr std::uint32_t kVdiBlockSize = 1U << 20;
constexpr std::size_t kVdiSectorSizeField = 296;
constexpr std::size_t kVdiBlockSizeField = 312;
constexpr std::size_t kVdiBlocksField = 320;
constexpr std::uint32_t kVdiSectorSize = 512;
// VMDK: a hosted sparse extent's header, of version 3 at most, with grains of a power of two sectors, 8 or more
// (64-bit, at 20), grain tables of 512 entries (at 44), and the four characters at 73 by which a transfer that changed
// line ends shows.
constexpr std::uint8_t kVmdkMagic[] = {'K', 'D', 'M', 'V'};
constexpr std::size_t kVmdkVersionField = 4;
constexpr std::size_t kVmdkGrainField = 20;
constexpr std::size_t kVmdkTableEntriesField = 44;
constexpr std::uint32_t kVmdkTableEntries = 512;
constexpr std::uint32_t kVmdkLatestVersion = 3;
constexpr std::uint64_t kVmdkSmallestGrain = 8;
// A VMDK descriptor's first line, which 7z takes only where it starts the file.
constexpr std::uint8_t kVmdkDescriptorMagic[] = {'#', ' ', 'D', 'i', 's', 'k', ' ', 'D', 'e', 's', 'c',
                                                 'r', 'i', 'p', 't', 'o', 'r', 'F', 'i', 'l', 'e'};
constexpr std::size_t kVmdkLineEndsField = 73;
constexpr std::uint8_t kVmdkLineEnds[] = {'\n', ' ', '\r', '\n'};
// QCOW: the magic, a (big-endian) version from 1 to 3, no backing file (its offset at 8), and from version 2 on
// clusters of 512 bytes or more (their bits at 20).
constexpr std::uint8_t kQcowMagic[] = {'Q', 'F', 'I', 0xFB};
constexpr std::size_t kQcowVersionField = 4;
constexpr std::size_t kQcowBackingFileField = 8;
constexpr std::size_t kQcowClusterBitsField = 20;
constexpr std::uint32_t kQcowLatestVersion = 3;
constexpr std::uint32_t kQcowSmallestClusterBits = 9;
// VHDX: the file type identifier, and the two headers 64 KiB and 128 KiB behind it, each with its signature, its
// CRC-32C over its 4 KiB taken with the field zeroed at 4, its sequence number at 8 and version 1 at 66.
constexpr std::uint8_t kVhdxMagic[] = {'v', 'h', 'd', 'x', 'f', 'i', 'l', 'e'};
constexpr std::uint8_t kVhdxHeaderMagic[] = {'h', 'e', 'a', 'd'};
constexpr std::uint64_t kVhdxHeaderOffsets[] = {64 * 1024, 128 * 1024};
constexpr std::size_t kVhdxHeaderSize = 4096;
constexpr std::size_t kVhdxChecksumField = 4;
constexpr std::size_t kVhdxSequenceField = 8;
constexpr std::size_t kVhdxVersionField = 66;
constexpr std::uint16_t kVhdxVersion = 1;

// Android sparse image: the magic, a major version of 1, headers of 28 and 12 bytes (for the file and each chunk),
// blocks of a size that is a power of two, 4 or more, and a count of blocks that is not zero.
constexpr std::uint8_t kSparseMagic[] = {0x3A, 0xFF, 0x26, 0xED};
constexpr std::size_t kSparseMajorField = 4;
constexpr std::size_t kSparseHeaderSizeField = 8;
constexpr std::size_t kSparseChunkHeaderSizeField = 10;
constexpr std::size_t kSparseBlockSizeField = 12;
constexpr std::size_t kSparseBlocksField = 16;
constexpr std::uint16_t kSparseHeaderSize = 28;
constexpr std::uint16_t kSparseChunkHeaderSize = 12;
constexpr std::uint32_t kSparseSmallestBlock = 4;

/// The ones' complement of the sum of `bytes` but the four at `field`, as VHD's footer and dynamic header state it.
std::uint32_t VhdChecksum(vyr::ByteRange bytes, std::size_t field) noexcept
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        sum += (i >= field && i < field + sizeof(std::uint32_t)) ? 0U : bytes[i];
    return ~sum;
}

/// Whether a dynamic disk's header lies at `at` with its checksum right, blocks of a power of two from 512 bytes on,
/// as many entries in its table as the disk's `size` takes blocks, and the table no longer than the file behind the
/// footer at `footerAt`.
vyr::result_t HasVhdDynamicHeader(const ArchiveProbe& probe, std::uint64_t footerAt, std::uint64_t at,
                                  std::uint64_t size)
{
    std::array<std::uint8_t, kVhdDynamicSize> read;
    vyr::ByteRange header;
    const vyr::result_t found = At(probe, at, read, header);
    if (found != vyr::sOK)
        return found;
    const auto blockSize = vyr::LoadBe<std::uint32_t>(header, kVhdBlockSizeField);
    const std::uint64_t entries = vyr::LoadBe<std::uint32_t>(header, kVhdTableEntriesField);
    return Found(header.first(sizeof kVhdDynamicMagic) == vyr::ByteRange(kVhdDynamicMagic) &&
                 vyr::LoadBe<std::uint32_t>(header, kVhdDynamicChecksumField) ==
                     VhdChecksum(header, kVhdDynamicChecksumField) &&
                 std::has_single_bit(blockSize) && blockSize >= kVhdSmallestBlock &&
                 entries == size / blockSize + (size % blockSize != 0 ? 1 : 0) &&
                 entries * kVhdTableEntrySize <= probe.fileSize - footerAt);
}

/// 7z, told no type or `-tvhd`, finds the footer anywhere in a file that it does not recognise. Measured on mutations
/// of every field of a fixed and a dynamic disk that qemu-img made, writing an image of any size: the checksum, no
/// features above the low 16 bits, a fixed, dynamic or differencing disk. A fixed disk's sectors lie in front of its
/// footer. One that starts the file 7z takes only where its size is 0; any other counts whatever its size, as 7z
/// writes an image of a size past the footer empty from some disks and nothing from others. A dynamic or
/// differencing disk 7z opens only by the footer's copy at its start, never by the footer at its end alone, and reads
/// the dynamic header at the data offset from it: its block size and count of entries must agree with the size (what
/// the table holds, and where it lies, 7z reads from the table itself, writing an image of what it finds). The format
/// version, the original size, the times and the creator count for nothing.
vyr::result_t DetectVhd(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kVhdFooterSize> read;
    vyr::ByteRange footer;
    const vyr::result_t found = At(probe, probe.position, read, footer);
    if (found != vyr::sOK)
        return found;
    const auto type = vyr::LoadBe<std::uint32_t>(footer, kVhdDiskTypeField);
    if (vyr::LoadBe<std::uint32_t>(footer, kVhdChecksumField) != VhdChecksum(footer, kVhdChecksumField) ||
        (vyr::LoadBe<std::uint32_t>(footer, kVhdFeaturesField) & ~kVhdKnownFeatures) != 0 ||
        (type != kVhdFixed && type != kVhdDynamic && type != kVhdDifferencing))
        return vyr::sFalse;
    const auto size = vyr::LoadBe<std::uint64_t>(footer, kVhdCurrentSizeField);
    if (type == kVhdFixed)
        return Found(size == 0 || probe.position != 0);
    const auto offset = vyr::LoadBe<std::uint64_t>(footer, kVhdDataOffsetField);
    if (offset > UINT64_MAX - probe.position)
        return vyr::sFalse;
    return HasVhdDynamicHeader(probe, probe.position, probe.position + offset, size);
}

/// 7z, told no type or `-tvdi`: measured on mutations of every field of a disk that qemu-img made, writing an image
/// of any size: a header of kVdiSmallestHeader to kVdiLargestHeader bytes, sectors of 512 bytes, blocks of 1 MiB, and
/// a disk no larger than they are (of no blocks and no size, an empty image); a block map from 512 bytes on that ends
/// in front of the data and within the file. The minor version, the flags, the image type (7z writes an empty image of
/// a type past differencing, 4), the extra bytes of a block and data that lie past the file (an empty image too) count
/// for nothing; whether 7z takes the count of allocated blocks it reads against the map's entries.
vyr::result_t DetectVdi(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVdiBlocksField + sizeof(std::uint32_t));
    if (!header || probe.position < kVdiMagicField)
        return vyr::sFalse;
    const auto field = [&header](std::size_t at) { return std::uint64_t{vyr::LoadLe<std::uint32_t>(*header, at)}; };
    const std::uint64_t headerSize = field(kVdiHeaderSizeField);
    const std::uint64_t blocks = field(kVdiBlocksField);
    const std::uint64_t mapOffset = field(kVdiMapOffsetField);
    const std::uint64_t mapEnd = mapOffset + blocks * kVdiMapEntrySize;
    return Found(vyr::LoadLe<std::uint16_t>(*header, kVdiMajorField) == 1 && headerSize >= kVdiSmallestHeader &&
                 headerSize <= kVdiLargestHeader && field(kVdiSectorSizeField) == kVdiSectorSize &&
                 field(kVdiBlockSizeField) == kVdiBlockSize &&
                 vyr::LoadLe<std::uint64_t>(*header, kVdiDiskSizeField) <= blocks * kVdiBlockSize &&
                 mapOffset >= kVdiSmallestMapOffset && mapEnd <= field(kVdiDataOffsetField) &&
                 mapEnd <= probe.fileSize - (probe.position - kVdiMagicField));
}

/// 7z, told no type or `-tvmdk`: measured on mutations of every field of an extent that qemu-img made, writing an
/// image of any size, and of its capacity: grain tables of 512 entries alone, whatever the capacity. The flags, the
/// capacity, the descriptor, the grain directory, the overhead and the compression move what 7z reads (the
/// descriptor's text, the directory's and the tables' entries, compressed grains), and the unclean-shutdown byte and
/// the redundant directory count for nothing.
vyr::result_t DetectVmdk(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVmdkLineEndsField + sizeof kVmdkLineEnds);
    if (!header)
        return vyr::sFalse;
    const auto grain = vyr::LoadLe<std::uint64_t>(*header, kVmdkGrainField);
    return Found(vyr::LoadLe<std::uint32_t>(*header, kVmdkVersionField) <= kVmdkLatestVersion &&
                 std::has_single_bit(grain) && grain >= kVmdkSmallestGrain &&
                 vyr::LoadLe<std::uint32_t>(*header, kVmdkTableEntriesField) == kVmdkTableEntries &&
                 header->subspan(kVmdkLineEndsField, sizeof kVmdkLineEnds) == vyr::ByteRange(kVmdkLineEnds));
}

/// 7z, told no type or `-tvmdk`, writes an empty image of a descriptor alone, whatever follows its first line, where
/// that line starts the file; with a byte in front of it, nothing.
vyr::result_t DetectVmdkDescriptor(const ArchiveProbe& probe)
{
    return Found(probe.position == 0);
}

/// 7z, told no type or `-tqcow`: measured on mutations of every field of a version 3 disk that qemu-img made, and on
/// its disks of version 1, of version 2 and of clusters of 512 bytes to 2 MiB; the features, the refcount table, the
/// snapshots and the header's length count for nothing, and the size, the encryption and the L1 table move what 7z
/// reads.
vyr::result_t DetectQcow(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kQcowClusterBitsField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto version = vyr::LoadBe<std::uint32_t>(*header, kQcowVersionField);
    return Found(
        version >= 1 && version <= kQcowLatestVersion &&
        vyr::LoadBe<std::uint64_t>(*header, kQcowBackingFileField) == 0 &&
        (version == 1 || vyr::LoadBe<std::uint32_t>(*header, kQcowClusterBitsField) >= kQcowSmallestClusterBits));
}

/// The CRC-32C that VHDX's headers state, over the header with its own field at `zeroed` taken as zeros.
std::uint32_t Crc32c(vyr::ByteRange bytes, std::size_t zeroed) noexcept
{
    constexpr std::uint8_t kZeroField[sizeof(std::uint32_t)] = {};
    std::uint32_t crc = UpdateCrc32c(UINT32_MAX, bytes.first(zeroed));
    crc = UpdateCrc32c(crc, kZeroField);
    return ~UpdateCrc32c(crc, bytes.subspan(zeroed + sizeof kZeroField));
}

/// 7z, told no type or `-tvhdx`: measured on mutations of a disk that qemu-img made, both headers must hold, of version
/// 1 and of sequence numbers that differ; the log's version counts for nothing, and the log's length and the region
/// table move what 7z reads.
vyr::result_t DetectVhdx(const ArchiveProbe& probe)
{
    std::uint64_t sequences[std::size(kVhdxHeaderOffsets)] = {};
    for (std::size_t index = 0; index < std::size(kVhdxHeaderOffsets); ++index)
    {
        std::array<std::uint8_t, kVhdxHeaderSize> read;
        vyr::ByteRange header;
        const vyr::result_t found = At(probe, probe.position + kVhdxHeaderOffsets[index], read, header);
        if (found != vyr::sOK)
            return found;
        if (header.first(sizeof kVhdxHeaderMagic) != vyr::ByteRange(kVhdxHeaderMagic) ||
            vyr::LoadLe<std::uint32_t>(header, kVhdxChecksumField) != Crc32c(header, kVhdxChecksumField) ||
            vyr::LoadLe<std::uint16_t>(header, kVhdxVersionField) != kVhdxVersion)
            return vyr::sFalse;
        sequences[index] = vyr::LoadLe<std::uint64_t>(header, kVhdxSequenceField);
    }
    return Found(sequences[0] != sequences[1]);
}

/// 7z, told no type or `-tsparse`: measured on mutations of every field of an image that img2simg made and on its
/// images of blocks of 1 KiB to 1 MiB (and ones of 4 to 512 bytes, written so): the minor version, the count of chunks
/// and the checksum count for nothing, and the chunks' headers move what 7z reads.
vyr::result_t DetectSparse(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSparseBlocksField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto blockSize = vyr::LoadLe<std::uint32_t>(*header, kSparseBlockSizeField);
    return Found(vyr::LoadLe<std::uint16_t>(*header, kSparseMajorField) == 1 &&
                 vyr::LoadLe<std::uint16_t>(*header, kSparseHeaderSizeField) == kSparseHeaderSize &&
                 vyr::LoadLe<std::uint16_t>(*header, kSparseChunkHeaderSizeField) == kSparseChunkHeaderSize &&
                 std::has_single_bit(blockSize) && blockSize >= kSparseSmallestBlock &&
                 vyr::LoadLe<std::uint32_t>(*header, kSparseBlocksField) != 0);
}

// 7z finds each signature as far as its search goes (kSevenZipSearchEnd); told -tvhd, it reads a footer that ends the
// file wherever it lies too.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::VirtualDisk, kVhdMagic, DetectVhd, 0, SevenZipSearchReach, HeaderBefore(kVhdFooterSize), 0,
     kVhdFooterSize},
    {UncoveredArchive::VirtualDisk, kVdiMagic, DetectVdi, kVdiMagicField, SevenZipSearchReach,
     HeaderBefore(kVdiBlocksField + sizeof(std::uint32_t))},
    {UncoveredArchive::VirtualDisk, kVmdkMagic, DetectVmdk, 0, SevenZipSearchReach,
     HeaderBefore(kVmdkTableEntriesField + sizeof(std::uint32_t))},
    {UncoveredArchive::VirtualDisk, kVmdkDescriptorMagic, DetectVmdkDescriptor, 0, SevenZipSearchReach,
     HeaderBefore(kVmdkLineEndsField + sizeof kVmdkLineEnds)},
    {UncoveredArchive::VirtualDisk, kQcowMagic, DetectQcow, 0, SevenZipSearchReach,
     HeaderBefore(kQcowClusterBitsField + sizeof(std::uint32_t))},
    {UncoveredArchive::VirtualDisk, kVhdxMagic, DetectVhdx, 0, SevenZipSearchReach},
    {UncoveredArchive::VirtualDisk, kSparseMagic, DetectSparse, 0, SevenZipSearchReach,
     HeaderBefore(kSparseBlocksField + sizeof(std::uint32_t))},
};

} // namespace

constinit const ArchiveKind kVirtualDiskKind = {
    "virtual disk",
    "7z, told no type or the image's type (-tvhd, -tvhdx, -tvdi, -tvmdk, -tqcow, -tsparse), in a file that it does not "
    "recognise",
    "the signature starting in the first 8 MiB of such a file, and for -tvhd a VHD footer that ends it; a VHD's "
    "dynamic header at its data offset, a VHDX's headers 64 and 128 KiB on; a VMDK descriptor's first line only where "
    "it starts the file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
