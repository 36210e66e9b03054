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

bool AllDigits(vyr::ByteRange text, bool hexadecimal)
{
    return std::all_of(text.begin(), text.end(), [hexadecimal](std::uint8_t c) {
        if (!hexadecimal)
            return c >= '0' && c <= '7';
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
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
    const auto header = Front(probe, kCpioAsciiFieldsStart + (hexadecimal ? kCpioNewDigits : kCpioPortableDigits));
    return Found(header && AllDigits(header->subspan(kCpioAsciiFieldsStart), hexadecimal));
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

/// 7z finds the boot sector by its last two bytes, so the sector lies in front of them, where the view may not reach.
vyr::result_t DetectFat(const ArchiveProbe& probe)
{
    if (probe.position < kFatBootMagicField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kFatBootMagicField;
    std::array<std::uint8_t, kFatBootSectorSize> read{};
    vyr::ByteRange sector;
    if (start >= probe.viewOffset && vyr::RangeFits(start - probe.viewOffset, read.size(), probe.view.size()))
    {
        sector = probe.view.subspan(static_cast<std::size_t>(start - probe.viewOffset), read.size());
    }
    else
    {
        if (!vyr::RangeFits(start, read.size(), probe.fileSize))
            return vyr::sFalse;
        VYR_PASS_IF_FAILED(ReadExact(probe.file, start, read));
        sector = read;
    }
    if (probe.spent)
        *probe.spent += read.size();
    const bool jumps = (sector[0] == kFatShortJump && sector[kFatNopField] == kFatNop) || sector[0] == kFatNearJump;
    const auto sectorSize = vyr::LoadLe<std::uint16_t>(sector, kFatSectorSizeField);
    return Found(jumps && sectorSize >= kFatSmallestSector && sectorSize <= kFatLargestSector &&
                 (sectorSize & (sectorSize - 1)) == 0);
}

vyr::result_t DetectWim(const ArchiveProbe& probe)
{
    return Found(Front(probe, sizeof kWimMagic).has_value());
}

constexpr SignedArchiveDetector kWholeFileDetectors[] = {
    {UncoveredArchive::CompressedStream, kGzipMagic, DetectGzip},
    {UncoveredArchive::CompressedStream, kBzip2Magic, DetectBzip2},
    {UncoveredArchive::CompressedStream, kXzMagic, DetectXz},
    {UncoveredArchive::CompressedStream, kZstdMagic, DetectZstd},
    {UncoveredArchive::Cpio, kCpioAsciiMagic, DetectCpioAscii},
    {UncoveredArchive::Cpio, kCpioBinaryLeMagic, DetectCpioBinary<false>},
    {UncoveredArchive::Cpio, kCpioBinaryBeMagic, DetectCpioBinary<true>},
    {UncoveredArchive::Squashfs, kSquashfsLeMagic, DetectSquashfs<false>},
    {UncoveredArchive::Squashfs, kSquashfsBeMagic, DetectSquashfs<true>},
    {UncoveredArchive::Wim, kWimMagic, DetectWim},
    {UncoveredArchive::Fat, kFatBootMagic, DetectFat, kFatBootMagicField},
};

} // namespace

vyr::range_t<const SignedArchiveDetector> GetWholeFileDetectors() noexcept
{
    return kWholeFileDetectors;
}

} // namespace filesystem_services::file_signature_verifier::detail
