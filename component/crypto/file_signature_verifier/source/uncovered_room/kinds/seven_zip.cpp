// 7z: a signature header as 7z, bsdtar and unar take it.
#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/kinds/raw_lzma.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>
#include <lzma.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// 7z: the signature header holds the signature, the version, and the start header with its CRC-32 before it: the
// next header's offset (from the end of the signature header), size and CRC-32. The next header starts with its
// property id, a plain header's or an encoded one's, and the id of what comes first in it: in a plain header the
// archive's properties, the streams' or the files' information, in an encoded one the information of the packed
// streams that hold the header.
constexpr std::uint8_t kSevenZipMagic[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSevenZipHeaderSize = 32;
constexpr std::size_t kSevenZipVersionMajorField = 6;
constexpr std::size_t kSevenZipStartHeaderCrcField = 8;
constexpr std::size_t kSevenZipStartHeaderField = 12;
constexpr std::size_t kSevenZipNextHeaderOffsetField = 12;
constexpr std::size_t kSevenZipNextHeaderSizeField = 20;
constexpr std::size_t kSevenZipNextHeaderCrcField = 28;
constexpr std::uint8_t kSevenZipVersionMajor = 0;
constexpr std::uint8_t kSevenZipHeaderId = 0x01;
constexpr std::uint8_t kSevenZipEncodedHeaderId = 0x17;
constexpr std::uint8_t kSevenZipArchivePropertiesId = 0x02;
constexpr std::uint8_t kSevenZipFilesInfoId = 0x05;
constexpr std::uint8_t kSevenZipPackInfoId = 0x06;
constexpr std::uint8_t kSevenZipAdditionalStreamsId = 0x03;
constexpr std::uint8_t kSevenZipMainStreamsId = 0x04;
constexpr std::uint8_t kSevenZipSizeId = 0x09;
constexpr std::uint8_t kSevenZipEndId = 0x00;
constexpr std::uint8_t kSevenZipCrcId = 0x0A;
constexpr std::uint8_t kSevenZipFolderId = 0x0B;
/// A folder's list that follows in the header, not in another stream.
constexpr std::uint8_t kSevenZipNotExternal = 0x00;
constexpr std::uint8_t kSevenZipUnpackInfoId = 0x07;
constexpr std::uint8_t kSevenZipUnpackSizeId = 0x0C;
/// A coder's flags: the size of its id in the low bits, and whether properties follow it; any other bit (a coder of
/// several streams, alternative methods) the carry does not decode.
constexpr std::uint8_t kSevenZipCoderIdSizeMask = 0x0F;
constexpr std::uint8_t kSevenZipCoderHasProperties = 0x20;
constexpr std::uint8_t kSevenZipLzmaId[] = {0x03, 0x01, 0x01};
constexpr std::uint8_t kSevenZipLzma2Id[] = {0x21};
constexpr std::size_t kSevenZipLzmaPropertiesSize = 5;
constexpr std::size_t kSevenZipLzma2PropertiesSize = 1;
/// The largest encoded header that the carry decodes: 7z's header for some ten thousand files; one larger counts.
constexpr std::uint64_t kSevenZipLongestDecodedHeader = std::uint64_t{1} << 20;
constexpr std::size_t kSevenZipNextHeaderStart = 2;
/// The start header's CRC and the start header itself, which 7z recovers when they are all zeros.
constexpr std::size_t kSevenZipRecoverableSize = kSevenZipHeaderSize - kSevenZipStartHeaderCrcField;
/// unar lists a 7z archive in a file that starts as an executable ("7-Zip SFX") at every 512th byte from 512 up to 512
/// KiB, whatever its CRCs say.
constexpr std::uint64_t kSevenZipSfxAlignment = 512;
constexpr std::uint64_t kSevenZipSfxEnd = 0x80000;

struct SevenZipHeader
{
    bool knownVersion = false;
    bool startHeaderHolds = false;
    bool zeroed = false;
    std::uint64_t nextHeaderOffset = 0;
    std::uint64_t nextHeaderSize = 0;
    std::uint32_t nextHeaderCrc = 0;
};

SevenZipHeader ReadSevenZipHeader(vyr::ByteRange header)
{
    const vyr::ByteRange startHeader = header.subspan(kSevenZipStartHeaderField);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, startHeader.data(), startHeader.size()));
    const vyr::ByteRange recoverable = header.subspan(kSevenZipStartHeaderCrcField, kSevenZipRecoverableSize);
    return {header[kSevenZipVersionMajorField] == kSevenZipVersionMajor,
            vyr::LoadLe<std::uint32_t>(header, kSevenZipStartHeaderCrcField) == crc,
            std::all_of(recoverable.begin(), recoverable.end(), [](std::uint8_t byte) { return byte == 0; }),
            vyr::LoadLe<std::uint64_t>(header, kSevenZipNextHeaderOffsetField),
            vyr::LoadLe<std::uint64_t>(header, kSevenZipNextHeaderSizeField),
            vyr::LoadLe<std::uint32_t>(header, kSevenZipNextHeaderCrcField)};
}

/// Measured on mutations of every field, at every offset class, in plain files and in files that start as
/// executables:
/// - 7z with -t7z, or told no type in a file that it does not recognise, finds the signature header anywhere, of
///   version 0 (any minor), whose start header's CRC holds and whose next header lies in the file, starts as a header
///   does and has its CRC (bsdtar, in a self-extracting executable, takes a subset of these). When the start header
///   and its CRC are all zeros, 7z recovers the archive, looking for its header from the end of the file, so such a
///   signature header counts too, wherever it lies.
/// - bsdtar (from a file or a pipe, of any version) and unar (of version 0) take one at the start of a file whatever
///   the CRCs, and unar one at every 512th byte of the first 512 KiB of a file that starts as an executable; each
///   needs only the next header where the offset says. A next header further than a check reads counts unread.
/// - Each reader reads the next header's first two ids: one that starts otherwise (an empty header, which ends at
///   once, among them) it refuses or finds nothing in, whatever the CRCs say.
vyr::result_t DetectSevenZip(const ArchiveProbe& probe)
{
    SevenZipHeader header;
    const vyr::result_t read = MatchRecord<kSevenZipHeaderSize>(probe, probe.position, [&header](vyr::ByteRange bytes) {
        header = ReadSevenZipHeader(bytes);
        return true;
    });
    if (read != vyr::sOK)
        return read;
    if (header.knownVersion && header.zeroed)
        return vyr::sOK;
    const bool atStart = probe.position == 0;
    const bool unarSfx = probe.executable && header.knownVersion && probe.position >= kSevenZipSfxAlignment &&
                         probe.position < kSevenZipSfxEnd && probe.position % kSevenZipSfxAlignment == 0;
    const bool byCrc = header.knownVersion && header.startHeaderHolds;
    if (!atStart && !unarSfx && !byCrc)
        return vyr::sFalse;
    const auto nextHeader = vyr::CheckedAdd(probe.position + kSevenZipHeaderSize, header.nextHeaderOffset);
    if (!nextHeader || !vyr::RangeFits(*nextHeader, kSevenZipNextHeaderStart, probe.fileSize))
        return vyr::sFalse;
    // Further than a check reads, the next header counts unread, as a checksum does (kCheckReach).
    if (*nextHeader - probe.position >= kCheckReach)
        return vyr::sOK;
    const vyr::result_t starts = MatchRecord<kSevenZipNextHeaderStart>(probe, *nextHeader, [](vyr::ByteRange ids) {
        return (ids[0] == kSevenZipHeaderId && ids[1] >= kSevenZipArchivePropertiesId &&
                ids[1] <= kSevenZipFilesInfoId) ||
               (ids[0] == kSevenZipEncodedHeaderId && ids[1] == kSevenZipPackInfoId);
    });
    if (starts != vyr::sOK || atStart || unarSfx)
        return starts;
    return HasCrc32(probe, probe.position, *nextHeader, header.nextHeaderSize, UINT32_MAX, header.nextHeaderCrc);
}

/// A 7z number (7zFormat.txt: REAL_UINT64 aside, NUMBER): the first byte's leading ones say how many bytes follow,
/// little-endian, and its other bits are the number's highest. None where it runs past `bytes`.
std::optional<std::uint64_t> ReadSevenZipNumber(vyr::ByteRange bytes, std::size_t& at)
{
    if (at >= bytes.size())
        return std::nullopt;
    const std::uint8_t first = bytes[at++];
    std::uint64_t value = 0;
    for (unsigned count = 0; count < CHAR_BIT; ++count)
    {
        const auto mask = static_cast<std::uint8_t>(0x80 >> count);
        if (!(first & mask))
            return value | (std::uint64_t{first & (mask - 1u)} << (CHAR_BIT * count));
        if (at >= bytes.size())
            return std::nullopt;
        value |= std::uint64_t{bytes[at++]} << (CHAR_BIT * count);
    }
    return value;
}

/// Where the packed streams that a header's pack information names end, from the end of the signature header: the
/// pack position and the sizes, the streams lying one behind another. Zero where it names none; none where the header
/// runs past `bytes` or states more than the numbers hold.
std::optional<std::uint64_t> PackedStreamsEnd(vyr::ByteRange bytes, std::size_t at)
{
    if (at >= bytes.size() || bytes[at] != kSevenZipPackInfoId)
        return 0;
    ++at;
    const std::optional<std::uint64_t> position = ReadSevenZipNumber(bytes, at);
    const std::optional<std::uint64_t> count = ReadSevenZipNumber(bytes, at);
    if (!position || !count || at >= bytes.size())
        return std::nullopt;
    std::optional<std::uint64_t> end = position;
    if (bytes[at] != kSevenZipSizeId)
        return end;
    ++at;
    for (std::uint64_t stream = 0; stream < *count && end; ++stream)
    {
        const std::optional<std::uint64_t> size = ReadSevenZipNumber(bytes, at);
        end = size ? vyr::CheckedAdd(*end, *size) : std::nullopt;
    }
    return end;
}

/// Whether the files' packed streams that a plain header names reach the room, as `reaches` judges their end. Archive
/// properties or streams of other headers in front of the main streams, which 7z does not write, count unread.
template <typename Reaches>
bool PlainHeaderReaches(vyr::ByteRange header, const Reaches& reaches)
{
    if (header.size() > 1 && (header[1] == kSevenZipArchivePropertiesId || header[1] == kSevenZipAdditionalStreamsId))
        return true;
    if (header.size() < 2 || header[1] != kSevenZipMainStreamsId)
        return false;
    return reaches(PackedStreamsEnd(header, 2));
}

/// The one LZMA or LZMA2 coder of an encoded header, as 7z writes it: the packed stream that holds the header, from
/// the end of the signature header, the coder and its properties, and the header's size.
struct SevenZipCodedHeader
{
    std::uint64_t packPosition = 0;
    std::uint64_t packSize = 0;
    bool lzma2 = false;
    vyr::ByteRange properties;
    std::uint64_t unpackSize = 0;
};

/// Whether `bytes` from `at` hold `id`, stepping over it.
bool TakeSevenZipId(vyr::ByteRange bytes, std::size_t& at, std::uint8_t id)
{
    if (at >= bytes.size() || bytes[at] != id)
        return false;
    ++at;
    return true;
}

/// An encoded header's streams' information, read past its id: one packed stream and one folder of one LZMA or LZMA2
/// coder, its stated CRC passed over (unar reads a header whose CRC is wrong). None for anything else, which the carry
/// does not decode.
std::optional<SevenZipCodedHeader> ReadSevenZipCodedHeader(vyr::ByteRange next)
{
    SevenZipCodedHeader coded;
    std::size_t at = 1;
    const auto number = [&next, &at](std::uint64_t& value) {
        const std::optional<std::uint64_t> read = ReadSevenZipNumber(next, at);
        value = read.value_or(0);
        return read.has_value();
    };
    std::uint64_t count = 0;
    if (!TakeSevenZipId(next, at, kSevenZipPackInfoId) || !number(coded.packPosition) || !number(count) || count != 1 ||
        !TakeSevenZipId(next, at, kSevenZipSizeId) || !number(coded.packSize))
        return std::nullopt;
    if (TakeSevenZipId(next, at, kSevenZipCrcId))
        return std::nullopt;
    std::uint64_t coders = 0;
    if (!TakeSevenZipId(next, at, kSevenZipEndId) || !TakeSevenZipId(next, at, kSevenZipUnpackInfoId) ||
        !TakeSevenZipId(next, at, kSevenZipFolderId) || !number(count) || count != 1 ||
        !TakeSevenZipId(next, at, kSevenZipNotExternal) || !number(coders) || coders != 1 || at >= next.size())
        return std::nullopt;
    const std::uint8_t flags = next[at++];
    const std::size_t idSize = flags & kSevenZipCoderIdSizeMask;
    if (flags != (idSize | kSevenZipCoderHasProperties) || !vyr::RangeFits(at, idSize, next.size()))
        return std::nullopt;
    const vyr::ByteRange id = next.subspan(at, idSize);
    at += idSize;
    coded.lzma2 = std::equal(id.begin(), id.end(), std::begin(kSevenZipLzma2Id), std::end(kSevenZipLzma2Id));
    if (!coded.lzma2 && !std::equal(id.begin(), id.end(), std::begin(kSevenZipLzmaId), std::end(kSevenZipLzmaId)))
        return std::nullopt;
    std::uint64_t propertiesSize = 0;
    if (!number(propertiesSize) ||
        propertiesSize != (coded.lzma2 ? kSevenZipLzma2PropertiesSize : kSevenZipLzmaPropertiesSize) ||
        !vyr::RangeFits(at, propertiesSize, next.size()))
        return std::nullopt;
    coded.properties = next.subspan(at, static_cast<std::size_t>(propertiesSize));
    at += static_cast<std::size_t>(propertiesSize);
    if (!TakeSevenZipId(next, at, kSevenZipUnpackSizeId) || !number(coded.unpackSize))
        return std::nullopt;
    return coded;
}

/// The header that an encoded header's packed stream holds, decoded as its coder says within the size that it
/// states. None where the coder's properties or the stream are not what liblzma decodes, or it holds less.
std::optional<std::vector<std::uint8_t>> DecodeSevenZipHeader(const SevenZipCodedHeader& coded, vyr::ByteRange packed)
{
    // A header of this size reads no further back than its own start.
    lzma_stream stream = LZMA_STREAM_INIT;
    if (StartRawLzma(stream, coded.lzma2 ? LZMA_FILTER_LZMA2 : LZMA_FILTER_LZMA1, coded.properties, coded.unpackSize) !=
        LzmaStart::Started)
        return std::nullopt;
    std::vector<std::uint8_t> header(static_cast<std::size_t>(coded.unpackSize));
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    stream.next_out = header.data();
    stream.avail_out = header.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && stream.avail_out > 0)
    {
        const std::size_t before = stream.avail_in + stream.avail_out;
        result = lzma_code(&stream, LZMA_FINISH);
        if (stream.avail_in + stream.avail_out == before)
            break;
    }
    const std::size_t written = header.size() - stream.avail_out;
    lzma_end(&stream);
    if (written != header.size() || (result != LZMA_OK && result != LZMA_STREAM_END))
        return std::nullopt;
    return header;
}

/// A signature header that lies whole in covered bytes in front of a room: 7z, -t7z or told no type, reads the next
/// header where the start header says, however far behind, so where it reaches into the room the forger writes it
/// there (and the packed streams that it names). A start header that is all zeros 7z recovers by looking for the next
/// header from the end of the file, so it reaches the room too; one that 7z and the others take only by its CRCs
/// (DetectSevenZip) counts so too, and one that holds no next header (of no size) holds nothing. Behind a next header
/// that lies in covered bytes, each reader reads the packed streams that it names: 7z those of an encoded header, and
/// refuses an archive whose files' packed streams run on past the next header's start, which unar, where it takes the
/// archive whatever the CRCs say, does not: it writes the files out of those streams wherever they lie. So the packed
/// streams of an encoded header count where they reach the room, and a plain header's where unar reads them; where
/// unar takes an encoded header, the carry decodes it (unar reads it whatever its CRC says) and judges the plain header
/// that it holds so, and counts one that it does not decode.
bool CarrySevenZip(const CarriedHeader& carried)
{
    // A signature header whose start header reaches into the room is the search's to judge, by its signature.
    if (carried.toRoom < kSevenZipHeaderSize || carried.held.size() < kSevenZipHeaderSize)
        return false;
    const SevenZipHeader header = ReadSevenZipHeader(carried.held.first(kSevenZipHeaderSize));
    if (!header.knownVersion)
        return false;
    if (header.zeroed)
        return true;
    const bool unarTakes =
        carried.position == 0 || (carried.executable && carried.position >= kSevenZipSfxAlignment &&
                                  carried.position < kSevenZipSfxEnd && carried.position % kSevenZipSfxAlignment == 0);
    if (!unarTakes && !header.startHeaderHolds)
        return false;
    if (header.nextHeaderSize == 0)
        return false;
    const auto start = vyr::CheckedAdd(kSevenZipHeaderSize, header.nextHeaderOffset);
    const auto end = start ? vyr::CheckedAdd(*start, header.nextHeaderSize) : std::nullopt;
    if (!end || *end > carried.toRoom)
        return true;
    // The next header lies in covered bytes, held by the pass or read on through the file. One larger than such a
    // read takes counts.
    const std::optional<vyr::ByteRange> nextBytes = CoveredAt(carried, *start, header.nextHeaderSize);
    if (!nextBytes)
        return unarTakes;
    // Kept, as the packed stream that it names may be read over the bytes that it lies in.
    const vyr::Bytes next(nextBytes->begin(), nextBytes->end());
    Spend(carried, next.size());
    const auto reaches = [&carried](std::optional<std::uint64_t> packed) {
        return !packed || *packed > carried.toRoom - kSevenZipHeaderSize;
    };
    if (next[0] == kSevenZipEncodedHeaderId)
    {
        if (reaches(PackedStreamsEnd(next, 1)))
            return true;
        if (!unarTakes)
            return false;
        const std::optional<SevenZipCodedHeader> coded = ReadSevenZipCodedHeader(next);
        if (!coded || coded->unpackSize < kSevenZipNextHeaderStart || coded->unpackSize > kSevenZipLongestDecodedHeader)
            return true;
        // The packed stream lies in front of the room (PackedStreamsEnd), held or read on through the file.
        const auto packedAt = vyr::CheckedAdd(kSevenZipHeaderSize, coded->packPosition);
        const std::optional<vyr::ByteRange> packed =
            packedAt ? CoveredAt(carried, *packedAt, coded->packSize) : std::nullopt;
        if (!packed || !Spend(carried, coded->unpackSize))
            return true;
        const std::optional<std::vector<std::uint8_t>> decoded = DecodeSevenZipHeader(*coded, *packed);
        return !decoded || decoded->front() != kSevenZipHeaderId || PlainHeaderReaches(*decoded, reaches);
    }
    if (!unarTakes || next[0] != kSevenZipHeaderId)
        return false;
    return PlainHeaderReaches(next, reaches);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::SevenZip, kSevenZipMagic, DetectSevenZip, 0, nullptr, HeaderBefore(kSevenZipHeaderSize), 0, 0,
     CarrySevenZip, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kSevenZipKind = {
    "7z",
    "7z -t7z, 7z; bsdtar from a file and from a pipe; unar",
    "anywhere by its CRCs; at the start of any file, and at every 512th byte of the first 512 KiB of an executable, "
    "whatever they say; the signature header within the file and the next header's first two bytes where it says; "
    "in covered bytes in front of a room in the first 8 MiB of any file, where the next header, an encoded header's "
    "packed streams or, where unar takes it, the files' packed streams, those of an encoded header as it decodes, "
    "reach into the room (CarrySevenZip)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
