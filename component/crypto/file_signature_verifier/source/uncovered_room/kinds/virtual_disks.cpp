// Virtual disks: VHD, VHDX, VDI, VMDK, QCOW and Android sparse images, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "stream_reading.h"
#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <functional>
#include <iterator>
#include <optional>
#include <type_traits>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Disk images. VHD: the footer's cookie, its features at 8, its data offset at 16, its disk type at 60 and the ones'
// complement of the sum of its other bytes at 64, wherever the footer lies (a fixed disk's at its end, a dynamic
// one's copy at its start); a dynamic or differencing disk's header ("cxsparse") at the data offset, whose checksum at
// 36 is the ones' complement of the sum of its other 1024 bytes.
constexpr std::uint8_t kVhdMagic[] = {'c', 'o', 'n', 'e', 'c', 't', 'i', 'x'};
constexpr std::size_t kVhdFooterSize = 512;
constexpr std::uint64_t kVhdSectorSize = 512;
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
constexpr std::size_t kVdiHeaderFields = kVdiBlocksField + sizeof(std::uint32_t);
/// The count of allocated blocks, which the detector reads against the block map.
constexpr std::size_t kVdiAllocatedField = kVdiHeaderFields;
/// The block map's entries from this one on stand for a free block and a block of zeros; those below it name a block
/// of the data.
constexpr std::uint32_t kVdiFirstUnallocated = 0xFFFFFFFE;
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
// The flags (compressed grains at bit 16), the descriptor's first sector and count of sectors, and the grains'
// compression (0 none, 1 deflate).
constexpr std::size_t kVmdkFlagsField = 8;
constexpr std::uint32_t kVmdkCompressedFlag = 0x10000;
constexpr std::uint32_t kVmdkMarkersFlag = 0x20000;
constexpr std::size_t kVmdkDescriptorOffsetField = 28;
constexpr std::size_t kVmdkDescriptorSizeField = 36;
constexpr std::size_t kVmdkCompressionField = 77;
constexpr std::size_t kVmdkFieldsRead = kVmdkCompressionField + sizeof(std::uint16_t);
constexpr std::uint64_t kVmdkSectorSize = 512;
// QCOW: the magic, a (big-endian) version from 1 to 3, no backing file (its offset at 8), and from version 2 on
// clusters of 512 bytes or more (their bits at 20).
constexpr std::uint8_t kQcowMagic[] = {'Q', 'F', 'I', 0xFB};
constexpr std::size_t kQcowVersionField = 4;
constexpr std::size_t kQcowBackingFileField = 8;
constexpr std::size_t kQcowClusterBitsField = 20;
constexpr std::uint32_t kQcowLatestVersion = 3;
constexpr std::uint32_t kQcowSmallestClusterBits = 9;
constexpr std::size_t kQcowSizeField = 24;
constexpr std::size_t kQcowL1SizeField = 36;
constexpr std::size_t kQcowL1OffsetField = 40;
constexpr std::size_t kQcowRefcountOffsetField = 48;
constexpr std::size_t kQcowRefcountClustersField = 56;
/// Version 3's header length, and the length of version 2's header, which states none.
constexpr std::size_t kQcowHeaderLengthField = 100;
constexpr std::uint32_t kQcow2HeaderSize = 72;
constexpr std::uint32_t kQcow3SmallestHeader = 104;
/// The disk's size, and the end of the refcount table, are at most this.
constexpr std::uint64_t kQcowLargestSize = std::uint64_t{1} << 60;
/// An L1 entry's flags, the two top bits; the rest is the L2 table's offset, none where it is 0.
constexpr std::uint64_t kQcowL1Offset = ~(std::uint64_t{3} << 62);
constexpr std::uint64_t kQcowL1EntrySize = sizeof(std::uint64_t);
// Version 1 lays its header out otherwise: the cluster's and the L2 table's bits, in a byte each.
constexpr std::size_t kQcow1ClusterBitsField = 32;
constexpr std::size_t kQcow1L2BitsField = 33;
constexpr std::uint32_t kQcowLargestClusterBits = 30;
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

/// Whether 7z takes a dynamic disk's header: its checksum right, blocks of a power of two from 512 bytes on, as many
/// entries in its table as the disk's `size` takes blocks, and the table no longer than the `behind` bytes of the file
/// behind the footer.
bool TakesVhdDynamicHeader(vyr::ByteRange header, std::uint64_t size, std::uint64_t behind) noexcept
{
    const auto blockSize = vyr::LoadBe<std::uint32_t>(header, kVhdBlockSizeField);
    const std::uint64_t entries = vyr::LoadBe<std::uint32_t>(header, kVhdTableEntriesField);
    return header.first(sizeof kVhdDynamicMagic) == vyr::ByteRange(kVhdDynamicMagic) &&
           vyr::LoadBe<std::uint32_t>(header, kVhdDynamicChecksumField) ==
               VhdChecksum(header, kVhdDynamicChecksumField) &&
           std::has_single_bit(blockSize) && blockSize >= kVhdSmallestBlock &&
           entries == size / blockSize + (size % blockSize != 0 ? 1 : 0) && entries * kVhdTableEntrySize <= behind;
}

/// Whether a dynamic disk's header lies at `at` that 7z takes (TakesVhdDynamicHeader), behind the footer at
/// `footerAt`.
vyr::result_t HasVhdDynamicHeader(const ArchiveProbe& probe, std::uint64_t footerAt, std::uint64_t at,
                                  std::uint64_t size)
{
    std::array<std::uint8_t, kVhdDynamicSize> read;
    vyr::ByteRange header;
    const vyr::result_t found = At(probe, at, read, header);
    if (found != vyr::sOK)
        return found;
    return Found(TakesVhdDynamicHeader(header, size, probe.fileSize - footerAt));
}

/// The disk type of a footer that 7z takes: its checksum right, no features above the low 16 bits, a fixed, dynamic
/// or differencing disk. None for any other.
std::optional<std::uint32_t> TakenVhdFooter(vyr::ByteRange footer) noexcept
{
    const auto type = vyr::LoadBe<std::uint32_t>(footer, kVhdDiskTypeField);
    if (vyr::LoadBe<std::uint32_t>(footer, kVhdChecksumField) != VhdChecksum(footer, kVhdChecksumField) ||
        (vyr::LoadBe<std::uint32_t>(footer, kVhdFeaturesField) & ~kVhdKnownFeatures) != 0 ||
        (type != kVhdFixed && type != kVhdDynamic && type != kVhdDifferencing))
        return std::nullopt;
    return type;
}

/// Where qemu-img reads a VHD's footer: the start of the file's last sector, whole or not.
constexpr std::uint64_t QemuVhdFooterAt(std::uint64_t fileSize) noexcept
{
    return fileSize < kVhdSectorSize ? 0 : (fileSize - 1) / kVhdSectorSize * kVhdSectorSize;
}

/// qemu-img, told `-f vpc`, reads a footer from the start of the file's last sector, zeros behind the file's end, and
/// opens a fixed disk by it where its checksum, taken over those zeros, is right, whatever its size and its other
/// fields (measured on each field at 0 and all ones, on files of a length off whole sectors, with bytes behind the
/// footer, of a wrong checksum and of each type, and on footers that the file's end cuts at each length from 8 bytes
/// on, of a checksum taken over the zeros and over the bytes cut, off the last sector's start and at it): it writes
/// the bytes in front of the footer and zeros, of the size that the geometry states. `footer` is its 512 bytes as
/// qemu-img reads them.
bool QemuTakesVhdFooter(const ArchiveProbe& probe, vyr::ByteRange footer)
{
    return vyr::LoadBe<std::uint32_t>(footer, kVhdDiskTypeField) == kVhdFixed &&
           vyr::LoadBe<std::uint32_t>(footer, kVhdChecksumField) == VhdChecksum(footer, kVhdChecksumField) &&
           probe.position == QemuVhdFooterAt(probe.fileSize);
}

/// A footer that the file's end cuts, as qemu-img reads it (QemuTakesVhdFooter): its bytes in the file and zeros
/// behind them. 7z takes no such footer.
vyr::result_t DetectCutVhdFooter(const ArchiveProbe& probe)
{
    if (probe.position >= probe.fileSize || probe.position != QemuVhdFooterAt(probe.fileSize))
        return vyr::sFalse;
    std::array<std::uint8_t, kVhdFooterSize> footer{};
    vyr::ByteRange held;
    const auto size = static_cast<std::size_t>(probe.fileSize - probe.position);
    const vyr::result_t found = At(probe, probe.position, vyr::MutableByteRange(footer).first(size), held);
    if (found != vyr::sOK)
        return found;
    std::ranges::copy(held, footer.begin());
    return Found(QemuTakesVhdFooter(probe, footer));
}

/// 7z, told no type or `-tvhd`, finds the footer anywhere in a file that it does not recognise. Measured on mutations
/// of every field of a fixed and a dynamic disk that qemu-img made, writing an image of any size: the checksum, no
/// features above the low 16 bits, a fixed, dynamic or differencing disk. A fixed disk's sectors lie in front of its
/// footer: 7z takes one whose size the file's bytes in front of the footer hold, to the byte (measured on sizes around
/// that and around the disk's own, of disks of 64 KiB and of 4 MiB), so one that starts the file only where its size
/// is 0. A dynamic or differencing disk 7z opens only by the footer's copy at its start, never by the footer at its
/// end alone, and reads the dynamic header at the data offset from it: its block size and count of entries must agree
/// with the size (what the table holds, and where it lies, 7z reads from the table itself, writing an image of what it
/// finds). The format version, the original size, the times and the creator count for nothing. qemu-img's reading
/// counts beside 7z's (QemuTakesVhdFooter).
vyr::result_t DetectVhd(const ArchiveProbe& probe)
{
    if (probe.fileSize - std::min(probe.fileSize, probe.position) < kVhdFooterSize)
        return DetectCutVhdFooter(probe);
    std::array<std::uint8_t, kVhdFooterSize> read;
    vyr::ByteRange footer;
    const vyr::result_t found = At(probe, probe.position, read, footer);
    if (found != vyr::sOK)
        return found;
    if (QemuTakesVhdFooter(probe, footer))
        return vyr::sOK;
    const std::optional<std::uint32_t> type = TakenVhdFooter(footer);
    if (!type)
        return vyr::sFalse;
    const auto size = vyr::LoadBe<std::uint64_t>(footer, kVhdCurrentSizeField);
    if (*type == kVhdFixed)
        return Found(size <= probe.position);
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
/// for nothing. The count of allocated blocks 7z reads against the map's entries (VdiMapWithinAllocated).
bool TakesVdiHeader(vyr::ByteRange header, std::uint64_t behind) noexcept
{
    const auto field = [&header](std::size_t at) { return std::uint64_t{vyr::LoadLe<std::uint32_t>(header, at)}; };
    const std::uint64_t headerSize = field(kVdiHeaderSizeField);
    const std::uint64_t blocks = field(kVdiBlocksField);
    const std::uint64_t mapOffset = field(kVdiMapOffsetField);
    const std::uint64_t mapEnd = mapOffset + blocks * kVdiMapEntrySize;
    return vyr::LoadLe<std::uint16_t>(header, kVdiMajorField) == 1 && headerSize >= kVdiSmallestHeader &&
           headerSize <= kVdiLargestHeader && field(kVdiSectorSizeField) == kVdiSectorSize &&
           field(kVdiBlockSizeField) == kVdiBlockSize &&
           vyr::LoadLe<std::uint64_t>(header, kVdiDiskSizeField) <= blocks * kVdiBlockSize &&
           mapOffset >= kVdiSmallestMapOffset && mapEnd <= field(kVdiDataOffsetField) && mapEnd <= behind;
}

/// 7z opens a disk only where each entry of its block map that names a block names one below the header's count of
/// allocated blocks, whatever the entries' order, repeats and gaps (measured on maps of 1 to 4 entries of qemu-img's
/// disks, each entry and the count around the other): a map that a check does not reach counts.
vyr::result_t VdiMapWithinAllocated(const ArchiveProbe& probe, vyr::ByteRange header, std::uint64_t imageAt)
{
    const std::uint64_t blocks = vyr::LoadLe<std::uint32_t>(header, kVdiBlocksField);
    if (blocks == 0)
        return vyr::sOK;
    const auto allocated = vyr::LoadLe<std::uint32_t>(header, kVdiAllocatedField);
    return WithSummedBytes(probe, imageAt, imageAt + vyr::LoadLe<std::uint32_t>(header, kVdiMapOffsetField),
                           blocks * kVdiMapEntrySize, [allocated](vyr::ByteRange map) {
                               for (std::size_t at = 0; at < map.size(); at += kVdiMapEntrySize)
                               {
                                   const auto entry = vyr::LoadLe<std::uint32_t>(map, at);
                                   if (entry < kVdiFirstUnallocated && entry >= allocated)
                                       return vyr::sFalse;
                               }
                               return vyr::sOK;
                           });
}

vyr::result_t DetectVdi(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVdiAllocatedField + sizeof(std::uint32_t));
    if (!header || probe.position < kVdiMagicField)
        return vyr::sFalse;
    const std::uint64_t imageAt = probe.position - kVdiMagicField;
    if (!TakesVdiHeader(*header, probe.fileSize - imageAt))
        return vyr::sFalse;
    return VdiMapWithinAllocated(probe, *header, imageAt);
}

/// 7z, told no type or `-tvmdk`: measured on mutations of every field of an extent that qemu-img made, writing an
/// image of any size, and of its capacity: grain tables of 512 entries alone, whatever the capacity. The flags, the
/// capacity, the descriptor, the grain directory, the overhead and the compression move what 7z reads (the
/// descriptor's text, the directory's and the tables' entries, compressed grains), and the unclean-shutdown byte and
/// the redundant directory count for nothing.
bool TakesVmdkHeader(vyr::ByteRange header) noexcept
{
    const auto grain = vyr::LoadLe<std::uint64_t>(header, kVmdkGrainField);
    return vyr::LoadLe<std::uint32_t>(header, kVmdkVersionField) <= kVmdkLatestVersion && std::has_single_bit(grain) &&
           grain >= kVmdkSmallestGrain &&
           vyr::LoadLe<std::uint32_t>(header, kVmdkTableEntriesField) == kVmdkTableEntries &&
           header.subspan(kVmdkLineEndsField, sizeof kVmdkLineEnds) == vyr::ByteRange(kVmdkLineEnds);
}

/// What 7z reads of an extent's fields against each other and the `behind` bytes of the file from the extent's start,
/// measured on each around its limits: a flag of compressed grains where the grains' compression is not none and
/// none where it is, a flag of markers only beside it, and a descriptor of no sectors or one from the sector behind the
/// header that ends within the file. Where the grains are compressed, the markers, and the capacity, the directory and
/// the overhead 7z reads against the grains and tables themselves, which count whatever they hold.
bool VmdkFieldsFit(vyr::ByteRange header, std::uint64_t behind) noexcept
{
    const auto flags = vyr::LoadLe<std::uint32_t>(header, kVmdkFlagsField);
    const bool compressed = (flags & kVmdkCompressedFlag) != 0;
    if (compressed != (vyr::LoadLe<std::uint16_t>(header, kVmdkCompressionField) != 0) ||
        (!compressed && (flags & kVmdkMarkersFlag) != 0))
        return false;
    const auto offset = vyr::LoadLe<std::uint64_t>(header, kVmdkDescriptorOffsetField);
    const auto size = vyr::LoadLe<std::uint64_t>(header, kVmdkDescriptorSizeField);
    return size == 0 || (offset != 0 && vyr::RangeFits(offset, size, behind / kVmdkSectorSize));
}

vyr::result_t DetectVmdk(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVmdkLineEndsField + sizeof kVmdkLineEnds);
    if (!header || !TakesVmdkHeader(*header))
        return vyr::sFalse;
    // A header whose compression the file cuts off counts.
    const auto fields = Front(probe, kVmdkFieldsRead);
    return Found(!fields || VmdkFieldsFit(*fields, probe.fileSize - probe.position));
}

/// 7z, told no type or `-tvmdk`, writes an empty image of a descriptor alone, whatever follows its first line, where
/// that line starts the file; with a byte in front of it, nothing.
vyr::result_t DetectVmdkDescriptor(const ArchiveProbe& probe)
{
    return Found(probe.position == 0);
}

/// 7z, told no type or `-tqcow`: measured on mutations of every field of a version 3 disk that qemu-img made, and on
/// its disks of version 1, of version 2 and of clusters of 512 bytes to 2 MiB: a version from 1 to 3, no backing
/// file, and from version 2 on clusters of 512 bytes or more (QcowTablesTaken reads the rest against the file).
bool TakesQcowHeader(vyr::ByteRange header) noexcept
{
    const auto version = vyr::LoadBe<std::uint32_t>(header, kQcowVersionField);
    return version >= 1 && version <= kQcowLatestVersion &&
           vyr::LoadBe<std::uint64_t>(header, kQcowBackingFileField) == 0 &&
           (version == 1 || vyr::LoadBe<std::uint32_t>(header, kQcowClusterBitsField) >= kQcowSmallestClusterBits);
}

/// Whether each L1 entry of `table` names no L2 table or one of a cluster, `cluster` bytes, that lies whole within
/// the `behind` bytes from the disk's start.
bool QcowL2TablesWithin(vyr::ByteRange table, std::uint64_t cluster, std::uint64_t behind) noexcept
{
    for (std::size_t at = 0; at < table.size(); at += kQcowL1EntrySize)
    {
        const std::uint64_t offset = vyr::LoadBe<std::uint64_t>(table, at) & kQcowL1Offset;
        if (offset != 0 && !vyr::RangeFits(offset, cluster, behind))
            return false;
    }
    return true;
}

/// What 7z reads of a disk of version 2 or 3 against the `behind` bytes of the file from the disk's start, measured on
/// each field around its limit in disks of clusters of 512 bytes, 4 KiB and 64 KiB (a disk moved into a file behind
/// other bytes too): clusters of at most 30 bits, a size of at most 2^60 bytes, a refcount table of clusters that ends
/// there too, a header (of 72 bytes for version 2, of its length but at least 104 for version 3) that ends where the
/// L1 table starts or in front, the L1 table, of as many entries as the header states, within the file, and each of
/// those entries that names an L2 table naming one whose cluster lies within it. An L1 table that a check does not
/// reach counts whatever it holds, as do its entries past those that the header states, which 7z reads where the size
/// takes them, and what the L2 tables hold, which 7z reads too.
vyr::result_t QcowTablesTaken(const ArchiveProbe& probe, vyr::ByteRange header, std::uint64_t behind)
{
    const auto version = vyr::LoadBe<std::uint32_t>(header, kQcowVersionField);
    const auto clusterBits = vyr::LoadBe<std::uint32_t>(header, kQcowClusterBitsField);
    if (clusterBits > kQcowLargestClusterBits || vyr::LoadBe<std::uint64_t>(header, kQcowSizeField) > kQcowLargestSize)
        return vyr::sFalse;
    const std::uint64_t refcountSize = std::uint64_t{vyr::LoadBe<std::uint32_t>(header, kQcowRefcountClustersField)}
                                       << clusterBits;
    if (refcountSize != 0 &&
        !vyr::RangeFits(vyr::LoadBe<std::uint64_t>(header, kQcowRefcountOffsetField), refcountSize, kQcowLargestSize))
        return vyr::sFalse;
    const std::uint64_t headerSize =
        version == 2
            ? kQcow2HeaderSize
            : std::max<std::uint64_t>(vyr::LoadBe<std::uint32_t>(header, kQcowHeaderLengthField), kQcow3SmallestHeader);
    const auto l1Offset = vyr::LoadBe<std::uint64_t>(header, kQcowL1OffsetField);
    const std::uint64_t l1Size = std::uint64_t{vyr::LoadBe<std::uint32_t>(header, kQcowL1SizeField)} * kQcowL1EntrySize;
    if (headerSize > l1Offset || !vyr::RangeFits(l1Offset, l1Size, behind))
        return vyr::sFalse;
    if (l1Size == 0 || l1Size > kCheckReach)
        return vyr::sOK;
    std::array<std::uint8_t, kCheckReach> read;
    vyr::ByteRange table;
    const vyr::result_t found = At(probe, probe.position + l1Offset,
                                   vyr::MutableByteRange(read).first(static_cast<std::size_t>(l1Size)), table);
    if (found != vyr::sOK)
        return found;
    return Found(QcowL2TablesWithin(table, std::uint64_t{1} << clusterBits, behind));
}

vyr::result_t DetectQcow(const ArchiveProbe& probe)
{
    const auto front = Front(probe, kQcowClusterBitsField + sizeof(std::uint32_t));
    if (!front || !TakesQcowHeader(*front))
        return vyr::sFalse;
    const auto version = vyr::LoadBe<std::uint32_t>(*front, kQcowVersionField);
    // Version 1: clusters of 9 to 30 bits and L2 tables of at least two entries (measured on each value of both).
    if (version == 1)
    {
        const auto header = Front(probe, kQcow1L2BitsField + 1);
        return Found(!header || ((*header)[kQcow1ClusterBitsField] >= kQcowSmallestClusterBits &&
                                 (*header)[kQcow1ClusterBitsField] <= kQcowLargestClusterBits &&
                                 (*header)[kQcow1L2BitsField] != 0));
    }
    const auto header = Front(probe, version == 2 ? kQcow2HeaderSize : kQcowHeaderLengthField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sOK;
    return QcowTablesTaken(probe, *header, probe.fileSize - probe.position);
}

/// The CRC-32C that VHDX's headers state, over the header with its own field at `zeroed` taken as zeros.
std::uint32_t Crc32c(vyr::ByteRange bytes, std::size_t zeroed) noexcept
{
    constexpr std::uint8_t kZeroField[sizeof(std::uint32_t)] = {};
    std::uint32_t crc = UpdateCrc32c(UINT32_MAX, bytes.first(zeroed));
    crc = UpdateCrc32c(crc, kZeroField);
    return ~UpdateCrc32c(crc, bytes.subspan(zeroed + sizeof kZeroField));
}

/// Whether one of a VHDX's two headers holds its signature, its CRC-32C and version 1.
bool TakesVhdxHeader(vyr::ByteRange header) noexcept
{
    return header.first(sizeof kVhdxHeaderMagic) == vyr::ByteRange(kVhdxHeaderMagic) &&
           vyr::LoadLe<std::uint32_t>(header, kVhdxChecksumField) == Crc32c(header, kVhdxChecksumField) &&
           vyr::LoadLe<std::uint16_t>(header, kVhdxVersionField) == kVhdxVersion;
}

/// Where a VHDX header places its log, and how long the log is: 7z takes offsets and lengths of whole MiB alone,
/// wherever the log then lies (measured on each around a MiB and past the file, in either header).
constexpr std::size_t kVhdxLogLengthField = 68;
constexpr std::size_t kVhdxLogOffsetField = 72;
constexpr std::uint64_t kVhdxLogAlignment = 1024 * 1024;
/// The first region table, of 64 KiB, whose CRC-32C over itself (its own field, at 4, taken as zeros) 7z checks; it
/// does not look at the copy behind it (measured: the copy's CRC wrong, 7z opens the disk; the first one's, not).
constexpr std::uint64_t kVhdxFirstRegionTable = 192 * 1024;
constexpr std::uint64_t kVhdxRegionTableSize = 64 * 1024;

bool PlacesVhdxLog(vyr::ByteRange header) noexcept
{
    return vyr::LoadLe<std::uint32_t>(header, kVhdxLogLengthField) % kVhdxLogAlignment == 0 &&
           vyr::LoadLe<std::uint64_t>(header, kVhdxLogOffsetField) % kVhdxLogAlignment == 0;
}

/// Whether the first region table's CRC-32C holds, read a check's reach at a time: one that lies past the file
/// counts.
vyr::result_t HasVhdxRegionTable(const ArchiveProbe& probe)
{
    const std::uint64_t table = probe.position + kVhdxFirstRegionTable;
    if (!vyr::RangeFits(table, kVhdxRegionTableSize, probe.fileSize))
        return vyr::sOK;
    std::array<std::uint8_t, kCheckReach> read;
    std::uint32_t crc = UINT32_MAX;
    std::uint32_t stated = 0;
    for (std::uint64_t at = 0; at < kVhdxRegionTableSize; at += kCheckReach)
    {
        vyr::ByteRange bytes;
        const vyr::result_t found = At(probe, table + at, read, bytes);
        if (found != vyr::sOK)
            return found;
        if (at == 0)
        {
            stated = vyr::LoadLe<std::uint32_t>(bytes, kVhdxChecksumField);
            constexpr std::uint8_t kZeroField[sizeof(std::uint32_t)] = {};
            crc = UpdateCrc32c(crc, bytes.first(kVhdxChecksumField));
            crc = UpdateCrc32c(crc, kZeroField);
            bytes = bytes.subspan(kVhdxChecksumField + sizeof kZeroField);
        }
        crc = UpdateCrc32c(crc, bytes);
    }
    return Found(~crc == stated);
}

/// 7z, told no type or `-tvhdx`: measured on mutations of a disk that qemu-img made, both headers must hold, of version
/// 1 and of sequence numbers that differ, each placing its log by whole MiB (PlacesVhdxLog), and the first region
/// table's CRC-32C must hold; the log's version counts for nothing, and what the log and the regions hold 7z reads.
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
        if (!TakesVhdxHeader(header) || !PlacesVhdxLog(header))
            return vyr::sFalse;
        sequences[index] = vyr::LoadLe<std::uint64_t>(header, kVhdxSequenceField);
    }
    if (sequences[0] == sequences[1])
        return vyr::sFalse;
    return HasVhdxRegionTable(probe);
}

/// 7z, told no type or `-tsparse`: measured on mutations of every field of an image that img2simg made and on its
/// images of blocks of 1 KiB to 1 MiB (and ones of 4 to 512 bytes, written so): the minor version, the count of chunks
/// and the checksum count for nothing, and the chunks' headers move what 7z reads.
bool TakesSparseHeader(vyr::ByteRange header) noexcept
{
    const auto blockSize = vyr::LoadLe<std::uint32_t>(header, kSparseBlockSizeField);
    return vyr::LoadLe<std::uint16_t>(header, kSparseMajorField) == 1 &&
           vyr::LoadLe<std::uint16_t>(header, kSparseHeaderSizeField) == kSparseHeaderSize &&
           vyr::LoadLe<std::uint16_t>(header, kSparseChunkHeaderSizeField) == kSparseChunkHeaderSize &&
           std::has_single_bit(blockSize) && blockSize >= kSparseSmallestBlock &&
           vyr::LoadLe<std::uint32_t>(header, kSparseBlocksField) != 0;
}

vyr::result_t DetectSparse(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSparseBlocksField + sizeof(std::uint32_t));
    return Found(header && TakesSparseHeader(*header));
}

// ------------------------------------------------------------------------------------------------- carried images
// A disk image whose header lies whole in covered bytes in front of a room: 7z, told the image's type, reads the disk's
// blocks where the header's tables place them, from the image's start, and writes the disk out, a block that lies in
// the room among them. So the image reaches the room where a table that 7z reads, or a block that a table names, runs
// on into it. The tables are read from the covered bytes that the pass holds, or on through the file up to the room
// (CoveredAt), an entry at a time, so that a disk of any length whose tables lie behind its data is walked to its end.

/// Whether the `size` bytes from `offset` of the image reach the room: none where the size is 0.
bool ReachesRoom(const CarriedHeader& carried, std::uint64_t offset, std::uint64_t size) noexcept
{
    const std::optional<std::uint64_t> end = vyr::CheckedAdd(offset, size);
    return size != 0 && (!end || *end > carried.toRoom);
}

/// What a walk of a carried image's tables found: whether it goes on into the room, or must stop, the checks' budget
/// spent.
enum class Walk : std::uint8_t
{
    InFront,
    IntoRoom,
    Spent,
};

/// Where a walk that cannot read what it looks for stops: it counts, unless the checks' budget is spent.
Walk Stopped(const CarriedHeader& carried)
{
    return Spend(carried, 0) ? Walk::IntoRoom : Walk::Spent;
}

/// Whether the walk may read the `size` bytes from `offset` of the image: InFront where they lie whole in covered bytes
/// in front of the room and the checks' budget pays for looking at them, IntoRoom where they do not, Spent where the
/// budget does not pay.
Walk TableWalk(const CarriedHeader& carried, std::uint64_t offset, std::uint64_t size)
{
    if (!vyr::RangeFits(offset, size, carried.toRoom) || !Spend(carried, size))
        return Stopped(carried);
    return Walk::InFront;
}

/// The `size` bytes from `offset` of the image, at most a window (kCarriedWindow), copied into `copy`, which TableWalk
/// lets the walk read: none, and the walk's end in `walk`, where it does not or they cannot be read.
template <std::size_t Size>
bool CopiedTable(const CarriedHeader& carried, std::uint64_t offset, std::array<std::uint8_t, Size>& copy, Walk& walk)
{
    walk = TableWalk(carried, offset, Size);
    if (walk != Walk::InFront)
        return false;
    const std::optional<vyr::ByteRange> bytes = CoveredAt(carried, offset, Size);
    if (!bytes)
    {
        walk = Stopped(carried);
        return false;
    }
    std::copy(bytes->begin(), bytes->end(), copy.begin());
    return true;
}

/// The most of a table that a walk copies out of the file at a time (WalkEntries): a visit that walks a table of its
/// own reads on elsewhere in the file, and the entries copied stay while it does, so that a grain directory whose
/// tables lie far from it is read again once for each copy, not once for each entry.
constexpr std::uint64_t kCopiedEntries = 4096;

/// Walks the table of `size` bytes from `offset` of the image, where it lies whole in covered bytes in front of the
/// room, an entry of `entrySize` bytes (at most kCopiedEntries) at a time, each paid for from the checks' budget as it
/// comes (which grows as the walk reads on past the bytes held). The entries are copied from the covered bytes that
/// the pass holds or from the file (CoveredAt), kCopiedEntries bytes at a time, and each is handed to `visit`, which
/// says where the walk goes from it (a Walk, or whether it reaches the room), and may walk a table of its own. Entries
/// that cannot be read stop the walk.
template <class Visit>
Walk WalkEntries(const CarriedHeader& carried, std::uint64_t offset, std::uint64_t size, std::uint64_t entrySize,
                 Visit&& visit)
{
    if (!vyr::RangeFits(offset, size, carried.toRoom))
        return Stopped(carried);
    std::array<std::uint8_t, kCopiedEntries> copy;
    const std::uint64_t most = kCopiedEntries / entrySize * entrySize;
    for (std::uint64_t at = 0; entrySize <= size - at;)
    {
        const std::uint64_t length = std::min(most, (size - at) / entrySize * entrySize);
        const std::optional<vyr::ByteRange> entries = CoveredAt(carried, offset + at, length);
        if (!entries)
            return Stopped(carried);
        std::copy(entries->begin(), entries->end(), copy.begin());
        for (std::uint64_t in = 0; in < length; in += entrySize, at += entrySize)
        {
            if (!Spend(carried, entrySize))
                return Walk::Spent;
            const vyr::ByteRange entry =
                vyr::ByteRange(copy).subspan(static_cast<std::size_t>(in), static_cast<std::size_t>(entrySize));
            Walk walk = Walk::InFront;
            if constexpr (std::is_same_v<decltype(visit(entry)), bool>)
                walk = visit(entry) ? Walk::IntoRoom : Walk::InFront;
            else
                walk = visit(entry);
            if (walk != Walk::InFront)
                return walk;
        }
    }
    return Walk::InFront;
}

bool Carries(Walk walk) noexcept
{
    return walk == Walk::IntoRoom;
}

/// VDI: 7z reads the block map from its offset, an entry for each block, and each allocated block (an entry below
/// the two that stand for a free block and a block of zeros) at the data's offset and the entry's count of blocks of
/// the block's size and its extra bytes (measured on qemu-img's disks whose block's data, or block map, the room
/// holds, and whose map names a block behind the image).
constexpr std::size_t kVdiBlockExtraField = 316;

bool CarryVdi(const CarriedHeader& carried)
{
    constexpr std::uint64_t kFields = kVdiMagicField + kVdiHeaderFields;
    if (carried.toRoom < kFields || carried.held.size() < kFields)
        return false;
    const vyr::ByteRange header = carried.held.subspan(kVdiMagicField, kVdiHeaderFields);
    if (!TakesVdiHeader(header, carried.fileSize - carried.position))
        return false;
    const auto field = [&header](std::size_t at) { return std::uint64_t{vyr::LoadLe<std::uint32_t>(header, at)}; };
    const std::uint64_t stride = kVdiBlockSize + field(kVdiBlockExtraField);
    const std::uint64_t data = field(kVdiDataOffsetField);
    return Carries(WalkEntries(carried, field(kVdiMapOffsetField), field(kVdiBlocksField) * kVdiMapEntrySize,
                               kVdiMapEntrySize, [&](vyr::ByteRange bytes) {
                                   const auto entry = vyr::LoadLe<std::uint32_t>(bytes);
                                   return entry < kVdiFirstUnallocated &&
                                          ReachesRoom(carried, data + std::uint64_t{entry} * stride, stride);
                               }));
}

/// VHD: 7z opens a dynamic or differencing disk by the footer's copy at its start, reads the dynamic header at its
/// data offset, the block table from its offset, an entry for each block, and each used block (an entry but the
/// unused one) at its sector: the block's bitmap of a bit for each sector, in whole sectors, then its data; a
/// differencing disk's parent locators name the data of its parent's name (measured on qemu-img's dynamic disks whose
/// block's data, or whose block table, the room holds).
constexpr std::size_t kVhdTableOffsetField = 16;
constexpr std::size_t kVhdLocatorsField = 576;
constexpr std::size_t kVhdLocators = 8;
constexpr std::size_t kVhdLocatorSize = 24;
constexpr std::size_t kVhdLocatorLengthField = 8;
constexpr std::size_t kVhdLocatorOffsetField = 16;
constexpr std::uint32_t kVhdUnusedBlock = 0xFFFFFFFF;

/// Whether the footer at the carried position is the one that ends a dynamic disk whose copy at its start, the same
/// bytes, lies in the same covered bytes in front of it, with a dynamic header there that 7z takes: 7z opens that disk
/// and looks no further, so it never reads a disk from the footer at its end, whose data offset names the bytes behind
/// it (measured: 7z -tvhd opens a disk at such a footer, a dynamic header and a block table behind it, where no disk
/// lies in front of it, and only there). The footer lies within 7z's search (carryReach), so the covered bytes in
/// front of it that are read are as many at most.
bool EndsCoveredDisk(const CarriedHeader& carried, vyr::ByteRange footer)
{
    const std::uint64_t size = vyr::LoadBe<std::uint64_t>(footer, kVhdCurrentSizeField);
    const std::uint64_t back = carried.position - std::min(carried.position, carried.coveredFrom);
    if (!carried.file || back < kVhdFooterSize + kVhdDynamicSize || back > kSevenZipSearchEnd || !Spend(carried, back))
        return false;
    vyr::Bytes bytes;
    bytes.resize(static_cast<std::size_t>(back));
    if (vyr::FAILED(ReadExact(*carried.file, carried.position - back, bytes)))
        return false;
    const vyr::ByteRange inFront = bytes;
    const auto copy =
        std::search(inFront.begin(), inFront.end(), std::boyer_moore_horspool_searcher(footer.begin(), footer.end()));
    const auto at = static_cast<std::uint64_t>(copy - inFront.begin());
    const std::uint64_t offset = vyr::LoadBe<std::uint64_t>(footer, kVhdDataOffsetField);
    if (copy == inFront.end() || !vyr::RangeFits(offset, kVhdDynamicSize, back - at))
        return false;
    return TakesVhdDynamicHeader(inFront.subspan(static_cast<std::size_t>(at + offset), kVhdDynamicSize), size,
                                 carried.fileSize - (carried.position - back + at));
}

bool CarryVhd(const CarriedHeader& carried)
{
    if (carried.toRoom < kVhdFooterSize || carried.held.size() < kVhdFooterSize)
        return false;
    const vyr::ByteRange footer = carried.held.first(kVhdFooterSize);
    const std::optional<std::uint32_t> type = TakenVhdFooter(footer);
    if (!type || *type == kVhdFixed)
        return false;
    const std::uint64_t size = vyr::LoadBe<std::uint64_t>(footer, kVhdCurrentSizeField);
    std::array<std::uint8_t, kVhdDynamicSize> header;
    Walk walk = Walk::InFront;
    if (!CopiedTable(carried, vyr::LoadBe<std::uint64_t>(footer, kVhdDataOffsetField), header, walk))
        return Carries(walk) && !EndsCoveredDisk(carried, footer);
    if (!TakesVhdDynamicHeader(header, size, carried.fileSize - carried.position))
        return false;
    for (std::size_t locator = 0; locator < kVhdLocators; ++locator)
    {
        const std::size_t at = kVhdLocatorsField + locator * kVhdLocatorSize;
        if (*type == kVhdDifferencing &&
            ReachesRoom(carried, vyr::LoadBe<std::uint64_t>(header, at + kVhdLocatorOffsetField),
                        vyr::LoadBe<std::uint32_t>(header, at + kVhdLocatorLengthField)))
            return true;
    }
    const std::uint64_t blockSize = vyr::LoadBe<std::uint32_t>(header, kVhdBlockSizeField);
    const std::uint64_t bitmap =
        vyr::DivideRoundingUp(vyr::DivideRoundingUp(blockSize / kVhdSectorSize, std::uint64_t{CHAR_BIT}),
                              kVhdSectorSize) *
        kVhdSectorSize;
    return Carries(WalkEntries(carried, vyr::LoadBe<std::uint64_t>(header, kVhdTableOffsetField),
                               vyr::LoadBe<std::uint32_t>(header, kVhdTableEntriesField) * kVhdTableEntrySize,
                               kVhdTableEntrySize, [&](vyr::ByteRange entry) {
                                   const auto sector = vyr::LoadBe<std::uint32_t>(entry);
                                   return sector != kVhdUnusedBlock &&
                                          ReachesRoom(carried, sector * kVhdSectorSize, bitmap + blockSize);
                               }));
}

/// VMDK: 7z reads a hosted sparse extent's descriptor, its grain directory from its sector, an entry for each grain
/// table that the capacity takes, each table of 512 entries that the directory names, and each grain that a table
/// names (an entry of 0 none, of 1 one of zeros), of the grain's size, or, compressed, its marker and the bytes that
/// the marker states; a directory at the end of the extent it reads from the footer there. (Measured on qemu-img's
/// extents, sparse and stream-optimized, whose grain, table or directory the room holds.)
constexpr std::size_t kVmdkCapacityField = 12;
constexpr std::size_t kVmdkDirectoryField = 56;
constexpr std::uint64_t kVmdkDirectoryAtEnd = UINT64_MAX;
constexpr std::uint64_t kVmdkMarkerSize = 12;
constexpr std::size_t kVmdkMarkerSizeField = 8;
constexpr std::uint32_t kVmdkZeroGrain = 1;

bool CarryVmdk(const CarriedHeader& carried)
{
    constexpr std::size_t kSearchedFields = kVmdkTableEntriesField + sizeof(std::uint32_t);
    if (carried.held.size() < kSearchedFields)
        return false;
    // The fields behind those that the search takes in front of the room (the line ends, the compression) the forger
    // writes there as 7z takes them.
    if (carried.held.size() < kVmdkFieldsRead)
    {
        const auto grain = vyr::LoadLe<std::uint64_t>(carried.held, kVmdkGrainField);
        return vyr::LoadLe<std::uint32_t>(carried.held, kVmdkVersionField) <= kVmdkLatestVersion &&
               std::has_single_bit(grain) && grain >= kVmdkSmallestGrain &&
               vyr::LoadLe<std::uint32_t>(carried.held, kVmdkTableEntriesField) == kVmdkTableEntries;
    }
    if (!TakesVmdkHeader(carried.held))
        return false;
    const vyr::ByteRange header = carried.held.first(kVmdkFieldsRead);
    const auto sectors = [&header](std::size_t at) {
        return vyr::CheckedMultiply(vyr::LoadLe<std::uint64_t>(header, at), kVmdkSectorSize);
    };
    const auto descriptor = sectors(kVmdkDescriptorOffsetField);
    const auto descriptorSize = sectors(kVmdkDescriptorSizeField);
    if (!descriptor || !descriptorSize || ReachesRoom(carried, *descriptor, *descriptorSize))
        return true;
    const auto grain = vyr::LoadLe<std::uint64_t>(header, kVmdkGrainField);
    const bool compressed = (vyr::LoadLe<std::uint32_t>(header, kVmdkFlagsField) & kVmdkCompressedFlag) != 0 &&
                            vyr::LoadLe<std::uint16_t>(header, kVmdkCompressionField) != 0;
    const auto directory = vyr::LoadLe<std::uint64_t>(header, kVmdkDirectoryField);
    const auto grainBytes = vyr::CheckedMultiply(grain, kVmdkSectorSize);
    const auto tableSpan = vyr::CheckedMultiply(grain, kVmdkTableEntries);
    if (directory == kVmdkDirectoryAtEnd || !grainBytes || !tableSpan || directory > UINT64_MAX / kVmdkSectorSize)
        return true;
    const std::uint64_t tables =
        vyr::DivideRoundingUp(vyr::LoadLe<std::uint64_t>(header, kVmdkCapacityField), *tableSpan);
    if (tables > UINT64_MAX / sizeof(std::uint32_t))
        return true;
    const auto grainWalk = [&](vyr::ByteRange entry) {
        const std::uint64_t start = std::uint64_t{vyr::LoadLe<std::uint32_t>(entry)} * kVmdkSectorSize;
        if (start <= kVmdkZeroGrain * kVmdkSectorSize)
            return Walk::InFront;
        if (!compressed)
            return ReachesRoom(carried, start, *grainBytes) ? Walk::IntoRoom : Walk::InFront;
        return WalkEntries(carried, start, kVmdkMarkerSize, kVmdkMarkerSize, [&](vyr::ByteRange marker) {
            return ReachesRoom(carried, start,
                               kVmdkMarkerSize + vyr::LoadLe<std::uint32_t>(marker, kVmdkMarkerSizeField));
        });
    };
    return Carries(WalkEntries(carried, directory * kVmdkSectorSize, tables * sizeof(std::uint32_t),
                               sizeof(std::uint32_t), [&](vyr::ByteRange entry) {
                                   const std::uint64_t table = vyr::LoadLe<std::uint32_t>(entry);
                                   if (table == 0)
                                       return Walk::InFront;
                                   return WalkEntries(carried, table * kVmdkSectorSize,
                                                      kVmdkTableEntries * sizeof(std::uint32_t), sizeof(std::uint32_t),
                                                      grainWalk);
                               }));
}

/// QCOW: 7z reads the L1 table from its offset, an entry for each L2 table that the disk's size takes and as many as
/// the header states, each L2 table of a cluster that an entry names, and each cluster that an L2 table names, whole,
/// or compressed, the sectors that the entry states; version 1 lays its header and entries out otherwise (measured on
/// qemu-img's disks of version 1, 2 and 3 whose cluster, L2 or L1 table the room holds). Extended L2 entries are of 16
/// bytes, the first 8 as the others; a disk whose data lies in a file of its own counts, as the walk does not follow.
constexpr std::size_t kQcowIncompatibleField = 72;
constexpr std::size_t kQcowFieldsRead = kQcowL1OffsetField + sizeof(std::uint64_t);
constexpr std::size_t kQcow3FieldsRead = kQcowIncompatibleField + sizeof(std::uint64_t);
constexpr std::uint64_t kQcowExternalData = 1U << 2;
constexpr std::uint64_t kQcowExtendedL2 = 1U << 4;
constexpr std::uint64_t kQcowOffsetMask = 0x00FFFFFFFFFFFE00;
constexpr std::uint64_t kQcowCompressed = std::uint64_t{1} << 62;
constexpr std::uint64_t kQcowSectorSize = 512;
// Version 1: a compressed entry's top bit.
constexpr std::size_t kQcow1FieldsRead = kQcowL1OffsetField + sizeof(std::uint64_t);
constexpr std::uint64_t kQcow1Compressed = std::uint64_t{1} << 63;
constexpr std::uint64_t kQcowEntrySize = sizeof(std::uint64_t);

/// A QCOW disk's layout, as its header states it.
struct QcowLayout
{
    std::uint32_t version = 0;
    std::uint32_t clusterBits = 0;
    /// Entries of an L2 table, and the bytes of each.
    std::uint64_t l2Entries = 0;
    std::uint64_t l2EntrySize = kQcowEntrySize;
};

/// Where the data of an L2 table's entry lies, and how much of it 7z reads: none where the entry names no cluster.
std::optional<StreamSpan> QcowCluster(const QcowLayout& layout, std::uint64_t entry) noexcept
{
    const std::uint64_t cluster = std::uint64_t{1} << layout.clusterBits;
    if (layout.version == 1)
    {
        // A compressed cluster's length lies in the bits above its offset, and is smaller than a cluster.
        const std::uint64_t offset =
            (entry & kQcow1Compressed) != 0 ? entry & ((std::uint64_t{1} << (63 - layout.clusterBits)) - 1) : entry;
        return offset == 0 ? std::nullopt : std::optional<StreamSpan>({offset, cluster});
    }
    if ((entry & kQcowCompressed) == 0)
    {
        const std::uint64_t offset = entry & kQcowOffsetMask;
        return offset == 0 ? std::nullopt : std::optional<StreamSpan>({offset, cluster});
    }
    const std::uint32_t offsetBits = 62 - (layout.clusterBits - 8);
    const std::uint64_t offset = entry & ((std::uint64_t{1} << offsetBits) - 1);
    const std::uint64_t sectors = ((entry >> offsetBits) & ((std::uint64_t{1} << (layout.clusterBits - 8)) - 1)) + 1;
    return StreamSpan{offset, sectors * kQcowSectorSize};
}

bool CarryQcow(const CarriedHeader& carried)
{
    if (carried.held.size() < kQcowClusterBitsField + sizeof(std::uint32_t) || !TakesQcowHeader(carried.held))
        return false;
    QcowLayout layout;
    layout.version = vyr::LoadBe<std::uint32_t>(carried.held, kQcowVersionField);
    const std::size_t fieldsRead = layout.version == 1   ? kQcow1FieldsRead
                                   : layout.version == 2 ? kQcowFieldsRead
                                                         : kQcow3FieldsRead;
    // The fields behind those that the search takes in front of the room the forger writes there.
    if (carried.toRoom < fieldsRead || carried.held.size() < fieldsRead)
        return true;
    const vyr::ByteRange header = carried.held.first(fieldsRead);
    std::uint64_t l1Entries = 0;
    if (layout.version == 1)
    {
        layout.clusterBits = header[kQcow1ClusterBitsField];
        const std::uint32_t l2Bits = header[kQcow1L2BitsField];
        if (layout.clusterBits < kQcowSmallestClusterBits || layout.clusterBits > kQcowLargestClusterBits ||
            l2Bits > kQcowLargestClusterBits)
            return true;
        layout.l2Entries = std::uint64_t{1} << l2Bits;
        l1Entries = vyr::DivideRoundingUp(vyr::LoadBe<std::uint64_t>(header, kQcowSizeField),
                                          std::uint64_t{1} << (layout.clusterBits + l2Bits));
    }
    else
    {
        layout.clusterBits = vyr::LoadBe<std::uint32_t>(header, kQcowClusterBitsField);
        const std::uint64_t incompatible =
            layout.version == 2 ? 0 : vyr::LoadBe<std::uint64_t>(header, kQcowIncompatibleField);
        if (layout.clusterBits > kQcowLargestClusterBits || (incompatible & kQcowExternalData) != 0)
            return true;
        layout.l2EntrySize = (incompatible & kQcowExtendedL2) != 0 ? 2 * kQcowEntrySize : kQcowEntrySize;
        layout.l2Entries = (std::uint64_t{1} << layout.clusterBits) / layout.l2EntrySize;
        l1Entries = std::max<std::uint64_t>(vyr::LoadBe<std::uint32_t>(header, kQcowL1SizeField),
                                            vyr::DivideRoundingUp(vyr::LoadBe<std::uint64_t>(header, kQcowSizeField),
                                                                  layout.l2Entries << layout.clusterBits));
    }
    if (l1Entries > UINT64_MAX / kQcowEntrySize)
        return true;
    const auto cluster = [&](vyr::ByteRange entry) {
        const std::optional<StreamSpan> named = QcowCluster(layout, vyr::LoadBe<std::uint64_t>(entry));
        return named && ReachesRoom(carried, named->begin, named->end);
    };
    return Carries(WalkEntries(carried, vyr::LoadBe<std::uint64_t>(header, kQcowL1OffsetField),
                               l1Entries * kQcowEntrySize, kQcowEntrySize, [&](vyr::ByteRange l1) {
                                   const auto entry = vyr::LoadBe<std::uint64_t>(l1);
                                   const std::uint64_t offset = layout.version == 1 ? entry : entry & kQcowOffsetMask;
                                   if (offset == 0)
                                       return Walk::InFront;
                                   return WalkEntries(carried, offset, layout.l2Entries * layout.l2EntrySize,
                                                      layout.l2EntrySize, cluster);
                               }));
}

/// VHDX: 7z reads both headers, the log that the current one (of the higher sequence number) places, the region
/// table and its copy 192 and 256 KiB behind the file type identifier and every region that they list, the metadata
/// region's items (the block size among them), the block allocation table, and each block that an entry of it
/// names, but for one not present, of zeros or unmapped, of the block's size or a sector bitmap's MiB (measured on
/// qemu-img's disks whose block or table the room holds).
constexpr std::uint64_t kVhdxRegionTables[] = {kVhdxFirstRegionTable, 256 * 1024};
constexpr std::uint8_t kVhdxRegionMagic[] = {'r', 'e', 'g', 'i'};
constexpr std::size_t kVhdxRegionCountField = 8;
constexpr std::size_t kVhdxRegionEntriesField = 16;
constexpr std::size_t kVhdxRegionEntrySize = 32;
constexpr std::size_t kVhdxGuidSize = 16;
constexpr std::size_t kVhdxRegionOffsetField = 16;
constexpr std::size_t kVhdxRegionLengthField = 24;
// The regions' and metadata items' identifiers, as they lie in the file.
constexpr std::uint8_t kVhdxBatRegion[] = {0x66, 0x77, 0xC2, 0x2D, 0x23, 0xF6, 0x00, 0x42,
                                           0x9D, 0x64, 0x11, 0x5E, 0x9B, 0xFD, 0x4A, 0x08};
constexpr std::uint8_t kVhdxMetadataRegion[] = {0x06, 0xA2, 0x7C, 0x8B, 0x90, 0x47, 0x9A, 0x4B,
                                                0xB8, 0xFE, 0x57, 0x5F, 0x05, 0x0F, 0x88, 0x6E};
constexpr std::uint8_t kVhdxFileParameters[] = {0x37, 0x67, 0xA1, 0xCA, 0x36, 0xFA, 0x43, 0x4D,
                                                0xB3, 0xB6, 0x33, 0xF0, 0xAA, 0x44, 0xE7, 0x6B};
constexpr std::uint8_t kVhdxMetadataMagic[] = {'m', 'e', 't', 'a', 'd', 'a', 't', 'a'};
constexpr std::size_t kVhdxMetadataCountField = 10;
constexpr std::size_t kVhdxMetadataEntriesField = 32;
constexpr std::size_t kVhdxMetadataEntrySize = 32;
constexpr std::size_t kVhdxItemOffsetField = 16;
constexpr std::uint64_t kVhdxBatEntrySize = 8;
constexpr std::uint64_t kVhdxBatStateMask = 7;
constexpr std::uint64_t kVhdxNotPresent = 0;
constexpr std::uint64_t kVhdxZero = 2;
constexpr std::uint64_t kVhdxUnmapped = 3;
constexpr std::uint32_t kVhdxOffsetShift = 20;
constexpr std::uint64_t kVhdxSectorBitmapSize = std::uint64_t{1} << 20;

/// What a region table names: the block allocation table and the block size, as far as the walk found them.
struct VhdxRegions
{
    std::optional<StreamSpan> bat;
    std::optional<StreamSpan> metadata;
};

/// The block size that the metadata region's file parameters state, in `blockSize`: none where they do not lie there.
/// The region's bytes, which TableWalk lets the walk read, are read as its items place them (CoveredAt).
Walk VhdxBlockSize(const CarriedHeader& carried, StreamSpan metadata, std::optional<std::uint64_t>& blockSize)
{
    blockSize.reset();
    const Walk walk = TableWalk(carried, metadata.begin, metadata.end);
    if (walk != Walk::InFront || metadata.end < kVhdxMetadataEntriesField)
        return walk;
    // The bytes of the region at `at`, where it holds them.
    const auto bytes = [&](std::uint64_t at, std::uint64_t size) -> std::optional<vyr::ByteRange> {
        return vyr::RangeFits(at, size, metadata.end) ? CoveredAt(carried, metadata.begin + at, size) : std::nullopt;
    };
    const std::optional<vyr::ByteRange> front = bytes(0, kVhdxMetadataEntriesField);
    if (!front)
        return Stopped(carried);
    if (front->first(sizeof kVhdxMetadataMagic) != vyr::ByteRange(kVhdxMetadataMagic))
        return Walk::InFront;
    const std::size_t count = vyr::LoadLe<std::uint16_t>(*front, kVhdxMetadataCountField);
    for (std::size_t index = 0; index < count; ++index)
    {
        const std::uint64_t at = kVhdxMetadataEntriesField + index * kVhdxMetadataEntrySize;
        if (!vyr::RangeFits(at, kVhdxMetadataEntrySize, metadata.end))
            return Walk::InFront;
        const std::optional<vyr::ByteRange> entry = bytes(at, kVhdxMetadataEntrySize);
        if (!entry)
            return Stopped(carried);
        if (entry->first(kVhdxGuidSize) != vyr::ByteRange(kVhdxFileParameters))
            continue;
        const std::uint64_t item = vyr::LoadLe<std::uint32_t>(*entry, kVhdxItemOffsetField);
        if (!vyr::RangeFits(item, sizeof(std::uint32_t), metadata.end))
            return Walk::InFront;
        const std::optional<vyr::ByteRange> field = bytes(item, sizeof(std::uint32_t));
        if (!field)
            return Stopped(carried);
        if (const std::uint32_t size = vyr::LoadLe<std::uint32_t>(*field); size != 0)
            blockSize = size;
        return Walk::InFront;
    }
    return Walk::InFront;
}

/// Whether the region table at `offset` lists a region that reaches the room, and which ones it names: its entries,
/// which TableWalk lets the walk read, read as CoveredAt reads them.
Walk VhdxRegionsWalk(const CarriedHeader& carried, std::uint64_t offset, VhdxRegions& regions)
{
    const Walk walk = TableWalk(carried, offset, kVhdxRegionTableSize);
    if (walk != Walk::InFront)
        return walk;
    const std::optional<vyr::ByteRange> front = CoveredAt(carried, offset, kVhdxRegionEntriesField);
    if (!front)
        return Stopped(carried);
    if (front->first(sizeof kVhdxRegionMagic) != vyr::ByteRange(kVhdxRegionMagic))
        return Walk::InFront;
    const std::uint64_t count = vyr::LoadLe<std::uint32_t>(*front, kVhdxRegionCountField);
    for (std::uint64_t index = 0; index < count; ++index)
    {
        const std::uint64_t at = kVhdxRegionEntriesField + index * kVhdxRegionEntrySize;
        if (!vyr::RangeFits(at, kVhdxRegionEntrySize, kVhdxRegionTableSize))
            return Walk::InFront;
        const std::optional<vyr::ByteRange> entry = CoveredAt(carried, offset + at, kVhdxRegionEntrySize);
        if (!entry)
            return Stopped(carried);
        const StreamSpan region = {vyr::LoadLe<std::uint64_t>(*entry, kVhdxRegionOffsetField),
                                   vyr::LoadLe<std::uint32_t>(*entry, kVhdxRegionLengthField)};
        if (ReachesRoom(carried, region.begin, region.end))
            return Walk::IntoRoom;
        if (entry->first(kVhdxGuidSize) == vyr::ByteRange(kVhdxBatRegion))
            regions.bat = region;
        else if (entry->first(kVhdxGuidSize) == vyr::ByteRange(kVhdxMetadataRegion))
            regions.metadata = region;
    }
    return Walk::InFront;
}

/// Whether the blocks that a region table's allocation table names reach the room.
Walk VhdxBlocksWalk(const CarriedHeader& carried, const VhdxRegions& regions)
{
    if (!regions.bat || !regions.metadata)
        return Walk::InFront;
    std::optional<std::uint64_t> found;
    const Walk walk = VhdxBlockSize(carried, *regions.metadata, found);
    if (walk != Walk::InFront)
        return walk;
    // A block size that the walk cannot find reads as the largest block there is.
    const std::uint64_t blockSize = std::max(found.value_or(UINT32_MAX), kVhdxSectorBitmapSize);
    return WalkEntries(carried, regions.bat->begin, regions.bat->end, kVhdxBatEntrySize, [&](vyr::ByteRange bytes) {
        const auto entry = vyr::LoadLe<std::uint64_t>(bytes);
        const std::uint64_t state = entry & kVhdxBatStateMask;
        return state != kVhdxNotPresent && state != kVhdxZero && state != kVhdxUnmapped &&
               ReachesRoom(carried, entry >> kVhdxOffsetShift << kVhdxOffsetShift, blockSize);
    });
}

bool CarryVhdx(const CarriedHeader& carried)
{
    // 7z takes the image only where both headers hold: one in covered bytes that does not refuses it, and one that
    // lies in the room the forger writes.
    std::uint64_t sequences[std::size(kVhdxHeaderOffsets)] = {};
    std::array<std::uint8_t, kVhdxHeaderSize> headers[std::size(kVhdxHeaderOffsets)];
    bool read[std::size(kVhdxHeaderOffsets)] = {};
    for (std::size_t index = 0; index < std::size(kVhdxHeaderOffsets); ++index)
    {
        Walk walk = Walk::InFront;
        read[index] = CopiedTable(carried, kVhdxHeaderOffsets[index], headers[index], walk);
        if (walk == Walk::Spent)
            return false;
        if (read[index] && !TakesVhdxHeader(headers[index]))
            return false;
        if (read[index])
            sequences[index] = vyr::LoadLe<std::uint64_t>(headers[index], kVhdxSequenceField);
    }
    if (!read[0] || !read[1])
        return true;
    if (sequences[0] == sequences[1])
        return false;
    const vyr::ByteRange current = headers[sequences[1] > sequences[0] ? 1 : 0];
    if (ReachesRoom(carried, vyr::LoadLe<std::uint64_t>(current, kVhdxLogOffsetField),
                    vyr::LoadLe<std::uint32_t>(current, kVhdxLogLengthField)))
        return true;
    for (const std::uint64_t at : kVhdxRegionTables)
    {
        VhdxRegions regions;
        const Walk walk = VhdxRegionsWalk(carried, at, regions);
        if (walk != Walk::InFront)
            return Carries(walk);
        const Walk blocks = VhdxBlocksWalk(carried, regions);
        if (blocks != Walk::InFront)
            return Carries(blocks);
    }
    return false;
}

/// Android sparse image: 7z reads as many chunks as the header states, each behind the one before by its total size,
/// and writes a raw chunk's data, which runs to the chunk's end; it refuses a chunk whose size is not its type's
/// (measured on img2simg's images whose raw chunk's data, or whose next chunk's header, the room holds, and with a
/// chunk that the header's count leaves out behind them).
constexpr std::size_t kSparseChunksField = 20;
constexpr std::size_t kSparseFieldsRead = kSparseHeaderSize;
constexpr std::size_t kSparseChunkSizeField = 8;

bool CarrySparse(const CarriedHeader& carried)
{
    if (carried.held.size() < kSparseBlocksField + sizeof(std::uint32_t) || !TakesSparseHeader(carried.held))
        return false;
    // The count of chunks, and the first chunk, the forger writes where they lie in the room.
    if (carried.toRoom < kSparseFieldsRead || carried.held.size() < kSparseFieldsRead)
        return true;
    const std::uint64_t chunks = vyr::LoadLe<std::uint32_t>(carried.held, kSparseChunksField);
    std::uint64_t at = kSparseHeaderSize;
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk)
    {
        std::array<std::uint8_t, kSparseChunkHeaderSize> header;
        Walk walk = Walk::InFront;
        if (!CopiedTable(carried, at, header, walk))
            return Carries(walk);
        const std::uint64_t size = vyr::LoadLe<std::uint32_t>(header, kSparseChunkSizeField);
        if (size < kSparseChunkHeaderSize)
            return false;
        if (ReachesRoom(carried, at, size))
            return true;
        at += size;
    }
    return false;
}

// 7z finds each signature as far as its search goes (kSevenZipSearchEnd); told -tvhd, it reads a footer that ends the
// file wherever it lies too, and qemu-img one that starts the file's last sector, cut by its end or not.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::VirtualDisk, kVhdMagic, DetectVhd, 0, SevenZipSearchReach, HeaderBefore(kVhdFooterSize), 0,
     kVhdFooterSize, CarryVhd, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true, kVhdSectorSize},
    {UncoveredArchive::VirtualDisk, kVdiMagic, DetectVdi, kVdiMagicField, SevenZipSearchReach,
     HeaderBefore(kVdiHeaderFields), 0, 0, CarryVdi, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false,
     true},
    {UncoveredArchive::VirtualDisk, kVmdkMagic, DetectVmdk, 0, SevenZipSearchReach,
     HeaderBefore(kVmdkTableEntriesField + sizeof(std::uint32_t)), 0, 0, CarryVmdk, UINT64_MAX, nullptr,
     kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::VirtualDisk, kVmdkDescriptorMagic, DetectVmdkDescriptor, 0, SevenZipSearchReach,
     HeaderBefore(kVmdkLineEndsField + sizeof kVmdkLineEnds)},
    {UncoveredArchive::VirtualDisk, kQcowMagic, DetectQcow, 0, SevenZipSearchReach,
     HeaderBefore(kQcowClusterBitsField + sizeof(std::uint32_t)), 0, 0, CarryQcow, UINT64_MAX, nullptr,
     kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::VirtualDisk, kVhdxMagic, DetectVhdx, 0, SevenZipSearchReach, 0, 0, 0, CarryVhdx, UINT64_MAX,
     nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::VirtualDisk, kSparseMagic, DetectSparse, 0, SevenZipSearchReach,
     HeaderBefore(kSparseBlocksField + sizeof(std::uint32_t)), 0, 0, CarrySparse, UINT64_MAX, nullptr,
     kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kVirtualDiskKind = {
    "virtual disk",
    "7z, told no type or the image's type (-tvhd, -tvhdx, -tvdi, -tvmdk, -tqcow, -tsparse), in a file that it does not "
    "recognise, and told the kind's type in any file; qemu-img, told -f vpc, a fixed VHD by its footer at the file's "
    "end",
    "the signature starting in the first 8 MiB of any file, and for -tvhd a VHD footer that ends it, for qemu-img a "
    "fixed one that starts its last sector, cut by its end or not; a VHD's dynamic "
    "header at its data offset, a VHDX's headers 64 and 128 KiB on; a VMDK descriptor's first line only where it "
    "starts the file; in covered bytes in front of a room, in the first 8 MiB of any file, where a table that 7z reads "
    "by the header (a VDI's block map, a VHD's dynamic header and block table, a VMDK's grain directory and tables, a "
    "QCOW's L1 and L2 tables, a VHDX's headers, log, regions and block allocation table, a sparse image's chunks) or a "
    "block that such a table names reaches into the room",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
