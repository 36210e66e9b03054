#include "uncovered_room/whole_file_detectors.h"

#include <vyr/framework.h>

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// gzip (RFC 1952 2.3): the magic, the method (8, deflate) and the flags, of which the three high bits are reserved.
constexpr std::uint8_t kGzipMagic[] = {0x1F, 0x8B, 0x08};
constexpr std::size_t kGzipFlagsField = 3;
constexpr std::uint8_t kGzipReservedFlags = 0xE0;

// bzip2: "BZh", the block size as a digit from 1 to 9, then the magic of the first block, or that of the stream's end.
constexpr std::uint8_t kBzip2Magic[] = {'B', 'Z', 'h'};
constexpr std::size_t kBzip2LevelField = 3;
constexpr std::size_t kBzip2BlockField = 4;
constexpr std::uint8_t kBzip2BlockMagic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
constexpr std::uint8_t kBzip2EndMagic[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

// xz (its file format, 2.1.1): the magic, two bytes of stream flags of which only the check type's four bits may be
// set, and the CRC-32 of those flags.
constexpr std::uint8_t kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::size_t kXzFlagsField = 6;
constexpr std::size_t kXzFlagsSize = 2;
constexpr std::size_t kXzFlagsCrcField = 8;
constexpr std::uint8_t kXzCheckTypeBits = 0x0F;

// zstd (RFC 8878 3.1.1): the magic, then the frame header descriptor, whose bit 3 is reserved.
constexpr std::uint8_t kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::size_t kZstdDescriptorField = 4;
constexpr std::uint8_t kZstdReservedBit = 0x08;

// cpio: the "new" header ("070701", or "070702" with a CRC) of thirteen fields of eight hexadecimal digits; the
// portable one ("070707") of 70 octal digits; the binary one of 26 bytes, in either byte order, whose name size is the
// 11th of its 16-bit fields and whose name, ended by a NUL, follows it.
constexpr std::uint8_t kCpioAsciiMagic[] = {'0', '7', '0', '7', '0'};
constexpr std::size_t kCpioAsciiKindField = 5;
constexpr std::size_t kCpioAsciiFieldsStart = 6;
constexpr std::size_t kCpioNewDigits = 13 * 8;
constexpr std::size_t kCpioPortableDigits = 70;
constexpr std::uint8_t kCpioBinaryLeMagic[] = {0xC7, 0x71};
constexpr std::uint8_t kCpioBinaryBeMagic[] = {0x71, 0xC7};
constexpr std::size_t kCpioBinaryHeaderSize = 26;
constexpr std::size_t kCpioBinaryNameSizeField = 20;
/// A name of at least one byte and its NUL, and no longer than a path that 7z takes.
constexpr std::uint16_t kCpioShortestName = 2;
constexpr std::uint16_t kCpioLongestName = 1024;

// squashfs: the superblock's magic, in either byte order, and the major version at 28, from 1 to 4.
constexpr std::uint8_t kSquashfsLeMagic[] = {'h', 's', 'q', 's'};
constexpr std::uint8_t kSquashfsBeMagic[] = {'s', 'q', 's', 'h'};
constexpr std::size_t kSquashfsMajorField = 28;
constexpr std::uint16_t kSquashfsLatestMajor = 4;

// FAT: a boot sector of 512 bytes that ends with 0x55 0xAA, starts with a jump (a short one and a NOP, or a near one)
// and states a sector size of 512 to 4096 bytes at 11.
constexpr std::uint8_t kFatBootMagic[] = {0x55, 0xAA};
constexpr std::size_t kFatBootMagicField = 510;
constexpr std::size_t kFatBootSectorSize = 512;
constexpr std::uint8_t kFatShortJump = 0xEB;
constexpr std::uint8_t kFatNop = 0x90;
constexpr std::size_t kFatNopField = 2;
constexpr std::uint8_t kFatNearJump = 0xE9;
constexpr std::size_t kFatSectorSizeField = 11;
constexpr std::uint16_t kFatSmallestSector = 512;
constexpr std::uint16_t kFatLargestSector = 4096;

// WIM: the header's magic of eight bytes.
constexpr std::uint8_t kWimMagic[] = {'M', 'S', 'W', 'I', 'M', 0, 0, 0};

// Compound file: the magic, the byte order mark at 28 (0xFFFE), a major version of 3 with sectors of 512 bytes or of 4
// with 4096, and mini sectors of 64 bytes; 7z takes no other.
constexpr std::uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kCompoundMajorField = 26;
constexpr std::size_t kCompoundByteOrderField = 28;
constexpr std::size_t kCompoundSectorShiftField = 30;
constexpr std::size_t kCompoundMiniShiftField = 32;
constexpr std::uint16_t kCompoundByteOrder = 0xFFFE;
constexpr std::uint16_t kCompoundMiniShift = 6;

// ext: the superblock, 1024 bytes into the file system, with its magic at 56, with counts of inodes and blocks, of
// blocks and inodes per group that are not zero, and blocks of at most 64 KiB (a log of 6 over 1 KiB) at 24.
constexpr std::uint8_t kExtMagic[] = {0x53, 0xEF};
constexpr std::uint64_t kExtSuperblockOffset = 1024;
constexpr std::size_t kExtMagicField = 56;
constexpr std::size_t kExtInodesField = 0;
constexpr std::size_t kExtBlocksField = 4;
constexpr std::size_t kExtLogBlockSizeField = 24;
constexpr std::size_t kExtBlocksPerGroupField = 32;
constexpr std::size_t kExtInodesPerGroupField = 40;
constexpr std::size_t kExtFieldsRead = 44;
constexpr std::uint32_t kExtLargestLogBlockSize = 6;

// XAR: the magic, a header of at least 28 bytes and of version 0 or 1 (big-endian 16-bit fields at 4 and 6), and a
// table of contents whose compressed and whole sizes (64-bit fields at 8 and 16) are not zero.
constexpr std::uint8_t kXarMagic[] = {'x', 'a', 'r', '!'};
constexpr std::size_t kXarHeaderSizeField = 4;
constexpr std::size_t kXarVersionField = 6;
constexpr std::size_t kXarTocSizeField = 8;
constexpr std::size_t kXarTocWholeSizeField = 16;
constexpr std::uint16_t kXarShortestHeader = 28;
constexpr std::uint16_t kXarLatestVersion = 1;

// cramfs: the superblock's signature at 16, in front of which lie its magic, in either byte order, and a size that is
// not zero, in the same order.
constexpr std::uint8_t kCramfsSignature[] = {'C', 'o', 'm', 'p', 'r', 'e', 's', 's',
                                             'e', 'd', ' ', 'R', 'O', 'M', 'F', 'S'};
constexpr std::size_t kCramfsSignatureField = 16;
constexpr std::size_t kCramfsSizeField = 4;
constexpr std::uint32_t kCramfsMagic = 0x28CD3D45;

// Disk images. VHD: the footer's cookie, its format version 1.0 at 12 and the ones' complement of the sum of its
// other bytes at 64, which 7z checks, wherever the footer lies (a fixed disk's at its end, a dynamic one's copy at its
// start).
constexpr std::uint8_t kVhdMagic[] = {'c', 'o', 'n', 'e', 'c', 't', 'i', 'x'};
constexpr std::size_t kVhdFooterSize = 512;
constexpr std::size_t kVhdVersionField = 12;
constexpr std::uint32_t kVhdVersion = 0x00010000;
constexpr std::size_t kVhdChecksumField = 64;
// VDI: the signature at 64, a major version of 1 at 70 and a header size at 72 that is not zero.
constexpr std::uint8_t kVdiMagic[] = {0x7F, 0x10, 0xDA, 0xBE};
constexpr std::size_t kVdiMagicField = 64;
constexpr std::size_t kVdiMajorField = 6;
constexpr std::size_t kVdiHeaderSizeField = 8;
// VMDK: a sparse extent's header, of version 3 at most, with grains of a power of two sectors (64-bit, at 20).
constexpr std::uint8_t kVmdkMagic[] = {'K', 'D', 'M', 'V'};
constexpr std::size_t kVmdkVersionField = 4;
constexpr std::size_t kVmdkGrainField = 20;
constexpr std::uint32_t kVmdkLatestVersion = 3;
// QCOW: the magic and a (big-endian) version from 1 to 3.
constexpr std::uint8_t kQcowMagic[] = {'Q', 'F', 'I', 0xFB};
constexpr std::size_t kQcowVersionField = 4;
constexpr std::uint32_t kQcowLatestVersion = 3;
// VHDX: the file type identifier, and a header's signature 64 KiB or 128 KiB behind it; 7z takes none without.
constexpr std::uint8_t kVhdxMagic[] = {'v', 'h', 'd', 'x', 'f', 'i', 'l', 'e'};
constexpr std::uint8_t kVhdxHeaderMagic[] = {'h', 'e', 'a', 'd'};
constexpr std::uint64_t kVhdxHeaderOffsets[] = {64 * 1024, 128 * 1024};

// Android sparse image: the magic, a major version of 1, headers of 28 and 12 bytes (for the file and each chunk),
// blocks of a size that is a multiple of 4 and a count of blocks that is not zero.
constexpr std::uint8_t kSparseMagic[] = {0x3A, 0xFF, 0x26, 0xED};
constexpr std::size_t kSparseMajorField = 4;
constexpr std::size_t kSparseHeaderSizeField = 8;
constexpr std::size_t kSparseChunkHeaderSizeField = 10;
constexpr std::size_t kSparseBlockSizeField = 12;
constexpr std::size_t kSparseBlocksField = 16;
constexpr std::uint16_t kSparseHeaderSize = 28;
constexpr std::uint16_t kSparseChunkHeaderSize = 12;
constexpr std::uint32_t kSparseBlockAlignment = 4;

// GPT: the header in the second sector of 512 bytes, its signature and revision 1.0, a size of 92 to 512 bytes at 12
// and the CRC-32 of those bytes, taken with its own field zeroed, at 16; 7z checks it.
constexpr std::uint8_t kGptMagic[] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T', 0, 0, 1, 0};
constexpr std::size_t kGptHeaderOffset = 512;
constexpr std::size_t kGptHeaderSizeField = 12;
constexpr std::size_t kGptCrcField = 16;
constexpr std::uint32_t kGptShortestHeader = 92;
constexpr std::uint32_t kGptLongestHeader = 512;

// UDF: the volume recognition sequence's first descriptor, "BEA01" of type 0 and version 1, whose next byte is zero.
// 7z finds it with no ISO 9660 descriptor in front of it.
constexpr std::uint8_t kUdfMagic[] = {0, 'B', 'E', 'A', '0', '1', 1};

/// The `size` bytes at the probe's position, which the view holds wherever they lie in the file (a check reaches no
/// further than kCheckReach), counted as looked at; none when they run past the end of the file.
std::optional<vyr::ByteRange> Front(const ArchiveProbe& probe, std::size_t size)
{
    const std::uint64_t at = probe.position - probe.viewOffset;
    if (!vyr::RangeFits(at, size, probe.view.size()))
        return std::nullopt;
    if (probe.spent)
        *probe.spent += size;
    return probe.view.subspan(static_cast<std::size_t>(at), size);
}

vyr::result_t Found(bool found)
{
    return found ? vyr::sOK : vyr::sFalse;
}

vyr::result_t DetectGzip(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kGzipFlagsField + 1);
    return Found(header && !((*header)[kGzipFlagsField] & kGzipReservedFlags));
}

vyr::result_t DetectBzip2(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kBzip2BlockField + sizeof kBzip2BlockMagic);
    if (!header)
        return vyr::sFalse;
    const std::uint8_t level = (*header)[kBzip2LevelField];
    const vyr::ByteRange block = header->subspan(kBzip2BlockField);
    return Found(level >= '1' && level <= '9' &&
                 (block == vyr::ByteRange(kBzip2BlockMagic) || block == vyr::ByteRange(kBzip2EndMagic)));
}

vyr::result_t DetectXz(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kXzFlagsCrcField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const vyr::ByteRange flags = header->subspan(kXzFlagsField, kXzFlagsSize);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, flags.data(), flags.size()));
    return Found(flags[0] == 0 && !(flags[1] & ~kXzCheckTypeBits) &&
                 vyr::LoadLe<std::uint32_t>(*header, kXzFlagsCrcField) == crc);
}

vyr::result_t DetectZstd(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kZstdDescriptorField + 1);
    return Found(header && !((*header)[kZstdDescriptorField] & kZstdReservedBit));
}

vyr::result_t DetectCpioAscii(const ArchiveProbe& probe)
{
    const auto magic = Front(probe, kCpioAsciiFieldsStart);
    if (!magic)
        return vyr::sFalse;
    const std::uint8_t kind = (*magic)[kCpioAsciiKindField];
    const bool hexadecimal = kind == '1' || kind == '2';
    if (!hexadecimal && kind != '7')
        return vyr::sFalse;
    // GNU cpio reads each field as far as its digits go and takes the header whatever follows them.
    return Found(
        Front(probe, kCpioAsciiFieldsStart + (hexadecimal ? kCpioNewDigits : kCpioPortableDigits)).has_value());
}

template <bool BigEndian>
vyr::result_t DetectCpioBinary(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCpioBinaryHeaderSize);
    if (!header)
        return vyr::sFalse;
    const auto nameSize = BigEndian ? vyr::LoadBe<std::uint16_t>(*header, kCpioBinaryNameSizeField)
                                    : vyr::LoadLe<std::uint16_t>(*header, kCpioBinaryNameSizeField);
    if (nameSize < kCpioShortestName || nameSize > kCpioLongestName)
        return vyr::sFalse;
    const auto named = Front(probe, kCpioBinaryHeaderSize + nameSize);
    if (!named)
        return vyr::sFalse;
    const vyr::ByteRange name = named->subspan(kCpioBinaryHeaderSize);
    return Found(name.back() == 0 && std::find(name.begin(), name.end() - 1, 0) == name.end() - 1);
}

template <bool BigEndian>
vyr::result_t DetectSquashfs(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSquashfsMajorField + sizeof(std::uint16_t));
    if (!header)
        return vyr::sFalse;
    const auto major = BigEndian ? vyr::LoadBe<std::uint16_t>(*header, kSquashfsMajorField)
                                 : vyr::LoadLe<std::uint16_t>(*header, kSquashfsMajorField);
    return Found(major >= 1 && major <= kSquashfsLatestMajor);
}

/// The `buffer.size()` bytes at `start`, which the view may not hold: from the view when it does, else read into
/// `buffer`, counted as looked at. sFalse when they do not lie whole in the file.
vyr::result_t At(const ArchiveProbe& probe, std::uint64_t start, vyr::MutableByteRange buffer, vyr::ByteRange& bytes)
{
    if (start >= probe.viewOffset && vyr::RangeFits(start - probe.viewOffset, buffer.size(), probe.view.size()))
    {
        bytes = probe.view.subspan(static_cast<std::size_t>(start - probe.viewOffset), buffer.size());
    }
    else
    {
        if (!vyr::RangeFits(start, buffer.size(), probe.fileSize))
            return vyr::sFalse;
        VYR_PASS_IF_FAILED(ReadExact(probe.file, start, buffer));
        bytes = buffer;
    }
    if (probe.spent)
        *probe.spent += buffer.size();
    return vyr::sOK;
}

/// The `buffer.size()` bytes from `back` bytes in front of the probe's position, as At reads them.
vyr::result_t Around(const ArchiveProbe& probe, std::uint64_t back, vyr::MutableByteRange buffer, vyr::ByteRange& bytes)
{
    if (probe.position < back)
        return vyr::sFalse;
    return At(probe, probe.position - back, buffer, bytes);
}

/// 7z finds the boot sector by its last two bytes, so the sector lies in front of them, where the view may not reach.
vyr::result_t DetectFat(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kFatBootSectorSize> read{};
    vyr::ByteRange sector;
    const vyr::result_t found = Around(probe, kFatBootMagicField, read, sector);
    if (found != vyr::sOK)
        return found;
    const bool jumps = (sector[0] == kFatShortJump && sector[kFatNopField] == kFatNop) || sector[0] == kFatNearJump;
    const auto sectorSize = vyr::LoadLe<std::uint16_t>(sector, kFatSectorSizeField);
    return Found(jumps && sectorSize >= kFatSmallestSector && sectorSize <= kFatLargestSector &&
                 (sectorSize & (sectorSize - 1)) == 0);
}

vyr::result_t DetectWim(const ArchiveProbe& probe)
{
    return Found(Front(probe, sizeof kWimMagic).has_value());
}

vyr::result_t DetectCompoundFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCompoundMiniShiftField + sizeof(std::uint16_t));
    if (!header)
        return vyr::sFalse;
    const auto major = vyr::LoadLe<std::uint16_t>(*header, kCompoundMajorField);
    const auto shift = vyr::LoadLe<std::uint16_t>(*header, kCompoundSectorShiftField);
    return Found(vyr::LoadLe<std::uint16_t>(*header, kCompoundByteOrderField) == kCompoundByteOrder &&
                 ((major == 3 && shift == 9) || (major == 4 && shift == 12)) &&
                 vyr::LoadLe<std::uint16_t>(*header, kCompoundMiniShiftField) == kCompoundMiniShift);
}

/// 7z finds the superblock by its magic, in front of which lie the counts.
vyr::result_t DetectExt(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kExtFieldsRead> read{};
    vyr::ByteRange block;
    const vyr::result_t found = Around(probe, kExtMagicField, read, block);
    if (found != vyr::sOK)
        return found;
    return Found(vyr::LoadLe<std::uint32_t>(block, kExtInodesField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(block, kExtBlocksField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(block, kExtLogBlockSizeField) <= kExtLargestLogBlockSize &&
                 vyr::LoadLe<std::uint32_t>(block, kExtBlocksPerGroupField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(block, kExtInodesPerGroupField) != 0);
}

vyr::result_t DetectXar(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kXarTocWholeSizeField + sizeof(std::uint64_t));
    return Found(header && vyr::LoadBe<std::uint16_t>(*header, kXarHeaderSizeField) >= kXarShortestHeader &&
                 vyr::LoadBe<std::uint16_t>(*header, kXarVersionField) <= kXarLatestVersion &&
                 vyr::LoadBe<std::uint64_t>(*header, kXarTocSizeField) != 0 &&
                 vyr::LoadBe<std::uint64_t>(*header, kXarTocWholeSizeField) != 0);
}

vyr::result_t DetectCramfs(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kCramfsSignatureField> read{};
    vyr::ByteRange front;
    const vyr::result_t found = Around(probe, kCramfsSignatureField, read, front);
    if (found != vyr::sOK)
        return found;
    const bool little = vyr::LoadLe<std::uint32_t>(front, 0) == kCramfsMagic;
    if (!little && vyr::LoadBe<std::uint32_t>(front, 0) != kCramfsMagic)
        return vyr::sFalse;
    return Found((little ? vyr::LoadLe<std::uint32_t>(front, kCramfsSizeField)
                         : vyr::LoadBe<std::uint32_t>(front, kCramfsSizeField)) != 0);
}

vyr::result_t DetectVhd(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kVhdFooterSize> read{};
    vyr::ByteRange footer;
    const vyr::result_t found = At(probe, probe.position, read, footer);
    if (found != vyr::sOK)
        return found;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < footer.size(); ++i)
        sum += (i >= kVhdChecksumField && i < kVhdChecksumField + sizeof(std::uint32_t)) ? 0U : footer[i];
    return Found(vyr::LoadBe<std::uint32_t>(footer, kVhdVersionField) == kVhdVersion &&
                 vyr::LoadBe<std::uint32_t>(footer, kVhdChecksumField) == ~sum);
}

vyr::result_t DetectVdi(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVdiHeaderSizeField + sizeof(std::uint32_t));
    return Found(header && vyr::LoadLe<std::uint16_t>(*header, kVdiMajorField) == 1 &&
                 vyr::LoadLe<std::uint32_t>(*header, kVdiHeaderSizeField) != 0);
}

vyr::result_t DetectVmdk(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVmdkGrainField + sizeof(std::uint64_t));
    if (!header)
        return vyr::sFalse;
    const auto grain = vyr::LoadLe<std::uint64_t>(*header, kVmdkGrainField);
    return Found(vyr::LoadLe<std::uint32_t>(*header, kVmdkVersionField) <= kVmdkLatestVersion && grain != 0 &&
                 (grain & (grain - 1)) == 0);
}

vyr::result_t DetectQcow(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kQcowVersionField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto version = vyr::LoadBe<std::uint32_t>(*header, kQcowVersionField);
    return Found(version >= 1 && version <= kQcowLatestVersion);
}

vyr::result_t DetectVhdx(const ArchiveProbe& probe)
{
    for (const std::uint64_t offset : kVhdxHeaderOffsets)
    {
        std::array<std::uint8_t, sizeof kVhdxHeaderMagic> read{};
        vyr::ByteRange header;
        const vyr::result_t found = At(probe, probe.position + offset, read, header);
        if (vyr::FAILED(found))
            return found;
        if (found == vyr::sOK && header == vyr::ByteRange(kVhdxHeaderMagic))
            return vyr::sOK;
    }
    return vyr::sFalse;
}

vyr::result_t DetectSparse(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSparseBlocksField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto blockSize = vyr::LoadLe<std::uint32_t>(*header, kSparseBlockSizeField);
    return Found(vyr::LoadLe<std::uint16_t>(*header, kSparseMajorField) == 1 &&
                 vyr::LoadLe<std::uint16_t>(*header, kSparseHeaderSizeField) == kSparseHeaderSize &&
                 vyr::LoadLe<std::uint16_t>(*header, kSparseChunkHeaderSizeField) == kSparseChunkHeaderSize &&
                 blockSize != 0 && blockSize % kSparseBlockAlignment == 0 &&
                 vyr::LoadLe<std::uint32_t>(*header, kSparseBlocksField) != 0);
}

vyr::result_t DetectGpt(const ArchiveProbe& probe)
{
    const auto fields = Front(probe, kGptCrcField + sizeof(std::uint32_t));
    if (!fields)
        return vyr::sFalse;
    const auto size = vyr::LoadLe<std::uint32_t>(*fields, kGptHeaderSizeField);
    if (size < kGptShortestHeader || size > kGptLongestHeader)
        return vyr::sFalse;
    const auto header = Front(probe, size);
    if (!header)
        return vyr::sFalse;
    std::array<std::uint8_t, kGptLongestHeader> copy{};
    std::copy(header->begin(), header->end(), copy.begin());
    std::fill_n(copy.begin() + kGptCrcField, sizeof(std::uint32_t), 0);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, copy.data(), size));
    return Found(vyr::LoadLe<std::uint32_t>(*fields, kGptCrcField) == crc);
}

vyr::result_t DetectUdf(const ArchiveProbe& probe)
{
    const auto header = Front(probe, sizeof kUdfMagic + 1);
    return Found(header && (*header)[sizeof kUdfMagic] == 0);
}

constexpr SignedArchiveDetector kWholeFileDetectors[] = {
    {UncoveredArchive::CompressedStream, kGzipMagic, DetectGzip},
    {UncoveredArchive::CompressedStream, kBzip2Magic, DetectBzip2},
    {UncoveredArchive::CompressedStream, kXzMagic, DetectXz},
    {UncoveredArchive::CompressedStream, kZstdMagic, DetectZstd},
    {UncoveredArchive::Squashfs, kSquashfsLeMagic, DetectSquashfs<false>},
    {UncoveredArchive::Squashfs, kSquashfsBeMagic, DetectSquashfs<true>},
    {UncoveredArchive::Wim, kWimMagic, DetectWim},
    {UncoveredArchive::Fat, kFatBootMagic, DetectFat, kFatBootMagicField},
    {UncoveredArchive::CompoundFile, kCompoundMagic, DetectCompoundFile},
    {UncoveredArchive::Ext, kExtMagic, DetectExt, kExtSuperblockOffset + kExtMagicField},
    {UncoveredArchive::Xar, kXarMagic, DetectXar},
    {UncoveredArchive::Udf, kUdfMagic, DetectUdf},
    {UncoveredArchive::Cramfs, kCramfsSignature, DetectCramfs, kCramfsSignatureField},
    {UncoveredArchive::VirtualDisk, kVhdMagic, DetectVhd},
    {UncoveredArchive::VirtualDisk, kVdiMagic, DetectVdi, kVdiMagicField},
    {UncoveredArchive::VirtualDisk, kVmdkMagic, DetectVmdk},
    {UncoveredArchive::VirtualDisk, kQcowMagic, DetectQcow},
    {UncoveredArchive::VirtualDisk, kVhdxMagic, DetectVhdx},
    {UncoveredArchive::VirtualDisk, kSparseMagic, DetectSparse},
    {UncoveredArchive::PartitionTable, kGptMagic, DetectGpt, kGptHeaderOffset},
};

/// GNU cpio, given any file on its standard input, passes over the bytes in front of a header until one starts, and
/// writes the archive out from there: cpio counts in every room, not only in a file that 7z does not recognise.
constexpr SignedArchiveDetector kCpioDetectors[] = {
    {UncoveredArchive::Cpio, kCpioAsciiMagic, DetectCpioAscii},
    {UncoveredArchive::Cpio, kCpioBinaryLeMagic, DetectCpioBinary<false>},
    {UncoveredArchive::Cpio, kCpioBinaryBeMagic, DetectCpioBinary<true>},
};

} // namespace

vyr::range_t<const SignedArchiveDetector> GetCpioDetectors() noexcept
{
    return kCpioDetectors;
}

vyr::range_t<const SignedArchiveDetector> GetWholeFileDetectors() noexcept
{
    return kWholeFileDetectors;
}

} // namespace filesystem_services::file_signature_verifier::detail
