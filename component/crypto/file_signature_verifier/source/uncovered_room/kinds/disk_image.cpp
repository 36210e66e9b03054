// UDIF disk image: a trailer whose forks and property list lie in front of it, of version 4 and 512 bytes for 7z, of
// any near the file's end for qemu-img.
#include "uncovered_room/kinds/kinds.h"

#include "stream_reading.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

/// qemu-img, told `-f dmg`, reads the last 1024 bytes of the file's length rounded up to whole sectors and takes a
/// trailer that starts from 1023 to 512 bytes in front of that length, whatever the file's length and however far in
/// it lies; what of the trailer lies past the file's end reads as zeros. Measured on trailers with each count of bytes
/// behind them and cut by the file's end, starting at each offset of a sector.
constexpr std::uint64_t kQemuSectorSize = 512;
constexpr std::uint64_t kQemuTrailerSearch = 1023;

bool QemuLooksAt(std::uint64_t trailerAt, std::uint64_t fileSize) noexcept
{
    const std::uint64_t sectors = fileSize / kQemuSectorSize + (fileSize % kQemuSectorSize != 0 ? 1 : 0);
    const std::uint64_t end = sectors * kQemuSectorSize;
    return trailerAt + kDiskImageTrailerSize <= end && end - trailerAt <= kQemuTrailerSearch;
}

/// Whether qemu-img reads the trailer's ranges (QemuTakesTrailer), and what it reads the block tables from: the
/// property list's place where it does so, none where it reads them from the resource fork.
struct QemuRanges
{
    bool taken = false;
    std::uint64_t listAt = 0;
    std::uint64_t listLength = 0;
};

/// qemu-img, told `-f dmg`, opens an image by a trailer where it looks for one (QemuLooksAt), of any version, size,
/// flags and checksums (measured on each field of the trailer at 0, at its limits, at random values and around the
/// trailer's place): the data fork's offset at the trailer or in front of it, whatever its length; the resource fork's
/// offset in front of the trailer and its end at it or in front; where that fork has bytes, it reads the block tables
/// from it alone and wants more than its header (what it refuses of a fork that the forger writes as he likes the
/// search does not read), else from a property list that ends at the trailer or in front. The sums of offsets and
/// lengths do not wrap.
QemuRanges QemuTakesTrailer(vyr::ByteRange trailer, std::uint64_t trailerAt) noexcept
{
    const auto ends = [&](std::size_t field) {
        return vyr::CheckedAdd(vyr::LoadBe<std::uint64_t>(trailer, field),
                               vyr::LoadBe<std::uint64_t>(trailer, field + sizeof(std::uint64_t)));
    };
    const std::optional<std::uint64_t> resourceEnd = ends(kDiskImageResourceForkField);
    const std::optional<std::uint64_t> listEnd = ends(kDiskImagePropertyListField);
    const auto resourceFork = vyr::LoadBe<std::uint64_t>(trailer, kDiskImageResourceForkField + sizeof(std::uint64_t));
    const auto listLength = vyr::LoadBe<std::uint64_t>(trailer, kDiskImagePropertyListField + sizeof(std::uint64_t));
    if (vyr::LoadBe<std::uint64_t>(trailer, kDiskImageDataForkField) > trailerAt ||
        vyr::LoadBe<std::uint64_t>(trailer, kDiskImageResourceForkField) >= trailerAt || !resourceEnd ||
        *resourceEnd > trailerAt)
        return {};
    if (resourceFork != 0)
        return {resourceFork > kDiskImageResourceForkHeaderSize};
    if (listLength == 0 || !listEnd || *listEnd > trailerAt)
        return {};
    return {true, vyr::LoadBe<std::uint64_t>(trailer, kDiskImagePropertyListField), listLength};
}

// A block table's first sector at 8, and a chunk's first sector, from the table's, and count of sectors at 8 and 16.
constexpr std::size_t kBlockTableFirstSectorField = 8;
constexpr std::size_t kChunkFirstSectorField = 8;
constexpr std::size_t kChunkSectorsField = 16;
/// The chunks whose sectors qemu-img reads: zeros, raw, space passed over, and compressed by ADC, zlib, bzip2 or
/// LZFSE (the last two by modules of its own, which a system may lack, so they count too).
constexpr std::uint32_t kQemuChunksOfSectors[] = {0x00000000, 0x00000001, 0x00000002, 0x80000004,
                                                  0x80000005, 0x80000006, 0x80000007};
/// The most sectors of a disk that qemu-img opens, its bytes 2^63 less 1 GiB.
constexpr std::uint64_t kQemuMostSectors = 0x3FFFFFFFE00000;
/// The count of sectors of the disk, in the trailer.
constexpr std::size_t kDiskImageSectorsField = 0x1EC;
constexpr std::size_t kQemuTrailerFields = kDiskImageSectorsField + sizeof(std::uint64_t);

/// The bytes of a block table's base64 text as qemu-img decodes it, or none where its reading is not known: it passes
/// over the characters outside base64's alphabet, reads '=' as a symbol of value 0 wherever it stands, and of each
/// group of four symbols leaves out the second byte where the group's third symbol is '=' and the third byte where its
/// fourth is; a group that leaves a byte out in front of further symbols makes it read past the table it decoded
/// (measured: it dies), so none. Measured on '=' in each place of a group in the text's middle, and in front of it,
/// on the text's other bytes and whitespace, and on texts cut short.
std::optional<vyr::Bytes> QemuDecodedData(std::string_view text)
{
    constexpr unsigned kBitsPerSymbol = 6;
    constexpr std::size_t kSymbolsPerGroup = 4;
    vyr::Bytes bytes;
    std::uint32_t group = 0;
    std::size_t symbols = 0;
    bool leftOut = false;
    std::array<bool, kSymbolsPerGroup> padded{};
    for (const char character : text)
    {
        const bool pad = character == '=';
        const std::uint8_t value = pad ? 0 : kBase64Values[static_cast<std::uint8_t>(character)];
        if (value == kNotBase64)
            continue;
        if (leftOut)
            return std::nullopt;
        padded[symbols % kSymbolsPerGroup] = pad;
        group = group << kBitsPerSymbol | value;
        if (++symbols % kSymbolsPerGroup == 0)
        {
            bytes.push_back(static_cast<std::uint8_t>(group >> 2 * CHAR_BIT));
            if (!padded[2])
                bytes.push_back(static_cast<std::uint8_t>(group >> CHAR_BIT));
            if (!padded[3])
                bytes.push_back(static_cast<std::uint8_t>(group));
            leftOut = padded[2] || padded[3];
        }
    }
    // A last group of two or three symbols: its whole bytes, as DecodedData gives them (more chunks count for more).
    const unsigned bits = kBitsPerSymbol * static_cast<unsigned>(symbols % kSymbolsPerGroup);
    for (unsigned left = bits; left >= CHAR_BIT; left -= CHAR_BIT)
        bytes.push_back(static_cast<std::uint8_t>(group >> (left - CHAR_BIT)));
    return bytes;
}

/// Whether qemu-img writes any of an image of `sectors` from a property list's `text`: it takes each `data` element's
/// base64 text (QemuDecodedData) as a block table where it decodes to the table's magic (any other it passes over),
/// its chunks counted by its length, not by the count that its header states, up to the first element that is not
/// closed, at which it refuses the image. A chunk maps the sectors from the table's first sector plus its own, the sum
/// taken modulo 2^64, to that plus its count, again modulo 2^64, none where that wraps. It reads the disk from its
/// first sector and fails at the first sector that no chunk whose sectors it reads maps, having written what it read
/// in front: qemu-img dd each block of 512 bytes, convert each request of 2 MiB (of the whole disk where it is
/// smaller). So the image counts where a chunk maps the disk's first sector, or the disk has no sectors, whatever the
/// list holds. Measured on lists of no element, of elements of no text, of junk and of tables cut short or of another
/// magic, in front of a table and behind it, of a table of chunks fewer or more than it states and of an element left
/// open; on tables whose first sector, or whose chunk's first sector, count or type, leave a sector of the disk
/// unmapped, in front of the end of 2 MiB and behind it, of disks of 2,000 to 100,000 sectors; and on sums that wrap.
/// It opens no disk of more than kQemuMostSectors sectors (a disk that the file system cannot hold counts).
bool QemuTakesPropertyList(std::string_view text, std::uint64_t sectors)
{
    if (sectors > kQemuMostSectors)
        return false;
    bool mapsFirst = false;
    for (std::size_t open = text.find(kDataOpen); open != std::string_view::npos;)
    {
        const std::size_t from = open + kDataOpen.size();
        const std::size_t close = text.find(kDataClose, from);
        if (close == std::string_view::npos)
            return false;
        const std::optional<vyr::Bytes> table = QemuDecodedData(text.substr(from, close - from));
        if (!table)
            return true;
        open = text.find(kDataOpen, close + kDataClose.size());
        if (table->size() < kDiskImageBlockTableHeaderSize ||
            vyr::ByteRange(*table).first(sizeof kBlockTableMagic) != vyr::ByteRange(kBlockTableMagic))
            continue;
        const auto first = vyr::LoadBe<std::uint64_t>(*table, kBlockTableFirstSectorField);
        for (std::size_t at = kDiskImageBlockTableHeaderSize; table->size() - at >= kChunkSize; at += kChunkSize)
        {
            const vyr::ByteRange chunk = vyr::ByteRange(*table).subspan(at, kChunkSize);
            const std::uint64_t start = first + vyr::LoadBe<std::uint64_t>(chunk, kChunkFirstSectorField);
            const std::uint64_t end = start + vyr::LoadBe<std::uint64_t>(chunk, kChunkSectorsField);
            mapsFirst = mapsFirst || (start == 0 && end > 0 &&
                                      std::ranges::find(kQemuChunksOfSectors, vyr::LoadBe<std::uint32_t>(chunk, 0)) !=
                                          std::end(kQemuChunksOfSectors));
        }
    }
    return mapsFirst || sectors == 0;
}

/// A trailer as qemu-img takes it, near the file's end (QemuLooksAt), the bytes of it past the end zeros, and the
/// property list that it reads from the file (one longer than the carry reads counts).
vyr::result_t QemuTakesImage(const ArchiveProbe& probe)
{
    const std::uint64_t trailerAt = probe.position;
    std::array<std::uint8_t, kQemuTrailerFields> read{};
    const std::uint64_t held = std::min<std::uint64_t>(read.size(), probe.fileSize - trailerAt);
    vyr::ByteRange bytes;
    VYR_PASS_IF_FAILED(At(probe, trailerAt, vyr::MutableByteRange(read).first(static_cast<std::size_t>(held)), bytes));
    std::array<std::uint8_t, kQemuTrailerFields> trailer{};
    std::ranges::copy(bytes, trailer.begin());
    const QemuRanges ranges = QemuTakesTrailer(trailer, trailerAt);
    if (!ranges.taken || ranges.listLength == 0 || ranges.listLength > kLongestReadPropertyList)
        return Found(ranges.taken);
    vyr::Bytes list(static_cast<std::size_t>(ranges.listLength));
    vyr::ByteRange text;
    VYR_PASS_IF_FAILED(At(probe, ranges.listAt, list, text));
    return Found(QemuTakesPropertyList(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                       vyr::LoadBe<std::uint64_t>(trailer, kDiskImageSectorsField)));
}

/// A trailer as 7z or qemu-img takes it: 7z's where its search finds one or it ends the file, qemu-img's near the
/// file's end (QemuTakesImage).
vyr::result_t DetectDiskImage(const ArchiveProbe& probe)
{
    const std::uint64_t trailerAt = probe.position;
    if (QemuLooksAt(trailerAt, probe.fileSize))
    {
        const vyr::result_t qemu = QemuTakesImage(probe);
        if (qemu != vyr::sFalse)
            return qemu;
    }
    if (trailerAt >= kSevenZipSearchEnd && trailerAt + kDiskImageTrailerSize != probe.fileSize)
        return vyr::sFalse;
    return MatchRecord<kDiskImageRangesEnd>(
        probe, probe.position, [trailerAt](vyr::ByteRange trailer) { return TakesTrailer(trailer, trailerAt); });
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
     kSevenZipSearchEnd, StreamSpan{}, false, false, 0, kQemuTrailerSearch},
};

} // namespace

constinit const ArchiveKind kDiskImageKind = {
    "UDIF disk image",
    "7z, 7z -tdmg; qemu-img, told -f dmg, by a trailer near the file's end",
    "a trailer that ends the file, or starts in its first 8 MiB with any bytes behind it; version, trailer size, and "
    "the data fork, resource fork and property list (of at least 272 bytes, or of none with a resource fork longer "
    "than "
    "its 256-byte header) each in front of the trailer; for qemu-img a trailer of any version and size that starts "
    "from 1023 to 512 bytes in front of the file's length rounded up to whole sectors, however long the file, the "
    "data fork's offset at it or in front, the resource fork in front of it, and a resource fork longer than its "
    "header, or a property list that ends at it or in front whose data elements are closed and whose block tables map "
    "the disk's first sector, or no sectors; in covered bytes in front of a room in the first 8 MiB, where "
    "a chunk of a block "
    "table in the property list reaches into the room, or the block table lies in the resource fork "
    "(CarryDiskImage)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
