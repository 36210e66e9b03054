// gzip, bzip2, xz, zstd and lzma streams, as 7z takes them in a file that it does not recognise and unar at a file's
// start.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// gzip (RFC 1952 2.3): the magic, the method (8, deflate) and the flags, of which the three high bits are reserved;
// the time, the extra flags, the system, then the extra field that FEXTRA adds, its length first. 7z takes the extra
// flags that a compressor writes alone: none, or the slowest or the fastest level; the time and the system it passes
// over, and an extra field that runs past the file's end it does not take.
constexpr std::uint8_t kGzipMagic[] = {0x1F, 0x8B, 0x08};
constexpr std::size_t kGzipFlagsField = 3;
constexpr std::uint8_t kGzipReservedFlags = 0xE0;
constexpr std::uint8_t kGzipExtraFlag = 0x04;
constexpr std::size_t kGzipExtraFlagsField = 8;
constexpr std::uint8_t kGzipSlowest = 2;
constexpr std::uint8_t kGzipFastest = 4;
constexpr std::size_t kGzipExtraLengthField = 10;
constexpr std::size_t kGzipHeaderSize = 10;
constexpr std::uint8_t kGzipNameFlag = 0x08;
constexpr std::uint8_t kGzipCommentFlag = 0x10;
/// The longest comment that 7z takes: 65,535 bytes, measured on runs of random bytes other than NUL and of one letter,
/// and none longer. A name it takes shorter, by what its bytes are (915 random ones, fewer of one letter), which the
/// search does not measure, so the comment's limit stands for both.
constexpr std::size_t kGzipLongestText = kGzipTextReachBefore - kGzipHeaderSize - 1;

// bzip2: "BZh", the block size as a digit from 1 to 9, then the magic of the first block. A stream that ends there,
// with the magic of its end, holds nothing, and a stream behind it counts by its own header.
constexpr std::uint8_t kBzip2Magic[] = {'B', 'Z', 'h'};
constexpr std::size_t kBzip2LevelField = 3;
constexpr std::size_t kBzip2BlockField = 4;
constexpr std::uint8_t kBzip2BlockMagic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};

// xz (its file format, 2.1.1): the magic, two bytes of stream flags of which only the check type's four bits may be
// set, and the CRC-32 of those flags, which 7z asks for and unar, at a file's start, does not.
constexpr std::uint8_t kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::size_t kXzFlagsField = 6;
constexpr std::size_t kXzFlagsSize = 2;
constexpr std::size_t kXzFlagsCrcField = 8;
constexpr std::uint8_t kXzCheckTypeBits = 0x0F;

// zstd (RFC 8878 3.1.1): the magic, then the frame header descriptor, whose bit 3 is reserved, a window descriptor
// unless the frame is a single segment, and a dictionary's id of the size that the descriptor's low bits give. 7z
// decodes no frame that names a dictionary, whose id is not zero.
constexpr std::uint8_t kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::size_t kZstdDescriptorField = 4;
constexpr std::uint8_t kZstdReservedBit = 0x08;
constexpr std::uint8_t kZstdSingleSegment = 0x20;
constexpr std::uint8_t kZstdDictionaryIdSize = 0x03;
constexpr std::size_t kZstdDictionaryIdSizes[] = {0, 1, 2, 4};

/// 7z takes a gzip stream anywhere in a file that it does not recognise; unar, at a file's start, whatever its reserved
/// flags and extra flags hold.
vyr::result_t DetectGzip(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kGzipExtraLengthField);
    if (!header)
        return vyr::sFalse;
    const std::uint8_t flags = (*header)[kGzipFlagsField];
    const std::uint8_t extraFlags = (*header)[kGzipExtraFlagsField];
    if (probe.position != 0 &&
        ((flags & kGzipReservedFlags) || (extraFlags != 0 && extraFlags != kGzipSlowest && extraFlags != kGzipFastest)))
        return vyr::sFalse;
    if (!(flags & kGzipExtraFlag))
        return vyr::sOK;
    const auto extra = Front(probe, kGzipExtraLengthField + sizeof(std::uint16_t));
    return Found(extra && vyr::RangeFits(probe.position + extra->size(),
                                         vyr::LoadLe<std::uint16_t>(*extra, kGzipExtraLengthField), probe.fileSize));
}

/// Whether 7z takes the gzip header at the start of `header` there: a method of deflate, no reserved flag and extra
/// flags of 0, 2 or 4.
bool IsGzipHeader(vyr::ByteRange header) noexcept
{
    const std::uint8_t extraFlags = header[kGzipExtraFlagsField];
    return header.first(sizeof kGzipMagic) == vyr::ByteRange(kGzipMagic) &&
           !(header[kGzipFlagsField] & kGzipReservedFlags) &&
           (extraFlags == 0 || extraFlags == kGzipSlowest || extraFlags == kGzipFastest);
}

vyr::result_t DetectBzip2(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kBzip2BlockField + sizeof kBzip2BlockMagic);
    if (!header)
        return vyr::sFalse;
    const std::uint8_t level = (*header)[kBzip2LevelField];
    const vyr::ByteRange block = header->subspan(kBzip2BlockField);
    return Found(level >= '1' && level <= '9' && block == vyr::ByteRange(kBzip2BlockMagic));
}

vyr::result_t DetectXz(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kXzFlagsCrcField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const vyr::ByteRange flags = header->subspan(kXzFlagsField, kXzFlagsSize);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, flags.data(), flags.size()));
    return Found(flags[0] == 0 && !(flags[1] & ~kXzCheckTypeBits) &&
                 (probe.position == 0 || vyr::LoadLe<std::uint32_t>(*header, kXzFlagsCrcField) == crc));
}

vyr::result_t DetectZstd(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kZstdDescriptorField + 1);
    if (!header)
        return vyr::sFalse;
    const std::uint8_t descriptor = (*header)[kZstdDescriptorField];
    if (descriptor & kZstdReservedBit)
        return vyr::sFalse;
    const std::size_t idAt = kZstdDescriptorField + 1 + ((descriptor & kZstdSingleSegment) ? 0 : 1);
    const std::size_t idSize = kZstdDictionaryIdSizes[descriptor & kZstdDictionaryIdSize];
    const auto fields = Front(probe, idAt + idSize);
    if (!fields)
        return vyr::sFalse;
    const vyr::ByteRange id = fields->subspan(idAt);
    return Found(std::all_of(id.begin(), id.end(), [](std::uint8_t byte) { return byte == 0; }));
}

// lzma, as lzma and `xz --format=lzma` write it: a properties byte (lc, lp and pb, below 9 * 5 * 5), the dictionary's
// size and the data's size, in 8 bytes, all ones where it is not known. It has no magic, so 7z and unar take it only at
// a file's start, and only the first of them where a room starts there.
constexpr std::size_t kLzmaDictionaryField = 1;
constexpr std::size_t kLzmaSizeField = 5;
constexpr std::size_t kLzmaHeaderSize = 13;
constexpr std::uint8_t kLzmaPropertiesEnd = 9 * 5 * 5;
/// 7z takes no stream of a size from 2^56 on (it measured so at 2^56 and took 2^20).
constexpr unsigned kLzmaSizeBits = 56;

/// A dictionary's size that 7z or unar takes: 2^n or 3 * 2^n, the sizes that lzma writes, or 0 (unar) or all ones (7z).
constexpr bool LzmaDictionaryTaken(std::uint32_t size) noexcept
{
    const auto powerOfTwo = [](std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    return size == 0 || size == UINT32_MAX || powerOfTwo(size) || (size % 3 == 0 && powerOfTwo(size / 3));
}

// 7z reads a stream from its header on through whatever follows, covered or not: a stream whose header, and data
// behind it, a covered run ends with goes on in the room, where the forger writes the rest of its data. So a stream
// counts as far in front of the room as the search holds covered bytes, whatever of it lies there, and as far into the
// file as 7z's search finds its magic.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::CompressedStream, kGzipMagic, DetectGzip, 0, SevenZipSearchReach, kReachBefore},
    {UncoveredArchive::CompressedStream, kBzip2Magic, DetectBzip2, 0, SevenZipSearchReach, kReachBefore},
    {UncoveredArchive::CompressedStream, kXzMagic, DetectXz, 0, SevenZipSearchReach, kReachBefore},
    {UncoveredArchive::CompressedStream, kZstdMagic, DetectZstd, 0, SevenZipSearchReach, kReachBefore},
};

} // namespace

std::optional<std::size_t> FindGzipTextAcross(vyr::ByteRange covered) noexcept
{
    if (covered.size() <= kReachBefore)
        return std::nullopt;
    // The text runs on from the header's end to a NUL in the room, or in the last covered byte: one further in front
    // ends it in covered bytes, whose next bytes, not the forger's, the stream then goes on with. The header's own
    // bytes may hold a NUL.
    const auto* const last = covered.end() - 1;
    const auto* const nul =
        std::find(std::make_reverse_iterator(last), std::make_reverse_iterator(covered.begin()), 0).base();
    const std::size_t textFrom = static_cast<std::size_t>(nul - covered.begin());
    const std::size_t lastStart = covered.size() - kReachBefore - 1;
    const std::size_t textEnd = covered.size() - (*last == 0 ? 1 : 0);
    std::size_t first = textFrom < kGzipHeaderSize ? 0 : textFrom - kGzipHeaderSize;
    if (textEnd > kGzipHeaderSize + kGzipLongestText)
        first = std::max(first, textEnd - kGzipHeaderSize - kGzipLongestText);
    for (std::size_t at = first; at <= lastStart; ++at)
    {
        const vyr::ByteRange header = covered.subspan(at, kGzipHeaderSize);
        const std::uint8_t flags = header[kGzipFlagsField];
        if (covered[at] == kGzipMagic[0] && IsGzipHeader(header) && !(flags & kGzipExtraFlag) &&
            (flags & (kGzipNameFlag | kGzipCommentFlag)))
            return at;
    }
    return std::nullopt;
}

vyr::result_t HasLzmaStreamAtStart(IStreamReader& file, std::uint64_t fileSize)
{
    const ArchiveProbe probe{file, fileSize, 0};
    return MatchRecord<kLzmaHeaderSize>(probe, 0, [](vyr::ByteRange header) {
        const std::uint64_t size = vyr::LoadLe<std::uint64_t>(header, kLzmaSizeField);
        return header[0] < kLzmaPropertiesEnd &&
               LzmaDictionaryTaken(vyr::LoadLe<std::uint32_t>(header, kLzmaDictionaryField)) && size != 0 &&
               (size == UINT64_MAX || size >> kLzmaSizeBits == 0);
    });
}

constinit const ArchiveKind kCompressedStreamKind = {
    "gzip, bzip2, xz, zstd, lzma",
    "7z, told no type, in a file that it does not recognise; unar at a file's start",
    "gzip, bzip2, xz and zstd starting in the first 8 MiB of such a file, the header within it, and up to 192 bytes "
    "in front of the room, over covered bytes, gzip up to 65,546 bytes where its comment or name runs on over them "
    "into the room (FindGzipTextAcross); lzma at the start of a room that starts a file (HasLzmaStreamAtStart)",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
