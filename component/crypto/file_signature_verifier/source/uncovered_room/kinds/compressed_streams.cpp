// gzip, bzip2, xz, zstd and lzma streams, as 7z takes them in a file that it does not recognise and unar at a file's
// start.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/kinds/bzip2_walk.h"
#include "uncovered_room/kinds/deflate_walk.h"

#include "uncovered_room/probe_reading.h"
#include "uncovered_room/room_windows.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>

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
constexpr std::uint8_t kGzipHeaderCrcFlag = 0x02;
constexpr std::uint8_t kGzipNameFlag = 0x08;
constexpr std::uint8_t kGzipCommentFlag = 0x10;
/// The longest comment that 7z takes: 65,535 bytes, measured on runs of random bytes other than NUL and of one letter,
/// and none longer. A name it takes shorter, by what its bytes are (915 random ones, fewer of one letter), which the
/// search does not measure, so the comment's limit stands for both.
constexpr std::size_t kGzipLongestText = 65535;
/// An extra field's subfield: its two id bytes and its length, then its data. 7z reads the subfields as a chain that
/// fills the extra field exactly, and refuses a stream whose chain does not.
constexpr std::size_t kGzipSubfieldHeaderSize = 4;
constexpr std::size_t kGzipSubfieldLengthField = 2;
/// The stream's CRC-32 and size behind its deflate data.
constexpr std::uint64_t kGzipTrailerSize = 8;

// bzip2: "BZh", the block size as a digit from 1 to 9, then the magic of the first block. A stream that ends there,
// with the magic of its end, holds nothing, and a stream behind it counts by its own header.
constexpr std::uint8_t kBzip2Magic[] = {'B', 'Z', 'h'};
constexpr std::size_t kBzip2LevelField = 3;
constexpr std::size_t kBzip2BlockField = 4;
constexpr std::uint8_t kBzip2BlockMagic[] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};
/// The end's magic as a stream that holds nothing has it, right behind its header, and the stream's CRC behind it.
constexpr std::uint8_t kBzip2EmptyEnd[] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};
constexpr std::uint64_t kBzip2StreamCrcSize = 4;
/// Behind the first block's magic: its CRC, a bit that says whether it is randomised, and the 24 bits of the place of
/// the original text among the block's rotations, in the four bytes from kBzip2PointerField, below its lowest 7 bits.
constexpr std::size_t kBzip2PointerField = kBzip2BlockField + sizeof kBzip2BlockMagic + sizeof(std::uint32_t);
constexpr std::size_t kBzip2FirstBlockSize = kBzip2PointerField + sizeof(std::uint32_t);
constexpr unsigned kBzip2PointerShift = 7;
constexpr std::uint32_t kBzip2PointerMask = 0xFFFFFF;
/// A block holds at most this many bytes for each step of the level's digit; and a little more is let through.
constexpr std::uint32_t kBzip2BlockStep = 100000;
constexpr std::uint32_t kBzip2BlockSlack = 10;

/// Whether a reader may write something of the first block of a stream whose first bytes are `header`
/// (kBzip2FirstBlockSize of them): 7z, plain and -tbzip2, bzip2 -dc and unar write nothing of a block whose pointer
/// lies at or behind its length, and refuse a block longer than the level allows, so a pointer past that leaves
/// nothing, whatever follows (measured on bzip2's streams, the pointer set at each bound, randomised or not). A name
/// that holds "BZh91AY&SY", followed by more of its text or by its encoding, seldom gives a pointer below that.
bool Bzip2PointerWithinBlock(vyr::ByteRange header) noexcept
{
    const std::uint32_t level = header[kBzip2LevelField] - '0';
    const std::uint32_t pointer =
        (vyr::LoadBe<std::uint32_t>(header, kBzip2PointerField) >> kBzip2PointerShift) & kBzip2PointerMask;
    return pointer <= level * kBzip2BlockStep + kBzip2BlockSlack;
}

/// What setting up a deflate stream's walk costs, in bytes looked at, as a candidate's check costs the search: so that
/// covered bytes dense with headers that start streams cost about what reading them does before the budget runs out.
constexpr std::uint64_t kInflaterCost = 64;

// xz (its file format, 2.1.1): the magic, two bytes of stream flags of which only the check type's four bits may be
// set, and the CRC-32 of those flags, which 7z asks for and unar, at a file's start, does not.
constexpr std::uint8_t kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr std::size_t kXzFlagsField = 6;
constexpr std::size_t kXzFlagsSize = 2;
constexpr std::size_t kXzFlagsCrcField = 8;
constexpr std::uint8_t kXzCheckTypeBits = 0x0F;
constexpr std::size_t kXzStreamHeaderSize = 12;
// Behind the stream header, a block header whose first byte gives its size in 4 bytes, less one, and which ends with
// its CRC-32 (a first byte of zero starts the index of a stream without blocks); behind it the block's LZMA2 data, of
// chunks each led by a control byte: 1 or 2 a chunk stored as it is, with its size less one in two bytes, big-endian.
constexpr std::uint64_t kXzBlockHeaderUnit = 4;
// 0 ends the data; a control byte from 0x80 on starts a compressed chunk, its unpacked size less one in its low bits
// and two bytes, its packed size less one in the next two, big-endian, then a properties byte where the control byte
// is from 0xC0 on. A block's data, its padding to 4 bytes and its check follow one another up to the index, which
// starts with a zero byte.
constexpr std::uint8_t kXzIndexIndicator = 0x00;
constexpr std::uint8_t kLzma2End = 0x00;
constexpr std::uint8_t kLzma2StoredReset = 0x01;
constexpr std::uint8_t kLzma2Stored = 0x02;
constexpr std::uint64_t kLzma2StoredHeaderSize = 3;
constexpr std::uint8_t kLzma2Compressed = 0x80;
constexpr std::uint8_t kLzma2CompressedNewProperties = 0xC0;
constexpr std::uint64_t kLzma2CompressedHeaderSize = 5;
/// The index's integers take at most nine bytes each. The stream footer: the CRC-32 of the index's size and the
/// stream's flags, which follow it, then the magic "YZ".
constexpr unsigned kXzLongestInteger = 9;
constexpr std::uint64_t kXzStreamFooterSize = 12;
constexpr std::size_t kXzFooterCheckedSize = 6;
constexpr std::uint8_t kXzFooterMagic[] = {'Y', 'Z'};
/// How many bytes of stream padding the walk reads at a time.
constexpr std::size_t kXzPaddingStretch = 4096;

// zstd (RFC 8878 3.1.1): the magic, then the frame header descriptor, whose bit 3 is reserved, a window descriptor
// unless the frame is a single segment, and a dictionary's id of the size that the descriptor's low bits give. 7z
// decodes no frame that names a dictionary, whose id is not zero.
constexpr std::uint8_t kZstdMagic[] = {0x28, 0xB5, 0x2F, 0xFD};
constexpr std::size_t kZstdDescriptorField = 4;
constexpr std::uint8_t kZstdReservedBit = 0x08;
constexpr std::uint8_t kZstdSingleSegment = 0x20;
constexpr std::uint8_t kZstdDictionaryIdSize = 0x03;
constexpr std::size_t kZstdDictionaryIdSizes[] = {0, 1, 2, 4};
// Then the content's size, of the size that the descriptor's two high bits give (a single segment's of 1 byte where
// they are zero), and the blocks, each behind a header of 3 bytes, little-endian: the last block's bit, the type in two
// bits (0 raw, copied whatever it holds; 1 one byte repeated; 2 compressed) and the size in the rest. A checksum of 4
// bytes ends the frame where the descriptor's bit 2 says.
constexpr unsigned kZstdContentSizeShift = 6;
constexpr std::size_t kZstdContentSizeSizes[] = {0, 2, 4, 8};
constexpr std::uint8_t kZstdChecksumFlag = 0x04;
constexpr std::uint64_t kZstdBlockHeaderSize = 3;
constexpr std::uint32_t kZstdLastBlockBit = 0x01;
constexpr unsigned kZstdBlockTypeShift = 1;
constexpr std::uint32_t kZstdBlockTypeMask = 0x03;
constexpr std::uint32_t kZstdRepeatedBlock = 1;
constexpr std::uint32_t kZstdCompressedBlock = 2;
constexpr std::uint32_t kZstdReservedBlock = 3;
constexpr unsigned kZstdBlockSizeShift = 3;
constexpr std::uint64_t kZstdChecksumSize = 4;
/// The largest block that a frame holds (128 KiB).
constexpr std::uint64_t kZstdLongestBlock = 128 << 10;
// A compressed block starts with its literals: a header whose two low bits give their type (raw and one byte repeated
// below 2) and the next two how its sizes are held (for raw and repeated literals a size of 5, 12 or 20 bits behind
// them, for coded ones a regenerated and a compressed size of 10, 14 or 18 bits each), then as many bytes as the
// section holds. The sequences follow: their number in 1 to 3 bytes, a byte of their codes' modes, the codes' tables,
// and the bitstream up to the block's end, which 7z and zstd -dc read backwards from its last byte and refuse the
// block unless its sequences read it to its first (measured on bitstreams grown by 2 to 100 bytes).
constexpr std::uint8_t kZstdLiteralsTypeMask = 0x03;
constexpr std::uint8_t kZstdCodedLiterals = 2;
constexpr std::uint8_t kZstdLiteralsFormatMask = 0x03;
constexpr unsigned kZstdLiteralsFormatShift = 2;
constexpr std::uint8_t kZstdRawLiterals = 0;
constexpr std::uint8_t kZstdLongSequenceCount = 0x80;
constexpr std::uint8_t kZstdLongestSequenceCount = 0xFF;
constexpr std::uint64_t kZstdLongestCountBase = 0x7F00;
/// The three codes' tables take at most 256 bytes: a table of 53 symbols at most, each count in at most 10 bits.
constexpr std::uint64_t kZstdLongestTables = 256;
/// The bits that a sequence reads at most, rounded up to 128: three states of at most 9 bits and extra bits of at most
/// 16, 16 and 31; the first states as many again; and the bytes that the readers leave unread at the bitstream's start,
/// rounded up to 16 (a byte grown by one they take).
constexpr std::uint64_t kZstdMostSequenceBits = 128;
constexpr std::uint64_t kZstdBitstreamSlack = 16;
/// A skippable frame's magic: 0x184D2A50, its low four bits any.
constexpr std::uint32_t kZstdSkippableMagic = 0x184D2A50;
constexpr std::uint32_t kZstdSkippableNumbers = 0x0F;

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
    const auto header = Front(probe, kBzip2FirstBlockSize);
    if (!header)
        return vyr::sFalse;
    const std::uint8_t level = (*header)[kBzip2LevelField];
    const vyr::ByteRange block = header->subspan(kBzip2BlockField, sizeof kBzip2BlockMagic);
    return Found(level >= '1' && level <= '9' && block == vyr::ByteRange(kBzip2BlockMagic) &&
                 Bzip2PointerWithinBlock(*header));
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

/// Whether the covered bytes from `at` on, a NUL-ended text that 7z reads (a gzip name or comment, of at most
/// kGzipLongestText bytes), run on into the room with no NUL among them; else where the text ends, behind its NUL, or
/// nothing where 7z refuses it as too long.
std::optional<std::uint64_t> GzipTextEnd(const CarriedHeader& header, std::uint64_t at, bool& carried)
{
    const std::uint64_t longest = at + kGzipLongestText + 1;
    for (std::uint64_t from = at; from < longest;)
    {
        const vyr::ByteRange bytes = CoveredFrom(header, from, longest - from);
        // The NUL that ends a text of the longest that 7z takes, or a shorter one, lies past the covered bytes.
        carried = bytes.empty();
        if (carried)
            return std::nullopt;
        const auto* const nul = static_cast<const std::uint8_t*>(std::memchr(bytes.data(), 0, bytes.size()));
        const std::uint64_t passed = nul ? static_cast<std::uint64_t>(nul - bytes.data()) : bytes.size();
        Spend(header, passed);
        if (nul)
            return from + passed + 1;
        from += passed;
    }
    return std::nullopt;
}

/// The gzip member `start` bytes from a carried header's start as 7z and gzip -dc read it: its fixed part, the extra
/// field's chain of subfields, the name, the comment and the header's CRC, each where the flags say, then the deflate
/// stream and the trailer (DeflateMember).
MemberWalk GzipMember(const CarriedHeader& header, std::uint64_t start)
{
    const std::optional<vyr::ByteRange> fixed = CoveredAt(header, start, kGzipHeaderSize);
    if (!fixed)
        return {true};
    if (start == 0 && header.position != 0 && !IsGzipHeader(*fixed))
        return {};
    const std::uint8_t flags = (*fixed)[kGzipFlagsField];
    std::uint64_t at = start + kGzipHeaderSize;
    if (flags & kGzipExtraFlag)
    {
        const std::optional<vyr::ByteRange> length = CoveredAt(header, at, sizeof(std::uint16_t));
        if (!length)
            return {true};
        const std::uint64_t end = at + sizeof(std::uint16_t) + vyr::LoadLe<std::uint16_t>(*length);
        for (at += sizeof(std::uint16_t); at < end;)
        {
            if (end - at < kGzipSubfieldHeaderSize)
                return {};
            const std::optional<vyr::ByteRange> subfield = CoveredAt(header, at, kGzipSubfieldHeaderSize);
            if (!subfield)
                return {true};
            const std::uint64_t next =
                at + kGzipSubfieldHeaderSize + vyr::LoadLe<std::uint16_t>(*subfield, kGzipSubfieldLengthField);
            if (next > end)
                return {};
            at = next;
            // The forger writes the rest of the chain in the room, where it can fill what is left of the field.
            if (at > header.toRoom)
                return {end - at == 0 || end - at >= kGzipSubfieldHeaderSize};
        }
    }
    for (const std::uint8_t text : {kGzipNameFlag, kGzipCommentFlag})
    {
        if (!(flags & text))
            continue;
        bool carried = false;
        const std::optional<std::uint64_t> end = GzipTextEnd(header, at, carried);
        if (!end)
            return {carried};
        at = *end;
    }
    if (flags & kGzipHeaderCrcFlag)
        at += sizeof(std::uint16_t);
    return DeflateMember(header, at, kGzipTrailerSize);
}

/// Behind a gzip member that ends `at` bytes from a carried header's start, 7z and gzip -dc read a next member whose
/// method is deflate and whose flags set no reserved bit, whatever its extra flags hold, unlike 7z's search for a first
/// one; at other bytes, zeros too, they stop and write nothing more (measured on members behind gzip's own).
MemberWalk NextGzipMember(const CarriedHeader& header, std::uint64_t at)
{
    std::array<std::uint8_t, kGzipFlagsField + 1> buffer;
    return NextMemberAt(header, at, buffer, [](vyr::ByteRange bytes) {
        return bytes.first(sizeof kGzipMagic) == vyr::ByteRange(kGzipMagic) &&
               !(bytes[kGzipFlagsField] & kGzipReservedFlags);
    });
}

/// The gzip stream as 7z and gzip -dc read it: each member (GzipMember), and each next one that they read behind it
/// (NextGzipMember).
bool CarryGzip(const CarriedHeader& header)
{
    return WalkMembers(
        header, [&header](std::uint64_t at) { return GzipMember(header, at); },
        [&header](std::uint64_t at) { return NextGzipMember(header, at); });
}

/// The bytes of an xz block's check, by the check type of the stream's flags.
constexpr std::uint64_t XzCheckSize(std::uint8_t checkType) noexcept
{
    return checkType == 0 ? 0 : std::uint64_t{4} << ((checkType - 1) / 3);
}

/// The xz stream as 7z reads it: the stream header, then each block, its header (whose CRC 7z asks for) and its LZMA2
/// chunks, each by its size, stored or compressed, up to the chunk that ends the data, the block's padding and check;
/// then the next block, or the index, behind which 7z writes nothing more of the stream.
/// The bzip2 stream `start` bytes from a carried header's start as 7z and bzip2 -dc read it: its blocks, bit-aligned
/// and of no stated size, decoded on from covered bytes into the room until the end's magic, which the stream's CRC
/// and padding to a whole byte follow (WalkBzip2); where those lie in covered bytes, the stream ends in front of the
/// room, which they write nothing of. A stream that holds nothing has the end's magic right behind its header; one of a
/// first block whose pointer lies past the block they stop at. The blocks are read on through the file however far
/// the room lies, and their bytes count against the budget.
MemberWalk Bzip2Stream(const CarriedHeader& header, std::uint64_t start)
{
    const std::optional<vyr::ByteRange> empty = CoveredAt(header, start + kBzip2BlockField, sizeof kBzip2EmptyEnd);
    if (empty && std::ranges::equal(*empty, kBzip2EmptyEnd))
        return {false, start + kBzip2BlockField + sizeof kBzip2EmptyEnd + kBzip2StreamCrcSize};
    // Of a block whose pointer lies further than its level allows they write nothing, and read no further.
    const std::optional<vyr::ByteRange> first = CoveredAt(header, start, kBzip2FirstBlockSize);
    if (!first)
        return {true};
    if (!Bzip2PointerWithinBlock(*first))
        return {};
    // A stream that another walk decoded over the same bytes ends where that walk found (DecodedBzip2Streams).
    const std::uint64_t from = header.position + start;
    if (header.bzip2Streams)
        if (const std::optional<std::uint64_t> end = header.bzip2Streams->EndOf(from))
            return {false, *end - header.position};
    const std::uint32_t level = (*first)[kBzip2LevelField] - '0';
    const MemberWalk walk = WalkBzip2(header, start + kBzip2BlockField, level * kBzip2BlockStep);
    if (header.bzip2Streams && !walk.carries && walk.end)
        header.bzip2Streams->Record(from, header.position + *walk.end);
    return walk;
}

/// Behind a bzip2 stream that ends `at` bytes from a carried header's start, 7z -tbzip2 and bzip2 -dc read a next
/// stream right there whose level is a digit from 1 to 9 and whose first block's magic, or the end's, follows, and
/// read on behind one that holds nothing. At other bytes, zeros too, they stop (measured on streams behind bzip2's
/// own); Bzip2Stream asks for the first block's pointer.
MemberWalk NextBzip2Stream(const CarriedHeader& header, std::uint64_t at)
{
    std::array<std::uint8_t, kBzip2BlockField + sizeof kBzip2BlockMagic> buffer;
    return NextMemberAt(header, at, buffer, [](vyr::ByteRange bytes) {
        const vyr::ByteRange block = bytes.subspan(kBzip2BlockField);
        return bytes.first(sizeof kBzip2Magic) == vyr::ByteRange(kBzip2Magic) && bytes[kBzip2LevelField] >= '1' &&
               bytes[kBzip2LevelField] <= '9' &&
               (block == vyr::ByteRange(kBzip2BlockMagic) || block == vyr::ByteRange(kBzip2EmptyEnd));
    });
}

/// A bzip2 stream's header and first block's magic, then its blocks (Bzip2Stream), and each next stream that 7z and
/// bzip2 -dc read behind it (NextBzip2Stream).
bool CarryBzip2(const CarriedHeader& header)
{
    const vyr::ByteRange held = header.held.first(std::min<std::size_t>(header.held.size(), header.toRoom));
    const std::size_t fixed = std::min<std::size_t>(held.size(), kBzip2BlockField + sizeof kBzip2BlockMagic);
    if (fixed > kBzip2LevelField && (held[kBzip2LevelField] < '1' || held[kBzip2LevelField] > '9'))
        return false;
    if (fixed > kBzip2BlockField &&
        !std::equal(held.begin() + kBzip2BlockField, held.begin() + fixed, std::begin(kBzip2BlockMagic)))
        return false;
    // A header whose first block's pointer reaches into the room the search judges by its signature, from the bytes
    // that the room holds: a program's name that ends with the magic, and the algorithm's identifier behind it, which
    // the signature's verification pins down, give no pointer within a block.
    if (header.toRoom < kBzip2FirstBlockSize || !Bzip2PointerWithinBlock(held))
        return false;
    return WalkMembers(
        header, [&header](std::uint64_t at) { return Bzip2Stream(header, at); },
        [&header](std::uint64_t at) { return NextBzip2Stream(header, at); });
}

/// Whether the stream header of an xz stream, its first bytes, is one that 7z takes: its flags set only the check type,
/// and their CRC holds, which unar, reading a stream at a file's start, does not ask for.
bool IsXzStreamHeader(vyr::ByteRange bytes, bool atFileStart) noexcept
{
    const vyr::ByteRange flags = bytes.subspan(kXzFlagsField, kXzFlagsSize);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, flags.data(), flags.size()));
    return flags[0] == 0 && !(flags[1] & ~kXzCheckTypeBits) &&
           (atFileStart || vyr::LoadLe<std::uint32_t>(bytes, kXzFlagsCrcField) == crc);
}

/// An xz multibyte integer at `at` from a carried header's start, 7 bits to a byte, the low ones first, of at most
/// nine bytes, each byte added to `crc`; `carried` where it runs on into the room, none where it is longer.
std::optional<std::uint64_t> XzInteger(const CarriedHeader& header, std::uint64_t& at, std::uint32_t& crc,
                                       bool& carried)
{
    std::uint64_t value = 0;
    for (unsigned index = 0; index < kXzLongestInteger; ++index)
    {
        const std::optional<vyr::ByteRange> byte = CoveredAt(header, at++, 1);
        carried = !byte;
        if (carried || !Spend(header, 1))
            return std::nullopt;
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, byte->data(), 1));
        value |= std::uint64_t{(*byte)[0] & 0x7Fu} << (7 * index);
        if (!((*byte)[0] & 0x80))
            return value;
    }
    return std::nullopt;
}

/// The index of an xz stream, `at` bytes from a carried header's start, and the stream footer behind it, as 7z and
/// xz -dc read them: the number of records and each record's two sizes, the index's padding to 4 bytes and its CRC,
/// then the footer's CRC, the index's size that it states, the stream's flags again and its magic. Where any of these
/// is not what they ask for they stop, and read no stream behind it (measured so on each field).
MemberWalk XzIndexEnd(const CarriedHeader& header, std::uint64_t at, vyr::ByteRange streamFlags)
{
    const std::uint64_t start = at;
    std::uint32_t crc = static_cast<std::uint32_t>(libdeflate_crc32(0, &kXzIndexIndicator, 1));
    bool carried = false;
    const std::optional<std::uint64_t> records = XzInteger(header, ++at, crc, carried);
    if (!records)
        return {carried};
    // Each record's unpadded and uncompressed sizes.
    for (std::uint64_t record = 0; record < *records; ++record)
        for (unsigned size = 0; size < 2; ++size)
            if (!XzInteger(header, at, crc, carried))
                return {carried};
    for (; (at - start) % kXzBlockHeaderUnit != 0; ++at)
    {
        const std::optional<vyr::ByteRange> padding = CoveredAt(header, at, 1);
        if (!padding)
            return {true};
        if ((*padding)[0] != 0)
            return {};
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, padding->data(), 1));
    }
    const std::optional<vyr::ByteRange> indexCrc = CoveredAt(header, at, sizeof(std::uint32_t));
    if (!indexCrc)
        return {true};
    if (vyr::LoadLe<std::uint32_t>(*indexCrc) != crc)
        return {};
    at += sizeof(std::uint32_t);
    const std::optional<vyr::ByteRange> footer = CoveredAt(header, at, kXzStreamFooterSize);
    if (!footer || !Spend(header, kXzStreamFooterSize))
        return {!footer};
    const vyr::ByteRange checked = footer->subspan(sizeof(std::uint32_t), kXzFooterCheckedSize);
    const std::uint64_t indexSize = (vyr::LoadLe<std::uint32_t>(checked) + std::uint64_t{1}) * kXzBlockHeaderUnit;
    if (vyr::LoadLe<std::uint32_t>(*footer) !=
            static_cast<std::uint32_t>(libdeflate_crc32(0, checked.data(), checked.size())) ||
        indexSize != at - start || !std::ranges::equal(checked.subspan(sizeof(std::uint32_t)), streamFlags) ||
        !std::ranges::equal(footer->last(sizeof kXzFooterMagic), kXzFooterMagic))
        return {};
    return {false, at + kXzStreamFooterSize};
}

/// The xz stream `start` bytes from a carried header's start as 7z reads it: the stream header, then each block, its
/// header (whose CRC 7z asks for) and its LZMA2 chunks, each by its size, stored or compressed, up to the chunk that
/// ends the data, the block's padding and check; then the next block, or the index and the footer (XzIndexEnd).
MemberWalk XzStream(const CarriedHeader& header, std::uint64_t start)
{
    const std::optional<vyr::ByteRange> streamHeader = CoveredAt(header, start, kXzStreamHeaderSize + 1);
    if (!streamHeader)
        return {true};
    if (!IsXzStreamHeader(*streamHeader, header.position + start == 0))
        return {};
    std::array<std::uint8_t, kXzFlagsSize> flags;
    std::ranges::copy(streamHeader->subspan(kXzFlagsField, kXzFlagsSize), flags.begin());
    const std::uint64_t checkSize = XzCheckSize(flags[1]);
    for (std::uint64_t at = start + kXzStreamHeaderSize;;)
    {
        const std::optional<vyr::ByteRange> indicator = CoveredAt(header, at, 1);
        if (!indicator)
            return {true};
        if ((*indicator)[0] == kXzIndexIndicator)
            return XzIndexEnd(header, at, flags);
        const std::uint64_t blockStart = at;
        const std::uint64_t blockHeaderSize = ((*indicator)[0] + std::uint64_t{1}) * kXzBlockHeaderUnit;
        const std::optional<vyr::ByteRange> block = CoveredAt(header, at, blockHeaderSize);
        if (!block)
            return {true};
        const vyr::ByteRange blockHeader =
            block->first(static_cast<std::size_t>(blockHeaderSize) - sizeof(std::uint32_t));
        if (!Spend(header, blockHeaderSize))
            return {};
        if (vyr::LoadLe<std::uint32_t>(*block, blockHeader.size()) !=
            static_cast<std::uint32_t>(libdeflate_crc32(0, blockHeader.data(), blockHeader.size())))
            return {};
        for (at += blockHeaderSize;;)
        {
            const std::optional<vyr::ByteRange> first = CoveredAt(header, at, 1);
            if (!first)
                return {true};
            const std::uint8_t control = (*first)[0];
            if (control == kLzma2End)
                break;
            if (control != kLzma2StoredReset && control != kLzma2Stored && control < kLzma2Compressed)
                return {};
            const std::uint64_t chunkHeaderSize = control < kLzma2Compressed ? kLzma2StoredHeaderSize
                                                  : control >= kLzma2CompressedNewProperties
                                                      ? kLzma2CompressedHeaderSize + 1
                                                      : kLzma2CompressedHeaderSize;
            const std::optional<vyr::ByteRange> chunk = CoveredAt(header, at, chunkHeaderSize);
            if (!chunk)
                return {true};
            if (!Spend(header, chunkHeaderSize))
                return {};
            // A stored chunk's size, or a compressed one's packed size, less one, big-endian, in front of the header's
            // end: the bytes that 7z reads of it.
            const std::size_t sizeField = control < kLzma2Compressed ? 1 : 3;
            at += chunkHeaderSize + vyr::LoadBe<std::uint16_t>(*chunk, sizeField) + 1;
        }
        // The chunk that ends the data, the block's padding to a multiple of 4 bytes, and the check.
        at += 1;
        at += (kXzBlockHeaderUnit - (at - blockStart) % kXzBlockHeaderUnit) % kXzBlockHeaderUnit + checkSize;
    }
}

/// Behind an xz stream that ends `at` bytes from a carried header's start, 7z and xz -dc pass over stream padding,
/// zeros in groups of four, and read a next stream whose header they take as a first one's, its flags' CRC too; at
/// padding of another length, or other bytes, they stop (measured on streams behind xz's own, padded by 0 to 4,096).
/// The padding is read as the file holds it, in the room too.
MemberWalk NextXzStream(const CarriedHeader& header, std::uint64_t at)
{
    std::array<std::uint8_t, kXzPaddingStretch> stretch;
    for (std::uint64_t from = at;;)
    {
        const std::optional<vyr::ByteRange> bytes = FileBytesFrom(header, from, stretch);
        if (!bytes)
            return {true};
        const auto* const nonzero = std::ranges::find_if(*bytes, [](std::uint8_t byte) { return byte != 0; });
        const auto zeros = static_cast<std::uint64_t>(nonzero - bytes->begin());
        if (!Spend(header, zeros))
            return {};
        from += zeros;
        if (bytes->empty() || nonzero != bytes->end())
        {
            if ((from - at) % kXzBlockHeaderUnit != 0)
                return {};
            std::array<std::uint8_t, kXzStreamHeaderSize> buffer;
            return NextMemberAt(header, from, buffer, [](vyr::ByteRange streamHeader) {
                return streamHeader.first(sizeof kXzMagic) == vyr::ByteRange(kXzMagic) &&
                       IsXzStreamHeader(streamHeader, false);
            });
        }
    }
}

/// The xz streams as 7z and xz -dc read them: each stream (XzStream), and each next one that they read behind it, past
/// stream padding (NextXzStream).
bool CarryXz(const CarriedHeader& header)
{
    return WalkMembers(
        header, [&header](std::uint64_t at) { return XzStream(header, at); },
        [&header](std::uint64_t at) { return NextXzStream(header, at); });
}

/// The number of a compressed block's sequences and the bytes that it takes, `bytes` those that the block holds from
/// its literals' end (at most 3). None where they are zero: a block of literals alone.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ZstdSequenceCount(vyr::ByteRange bytes)
{
    const std::uint8_t first = bytes[0];
    if (first == 0)
        return std::nullopt;
    if (first < kZstdLongSequenceCount)
        return std::pair<std::uint64_t, std::uint64_t>{first, 1};
    if (first < kZstdLongestSequenceCount)
        return std::pair<std::uint64_t, std::uint64_t>{
            ((first - std::uint64_t{kZstdLongSequenceCount}) << 8) + bytes[1], 2};
    return std::pair<std::uint64_t, std::uint64_t>{bytes[1] + (std::uint64_t{bytes[2]} << 8) + kZstdLongestCountBase,
                                                   3};
}

/// Whether 7z and zstd -dc refuse the compressed block of `size` bytes `start` bytes from a carried header's start
/// whatever the room holds: its literals' header and its sequences' number lie in covered bytes, and its bitstream is
/// longer than those sequences read, however its tables and bits are chosen.
bool ZstdBlockRefused(const CarriedHeader& header, std::uint64_t start, std::uint64_t size)
{
    constexpr std::uint64_t kLongestLiteralsHeader = 5;
    constexpr std::uint64_t kLongestSequenceCount = 3;
    const std::optional<vyr::ByteRange> front = CoveredAt(header, start, std::min(size, kLongestLiteralsHeader));
    if (!front || front->size() < kLongestLiteralsHeader)
        return false;
    const std::uint8_t type = (*front)[0] & kZstdLiteralsTypeMask;
    const unsigned format = ((*front)[0] >> kZstdLiteralsFormatShift) & kZstdLiteralsFormatMask;
    std::uint64_t literals = 0;
    if (type < kZstdCodedLiterals)
    {
        const std::uint64_t field = (format & 1) == 0 ? 1 : format == 1 ? 2 : 3;
        const std::uint64_t value = vyr::LoadLe<std::uint32_t>(*front) & ((std::uint64_t{1} << (CHAR_BIT * field)) - 1);
        const std::uint64_t regenerated = (format & 1) == 0 ? value >> 3 : value >> 4;
        literals = field + (type == kZstdRawLiterals ? regenerated : 1);
    }
    else
    {
        const std::uint64_t field = format <= 1 ? 3 : format + 2;
        const unsigned bits = format <= 1 ? 10 : format == 2 ? 14 : 18;
        const std::uint64_t value = (*front)[0] | (std::uint64_t{vyr::LoadLe<std::uint32_t>(*front, 1)} << CHAR_BIT);
        literals = field + ((value >> (4 + bits)) & ((std::uint64_t{1} << bits) - 1));
    }
    if (literals + kLongestSequenceCount > size)
        return false;
    const std::optional<vyr::ByteRange> count = CoveredAt(header, start + literals, kLongestSequenceCount);
    if (!count)
        return false;
    const auto sequences = ZstdSequenceCount(*count);
    if (!sequences)
        return false;
    // A block that ends before its sequences' modes the readers refuse, as one whose bitstream is too long.
    if (literals + sequences->second + 1 > size)
        return true;
    const std::uint64_t tablesAndBits = size - literals - sequences->second - 1;
    return tablesAndBits > kZstdLongestTables + kZstdBitstreamSlack &&
           (tablesAndBits - kZstdLongestTables - kZstdBitstreamSlack) * CHAR_BIT >
               (sequences->first + 1) * kZstdMostSequenceBits;
}

/// The zstd frame `start` bytes from a carried header's start as 7z reads it: the frame header, then each block by its
/// header, raw, of one byte repeated or compressed, up to the last one and the frame's checksum. A raw block or one
/// byte repeated larger than the window, a block of the reserved type, and a compressed one whose bitstream its
/// sequences cannot read whole (ZstdBlockRefused), 7z refuses, and writes nothing more; zstd -dc too.
MemberWalk ZstdFrame(const CarriedHeader& header, std::uint64_t start)
{
    const std::optional<vyr::ByteRange> front = CoveredAt(header, start, kZstdDescriptorField + 2);
    if (!front)
        return {true};
    const std::uint8_t descriptor = (*front)[kZstdDescriptorField];
    if (descriptor & kZstdReservedBit)
        return {};
    const bool singleSegment = descriptor & kZstdSingleSegment;
    std::uint64_t at = start + kZstdDescriptorField + 1;
    std::uint64_t longestBlock = kZstdLongestBlock;
    if (!singleSegment)
    {
        // The window descriptor: an exponent over 2^10 and eighths of it. No block is larger than the window.
        const std::uint8_t window = (*front)[kZstdDescriptorField + 1];
        const std::uint64_t base = std::uint64_t{1} << (10 + (window >> 3));
        longestBlock = std::min(longestBlock, base + (base >> 3) * (window & 0x07));
        ++at;
    }
    const std::size_t idSize = kZstdDictionaryIdSizes[descriptor & kZstdDictionaryIdSize];
    const std::optional<vyr::ByteRange> id = CoveredAt(header, at, idSize);
    if (!id)
        return {true};
    if (!std::all_of(id->begin(), id->end(), [](std::uint8_t byte) { return byte == 0; }))
        return {};
    const unsigned contentSize = descriptor >> kZstdContentSizeShift;
    at += idSize + (contentSize == 0 && singleSegment ? 1 : kZstdContentSizeSizes[contentSize]);
    for (;;)
    {
        const std::optional<vyr::ByteRange> fields = CoveredAt(header, at, kZstdBlockHeaderSize);
        if (!fields)
            return {true};
        if (!Spend(header, kZstdBlockHeaderSize))
            return {};
        const vyr::ByteRange bytes = *fields;
        const std::uint32_t block = bytes[0] | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16);
        const std::uint32_t type = (block >> kZstdBlockTypeShift) & kZstdBlockTypeMask;
        const std::uint64_t size = block >> kZstdBlockSizeShift;
        if (type == kZstdReservedBlock || (type != kZstdCompressedBlock && size > longestBlock) ||
            (type == kZstdCompressedBlock && ZstdBlockRefused(header, at + kZstdBlockHeaderSize, size)))
            return {};
        at += kZstdBlockHeaderSize + (type == kZstdRepeatedBlock ? 1 : size);
        if (block & kZstdLastBlockBit)
        {
            const std::uint64_t end = at + ((descriptor & kZstdChecksumFlag) ? kZstdChecksumSize : 0);
            return end > header.toRoom ? MemberWalk{true} : MemberWalk{false, end};
        }
    }
}

/// Behind a zstd frame that ends `at` bytes from a carried header's start, 7z and zstd -dc read a next frame, and pass
/// over skippable frames (a magic from 0x184D2A50 to 0x184D2A5F, a size of 4 bytes and as many bytes); at other bytes
/// they stop (measured on frames behind zstd's own). A skippable frame's size that runs on past the covered bytes
/// leads them to a frame that the room holds, as the file holds it there.
MemberWalk NextZstdFrame(const CarriedHeader& header, std::uint64_t at)
{
    for (;;)
    {
        std::array<std::uint8_t, sizeof kZstdMagic> magic;
        bool skippable = false;
        const MemberWalk found = NextMemberAt(header, at, magic, [&skippable](vyr::ByteRange bytes) {
            skippable = (vyr::LoadLe<std::uint32_t>(bytes) & ~kZstdSkippableNumbers) == kZstdSkippableMagic;
            return skippable || bytes == vyr::ByteRange(kZstdMagic);
        });
        if (found.carries || !found.end || !skippable)
            return found;
        const std::optional<vyr::ByteRange> size = CoveredAt(header, at + sizeof kZstdMagic, sizeof(std::uint32_t));
        if (!size)
            return {true};
        at += sizeof kZstdMagic + sizeof(std::uint32_t) + vyr::LoadLe<std::uint32_t>(*size);
    }
}

/// The zstd frames as 7z and zstd -dc read them: each frame (ZstdFrame), and each next one that they read behind it,
/// past skippable frames (NextZstdFrame).
bool CarryZstd(const CarriedHeader& header)
{
    return WalkMembers(
        header, [&header](std::uint64_t at) { return ZstdFrame(header, at); },
        [&header](std::uint64_t at) { return NextZstdFrame(header, at); });
}

/// How far in front of the room the search takes the magic of a stream whose carry walks it as 7z and the format's
/// own decompressor read it (gzip -dc, xz -dc, zstd -dc), header, data and trailer, and on to each next member, stream
/// or frame that they read behind it: only where the magic reaches into the room. One that lies whole in covered bytes
/// counts by its carry alone, however close in front of the room it starts: a stream that ends in covered bytes in
/// front of the room, zeros or other bytes behind it there, opens nothing that the forger writes, as those readers
/// stop behind it or read on only to a next one that the carry finds.
template <std::size_t Size>
consteval std::uint64_t WalkedStreamBefore(const std::uint8_t (&/*magic*/)[Size])
{
    return HeaderBefore(Size);
}

// 7z reads a stream from its header on through whatever follows, covered or not: a stream whose header, and data
// behind it, a covered run ends with goes on in the room, where the forger writes the rest of its data. So a stream
// counts as far in front of the room as the search holds covered bytes, whatever of it lies there, and as far into the
// file as 7z's search finds its magic; and gzip, xz and zstd however far in front, where 7z's reading of the stream
// from its header, walked over the covered bytes and on to the members behind it, does not end there before the room
// (their carries), and only so where their magic lies whole in covered bytes (WalkedStreamBefore). bzip2 wherever the
// magic of its stream's end, or of a next stream's behind it, lies nowhere between its header and the room.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::CompressedStream, kGzipMagic, DetectGzip, 0, SevenZipSearchReach, WalkedStreamBefore(kGzipMagic),
     0, 0, CarryGzip, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::CompressedStream, kBzip2Magic, DetectBzip2, 0, SevenZipSearchReach, kStreamReachBefore, 0, 0,
     CarryBzip2, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::CompressedStream, kXzMagic, DetectXz, 0, SevenZipSearchReach, WalkedStreamBefore(kXzMagic), 0, 0,
     CarryXz, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::CompressedStream, kZstdMagic, DetectZstd, 0, SevenZipSearchReach, WalkedStreamBefore(kZstdMagic),
     0, 0, CarryZstd, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

std::optional<vyr::ByteRange> FileBytesFrom(const CarriedHeader& header, std::uint64_t at,
                                            std::span<std::uint8_t> buffer)
{
    if (at < header.toRoom)
    {
        const vyr::ByteRange covered = CoveredFrom(header, at, buffer.size());
        return covered.empty() ? std::nullopt : std::optional<vyr::ByteRange>(covered);
    }
    const std::optional<std::uint64_t> from = vyr::CheckedAdd(header.position, at);
    if (!from || *from >= header.fileSize)
        return vyr::ByteRange();
    if (!header.file)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), header.fileSize - *from));
    if (vyr::FAILED(ReadExact(*header.file, *from, buffer.first(size))))
        return std::nullopt;
    return vyr::ByteRange(buffer.data(), size);
}

namespace {

/// What a deflate stream's walk means for its reader: where it ends, its `trailer` behind it, in covered bytes, or
/// that it carries.
MemberWalk JudgedDeflate(const CarriedHeader& header, const DeflateWalk& walk, std::uint64_t trailer)
{
    switch (walk.how)
    {
    case DeflateEnd::Ends:
        return walk.end + trailer > header.toRoom ? MemberWalk{true} : MemberWalk{false, walk.end + trailer};
    case DeflateEnd::Stops:
    case DeflateEnd::Spent:
        return {};
    case DeflateEnd::RunsOn:
        break;
    }
    return {true};
}

} // namespace

MemberWalk DeflateMember(const CarriedHeader& header, std::uint64_t at, std::uint64_t trailer)
{
    if (at >= header.toRoom)
        return {true};
    if (!Spend(header, kInflaterCost))
        return {};
    return JudgedDeflate(header, WalkDeflate(header, at), trailer);
}

bool DeflateCarries(const CarriedHeader& header, std::uint64_t at, std::uint64_t trailer)
{
    return DeflateMember(header, at, trailer).carries;
}

bool UnarDeflateCarries(const CarriedHeader& header, std::uint64_t at)
{
    if (at >= header.toRoom)
        return true;
    if (!Spend(header, kInflaterCost))
        return false;
    const DeflateWalk walk = WalkDeflate(header, at);
    if (JudgedDeflate(header, walk, 0).carries)
        return true;
    return walk.how != DeflateEnd::Spent && walk.stored &&
           JudgedDeflate(header, WalkDeflateLengthsAlone(header, *walk.stored), 0).carries;
}

MemberWalk Bzip2Member(const CarriedHeader& header, std::uint64_t at)
{
    const std::optional<vyr::ByteRange> start = CoveredAt(header, at, kBzip2BlockField + sizeof kBzip2BlockMagic);
    if (!start)
        return {true};
    const vyr::ByteRange block = start->subspan(kBzip2BlockField);
    if (start->first(sizeof kBzip2Magic) != vyr::ByteRange(kBzip2Magic) || (*start)[kBzip2LevelField] < '1' ||
        (*start)[kBzip2LevelField] > '9' ||
        (block != vyr::ByteRange(kBzip2BlockMagic) && block != vyr::ByteRange(kBzip2EmptyEnd)))
        return {true};
    return Bzip2Stream(header, at);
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
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file; 7z -tgzip, -tbzip2, "
    "-txz and -tzstd in any file; unar at a file's start",
    "gzip, bzip2, xz and zstd starting in the first 8 MiB of any file, the header within it; gzip, xz and zstd whose "
    "magic reaches into the room, and bzip2 up to 192 bytes in front of the room, over covered bytes; in covered bytes "
    "in front of a room in the first 8 MiB of any file, gzip, "
    "xz and zstd however far in front where 7z's reading of the stream, walked over covered bytes and on to each next "
    "member, stream or frame that it reads behind one, does not end before the room (CarryGzip, CarryXz, CarryZstd), "
    "and bzip2 where its blocks, or those of a next stream that 7z reads behind one's end, decoded by their tables, do "
    "not end in front of the room (CarryBzip2); lzma at the start of a room that starts a file (HasLzmaStreamAtStart)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
