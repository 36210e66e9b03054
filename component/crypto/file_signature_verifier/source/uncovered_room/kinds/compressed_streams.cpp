// gzip, bzip2, xz and zstd streams, as 7z takes them in a file that it does not recognise.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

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

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::CompressedStream, kGzipMagic, DetectGzip},
    {UncoveredArchive::CompressedStream, kBzip2Magic, DetectBzip2},
    {UncoveredArchive::CompressedStream, kXzMagic, DetectXz},
    {UncoveredArchive::CompressedStream, kZstdMagic, DetectZstd},
};

} // namespace

constinit const ArchiveKind kCompressedStreamKind = {
    "gzip, bzip2, xz, zstd",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file; the header within it",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
