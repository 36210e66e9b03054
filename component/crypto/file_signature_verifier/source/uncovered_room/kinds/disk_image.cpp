// UDIF disk image: a trailer of version 4 and 512 bytes whose forks and property list lie in front of it.
#include "uncovered_room/kinds/kinds.h"

#include "stream_reading.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <string_view>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// UDIF disk image (the trailer of a DMG, big-endian): "koly", a version, the trailer's size, and further on the
// offsets and lengths of the data fork, of the resource fork and of the property list that describes the image's
// partitions, each from the start of the file.
constexpr std::uint8_t kDiskImageMagic[] = {'k', 'o', 'l', 'y'};
constexpr std::size_t kDiskImageVersionField = 4;
constexpr std::size_t kDiskImageTrailerSizeField = 8;
constexpr std::uint32_t kDiskImageVersion = 4;
constexpr std::uint32_t kDiskImageTrailerSize = 512;
constexpr std::size_t kDiskImageDataForkField = 0x18;
constexpr std::size_t kDiskImageResourceForkField = 0x28;
constexpr std::size_t kDiskImagePropertyListField = 0xD8;
constexpr std::size_t kDiskImageRangesEnd = kDiskImagePropertyListField + 2 * sizeof(std::uint64_t);
/// The fewest bytes of a property list that 7z takes: the base64 text of the 204-byte header of one partition's block
/// table ("mish"), which it wants whole, alone; the markup around it only adds.
constexpr std::uint64_t kDiskImageBlockTableHeaderSize = 204;
constexpr std::uint64_t kDiskImageShortestPropertyList = kDiskImageBlockTableHeaderSize / 3 * 4;
/// Where the property list has no bytes, 7z reads the block table from the resource fork instead: its header of 256
/// bytes, then the data that holds the table and the map that names it, so a fork of the header alone holds none.
constexpr std::uint64_t kDiskImageResourceForkHeaderSize = 0x100;
constexpr std::array<std::size_t, 3> kRanges = {kDiskImageDataForkField, kDiskImageResourceForkField,
                                                kDiskImagePropertyListField};

/// Plain `7z x`, and 7z with -tdmg, open a UDIF disk image by its trailer, even in a Mach-O image or a file that is
/// only a signature: a trailer that lies last in the file, or one that its search finds (kSevenZipSearchEnd) with any
/// bytes behind it. It takes a trailer of version 4 and of 512 bytes whose data fork, resource fork and property list
/// each end at the trailer or in front of it (offsets from the file's start, the sums not wrapping), the property list
/// of at least kDiskImageShortestPropertyList bytes, or of none and a resource fork longer than its header, from which
/// it then reads the block table; it reads no other field of it. It also wants the property list's text to parse whole
/// as XML, its root a `plist` whose resource fork's `blkx` array holds a block table that it takes (a leading NUL or
/// text behind the root makes it write nothing): a forger writes that text as he likes, so the search reads none of it.
bool TakesTrailer(vyr::ByteRange trailer, std::uint64_t trailerAt) noexcept
{
    if (vyr::LoadBe<std::uint32_t>(trailer, kDiskImageVersionField) != kDiskImageVersion ||
        vyr::LoadBe<std::uint32_t>(trailer, kDiskImageTrailerSizeField) != kDiskImageTrailerSize)
        return false;
    const auto inFront = [&](std::size_t field) {
        const auto offset = vyr::LoadBe<std::uint64_t>(trailer, field);
        const auto length = vyr::LoadBe<std::uint64_t>(trailer, field + sizeof(std::uint64_t));
        return offset <= trailerAt && length <= trailerAt - offset;
    };
    const auto propertyList = vyr::LoadBe<std::uint64_t>(trailer, kDiskImagePropertyListField + sizeof(std::uint64_t));
    const auto resourceFork = vyr::LoadBe<std::uint64_t>(trailer, kDiskImageResourceForkField + sizeof(std::uint64_t));
    return std::all_of(kRanges.begin(), kRanges.end(), inFront) &&
           (propertyList >= kDiskImageShortestPropertyList ||
            (propertyList == 0 && resourceFork > kDiskImageResourceForkHeaderSize));
}

vyr::result_t DetectDiskImage(const ArchiveProbe& probe)
{
    const std::uint64_t trailerAt = probe.position;
    return MatchRecord<kDiskImageRangesEnd>(
        probe, probe.position, [trailerAt](vyr::ByteRange trailer) { return TakesTrailer(trailer, trailerAt); });
}

// A block table ("mish"): the offset that its chunks' offsets count from at 24, behind the data fork's start, the
// count of chunks at 200, and the chunks behind it, each of 40 bytes: its type, and the offset and length of its bytes
// at 24 and 32.
constexpr std::uint8_t kBlockTableMagic[] = {'m', 'i', 's', 'h'};
constexpr std::size_t kBlockTableDataOffsetField = 24;
constexpr std::size_t kBlockTableChunksField = 200;
constexpr std::size_t kChunkSize = 40;
constexpr std::size_t kChunkOffsetField = 24;
constexpr std::size_t kChunkLengthField = 32;
/// The chunks that hold no bytes of the image: zeros, space passed over, a comment and the table's end.
constexpr std::uint32_t kChunksOfNoBytes[] = {0x00000000, 0x00000002, 0x7FFFFFFE, 0xFFFFFFFF};
// A block table stands in the property list as the base64 text of a `data` element.
constexpr std::string_view kDataOpen = "<data>";
constexpr std::string_view kDataClose = "</data>";
/// The longest property list that the carry reads: one longer counts, as no image's tables need so many.
constexpr std::uint64_t kLongestReadPropertyList = std::uint64_t{16} << 20;

/// The value of each character in base64's alphabet, and kNotBase64 for every other.
constexpr std::uint8_t kNotBase64 = UINT8_MAX;
constexpr std::array<std::uint8_t, UINT8_MAX + 1> kBase64Values = [] {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::uint8_t, UINT8_MAX + 1> values{};
    values.fill(kNotBase64);
    for (std::size_t index = 0; index < kAlphabet.size(); ++index)
        values[static_cast<std::uint8_t>(kAlphabet[index])] = static_cast<std::uint8_t>(index);
    return values;
}();

/// The bytes that base64 text stands for, the characters outside its alphabet passed over, as a property list's
/// `data` element is written in lines; a last group of one character stands for nothing.
vyr::Bytes DecodedData(std::string_view text)
{
    constexpr unsigned kBitsPerSymbol = 6;
    constexpr std::size_t kSymbolsPerGroup = 4;
    vyr::Bytes bytes;
    std::uint32_t group = 0;
    std::size_t symbols = 0;
    for (const char character : text)
    {
        const std::uint8_t value = kBase64Values[static_cast<std::uint8_t>(character)];
        if (value == kNotBase64)
            continue;
        group = group << kBitsPerSymbol | value;
        if (++symbols % kSymbolsPerGroup == 0)
        {
            bytes.push_back(static_cast<std::uint8_t>(group >> 2 * CHAR_BIT));
            bytes.push_back(static_cast<std::uint8_t>(group >> CHAR_BIT));
            bytes.push_back(static_cast<std::uint8_t>(group));
        }
    }
    // The bits of a last group of two or three characters, each whole byte of them.
    const unsigned bits = kBitsPerSymbol * static_cast<unsigned>(symbols % kSymbolsPerGroup);
    for (unsigned left = bits; left >= CHAR_BIT; left -= CHAR_BIT)
        bytes.push_back(static_cast<std::uint8_t>(group >> (left - CHAR_BIT)));
    return bytes;
}

/// Whether a block table's chunk that holds bytes reads them at or past the room, offsets from the image's start
/// (where its offsets count from), the data fork at `dataFork`; a table cut short counts.
bool TableReachesRoom(vyr::ByteRange table, std::uint64_t dataFork, std::uint64_t roomFromStart)
{
    if (table.size() < kDiskImageBlockTableHeaderSize)
        return true;
    const std::uint64_t chunks = vyr::LoadBe<std::uint32_t>(table, kBlockTableChunksField);
    const auto from = vyr::CheckedAdd(dataFork, vyr::LoadBe<std::uint64_t>(table, kBlockTableDataOffsetField));
    if (!from || chunks > (table.size() - kDiskImageBlockTableHeaderSize) / kChunkSize)
        return true;
    for (std::uint64_t index = 0; index < chunks; ++index)
    {
        const auto chunk =
            table.subspan(static_cast<std::size_t>(kDiskImageBlockTableHeaderSize + index * kChunkSize), kChunkSize);
        if (std::ranges::find(kChunksOfNoBytes, vyr::LoadBe<std::uint32_t>(chunk, 0)) != std::end(kChunksOfNoBytes))
            continue;
        const auto at = vyr::CheckedAdd(*from, vyr::LoadBe<std::uint64_t>(chunk, kChunkOffsetField));
        const auto end = at ? vyr::CheckedAdd(*at, vyr::LoadBe<std::uint64_t>(chunk, kChunkLengthField)) : at;
        if (!end || *end > roomFromStart)
            return true;
    }
    return false;
}

/// A trailer that lies whole in covered bytes in front of a room, which 7z takes (TakesTrailer): 7z reads the block
/// tables of the property list's `blkx` array and each chunk's bytes where the table places them, at the data
/// fork's offset, the table's own and the chunk's, wherever that lies, behind the trailer too, and writes the
/// partition out (measured on images whose chunk lies behind the trailer, and whose table's offset moves the chunks:
/// 7z writes the bytes there). Its offsets count from the file's start where the forks end at the trailer, else
/// from where they so end. So the image reaches the room where a chunk that holds bytes runs on into it. The property
/// list lies in front of the trailer: read from the file, it must lie in the same covered bytes, and the block tables
/// are found as the base64 text of any `data` element in it (7z takes only those of the array of a property list that
/// parses whole, which a forger who signed it wrote so or not: the carry counts more). A block table read from the
/// resource fork, where the property list has no bytes, counts, as the carry does not read it.
bool CarryDiskImage(const CarriedHeader& carried)
{
    if (carried.toRoom < kDiskImageRangesEnd || carried.held.size() < kDiskImageRangesEnd ||
        !TakesTrailer(carried.held, carried.position))
        return false;
    const vyr::ByteRange trailer = carried.held.first(kDiskImageRangesEnd);
    std::uint64_t top = 0;
    for (const std::size_t field : kRanges)
        top = std::max(top, vyr::LoadBe<std::uint64_t>(trailer, field) +
                                vyr::LoadBe<std::uint64_t>(trailer, field + sizeof(std::uint64_t)));
    const std::uint64_t start = carried.position - top;
    const std::uint64_t listAt = start + vyr::LoadBe<std::uint64_t>(trailer, kDiskImagePropertyListField);
    const std::uint64_t listLength =
        vyr::LoadBe<std::uint64_t>(trailer, kDiskImagePropertyListField + sizeof(std::uint64_t));
    if (listLength == 0 || listLength > kLongestReadPropertyList || listAt < carried.coveredFrom || !carried.file)
        return true;
    if (!Spend(carried, listLength))
        return false;
    vyr::Bytes list;
    list.resize(static_cast<std::size_t>(listLength));
    if (vyr::FAILED(ReadExact(*carried.file, listAt, list)))
        return true;
    const std::string_view text(reinterpret_cast<const char*>(list.data()), list.size());
    const std::uint64_t dataFork = vyr::LoadBe<std::uint64_t>(trailer, kDiskImageDataForkField);
    for (std::size_t open = text.find(kDataOpen); open != std::string_view::npos; open = text.find(kDataOpen, open + 1))
    {
        const std::size_t from = open + kDataOpen.size();
        const std::size_t close = text.find(kDataClose, from);
        const vyr::Bytes table = DecodedData(text.substr(from, close == std::string_view::npos ? close : close - from));
        if (vyr::ByteRange(table).first(std::min(table.size(), sizeof kBlockTableMagic)) ==
                vyr::ByteRange(kBlockTableMagic) &&
            TableReachesRoom(table, dataFork, top + carried.toRoom))
            return true;
    }
    return false;
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The trailer
// starts with its magic, and the data that it places in front of it may lie in covered bytes.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::DiskImage, kDiskImageMagic, DetectDiskImage, 0, SevenZipSearchReach,
     HeaderBefore(kDiskImageRangesEnd), 0, kDiskImageTrailerSize, CarryDiskImage, UINT64_MAX, nullptr,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kDiskImageKind = {
    "UDIF disk image",
    "7z, 7z -tdmg",
    "a trailer that ends the file, or starts in its first 8 MiB with any bytes behind it; version, trailer size, and "
    "the data fork, resource fork and property list (of at least 272 bytes, or of none with a resource fork longer "
    "than "
    "its 256-byte header) each in front of the trailer; in covered bytes in front of a room in the first 8 MiB, where "
    "a chunk of a block "
    "table in the property list reaches into the room, or the block table lies in the resource fork "
    "(CarryDiskImage)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
