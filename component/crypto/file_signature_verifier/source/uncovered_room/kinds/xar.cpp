// XAR: a header whose size, version and table of contents 7z takes in a part, or unar or bsdtar at a file's start.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <zlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// XAR: the magic, the header's size and version (big-endian 16-bit fields at 4 and 6), and the table of contents'
// compressed and whole sizes (64-bit fields at 8 and 16), the table lying behind the header.
constexpr std::uint8_t kXarMagic[] = {'x', 'a', 'r', '!'};
constexpr std::size_t kXarHeaderSizeField = 4;
constexpr std::size_t kXarVersionField = 6;
constexpr std::size_t kXarTocSizeField = 8;
constexpr std::size_t kXarTocWholeSizeField = 16;
constexpr std::size_t kXarFixedFields = kXarTocWholeSizeField + sizeof(std::uint64_t);
constexpr std::uint16_t kXarShortestHeader = 28;
/// The longest header and the latest version that 7z takes.
constexpr std::uint16_t kXarLongestHeader = 64;
constexpr std::uint16_t kXarLatestVersion = 1;
/// The most that a deflate stream's bytes inflate to: 258 bytes for each code of two bits.
constexpr std::uint64_t kDeflateLargestRatio = 1032;

/// Measured on mutations of every field of the header that bsdtar writes. 7z, in the part, takes a header of
/// 28 to 64 bytes, of version 0 or 1, whose table lies within the file and inflates to its whole size; at the start
/// of the part, unar takes any version and a header of any size from 28 bytes, and bsdtar a table of any compressed
/// size, reading on to the end of its stream. Which checksum algorithm a reader takes depends on the checksum that the
/// table names, and a table of a size other than its own fails to inflate, so those count; a whole size that no
/// table in the file inflates to does not.
bool TakesXarSizes(vyr::ByteRange header, std::uint64_t position, std::uint64_t fileSize) noexcept
{
    const auto headerSize = vyr::LoadBe<std::uint16_t>(header, kXarHeaderSizeField);
    const auto tocSize = vyr::LoadBe<std::uint64_t>(header, kXarTocSizeField);
    const auto tocWholeSize = vyr::LoadBe<std::uint64_t>(header, kXarTocWholeSizeField);
    const std::uint64_t remaining = fileSize - position;
    const std::uint64_t tocRoom = remaining > headerSize ? remaining - headerSize : 0;
    return headerSize >= kXarShortestHeader && tocSize != 0 && tocWholeSize != 0 &&
           tocWholeSize / kDeflateLargestRatio <= std::min(tocSize, tocRoom);
}

/// 7z's further rule: the header's size, its version and the table within the file. At a file's start it so takes the
/// archive's own header, and where it does not (a version from 2 up, outside what a signature covers), told -txar it
/// looks on through the file and opens the first header that it takes "with offset", as it does a XAR in the
/// archive's signature (measured on each field of a signed archive's header: every bit, 0, 1 and the top values).
bool SevenZipTakesXarHeader(vyr::ByteRange header, std::uint64_t position, std::uint64_t fileSize) noexcept
{
    const auto headerSize = vyr::LoadBe<std::uint16_t>(header, kXarHeaderSizeField);
    const std::uint64_t remaining = fileSize - position;
    const std::uint64_t tocRoom = remaining > headerSize ? remaining - headerSize : 0;
    return TakesXarSizes(header, position, fileSize) && headerSize <= kXarLongestHeader &&
           vyr::LoadBe<std::uint16_t>(header, kXarVersionField) <= kXarLatestVersion &&
           vyr::LoadBe<std::uint64_t>(header, kXarTocSizeField) <= tocRoom;
}

bool TakesXarHeader(vyr::ByteRange header, std::uint64_t position, std::uint64_t fileSize) noexcept
{
    return position == 0 ? TakesXarSizes(header, position, fileSize)
                         : SevenZipTakesXarHeader(header, position, fileSize);
}

vyr::result_t DetectXar(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kXarFixedFields);
    return Found(header && TakesXarHeader(*header, probe.position, probe.fileSize));
}

/// The longest table of contents that the carry inflates: one that inflates to more, of hundreds of thousands of
/// files, counts, as a reading past what the guard reads must.
constexpr std::uint64_t kLongestToc = std::uint64_t{16} << 20;
/// How many bytes that zlib writes, or the walk over the text reads, count as one looked at, as for a gzip stream's
/// blocks; and what setting up the inflater costs.
constexpr std::uint64_t kInflatedBytesPerCheck = 64;
constexpr std::uint64_t kInflaterCost = 64;

/// The text of the element `name` that `element` (from its opening tag's end to its closing tag) holds as a child, as
/// a decimal number: none where it has no such child, or a child whose text is no number or too large a one.
std::optional<std::uint64_t> ChildNumber(std::string_view element, std::string_view name)
{
    const std::size_t open = element.find("<" + std::string(name) + ">");
    if (open == std::string_view::npos)
        return std::nullopt;
    std::string_view text = element.substr(open + name.size() + 2);
    text = text.substr(0, text.find('<'));
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, last - first + 1);
    std::uint64_t value = 0;
    for (const char digit : text)
    {
        if (digit < '0' || digit > '9' || value > (UINT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    return value;
}

/// Whether a file's data or extended attribute that the table of contents places, each `name` element with an offset
/// into the heap and a length, runs on from the heap's start `heap` into the room; one of no number where a number
/// stands, which the walk does not follow, counts.
bool ElementsReach(std::string_view toc, std::string_view name, std::uint64_t heap, std::uint64_t toRoom)
{
    const std::string open = "<" + std::string(name) + ">";
    const std::string close = "</" + std::string(name) + ">";
    for (std::size_t at = toc.find(open); at != std::string_view::npos; at = toc.find(open, at + open.size()))
    {
        const std::size_t from = at + open.size();
        const std::size_t end = toc.find(close, from);
        const std::string_view element = toc.substr(from, end == std::string_view::npos ? toc.npos : end - from);
        const bool hasOffset = element.find("<offset>") != std::string_view::npos;
        const bool hasLength = element.find("<length>") != std::string_view::npos;
        if (!hasOffset || !hasLength)
            continue;
        const auto offset = ChildNumber(element, "offset");
        const auto length = ChildNumber(element, "length");
        if (!offset || !length)
            return true;
        const auto start = vyr::CheckedAdd(heap, *offset);
        const auto dataEnd = start ? vyr::CheckedAdd(*start, *length) : std::nullopt;
        if (*length != 0 && (!dataEnd || *dataEnd > toRoom))
            return true;
    }
    return false;
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (DetectXar): 7z inflates the table of
/// contents behind the header, which it writes out as [TOC].xml, and writes each file's data from the heap behind the
/// table, by the offset and the length that the table gives it, to the file's end where it runs past it, and nothing
/// of a file whose stored data's length and size differ; bsdtar and unar, at a file's start, read the heap so too,
/// and bsdtar a file's extended attributes (measured on bsdtar's archives, stored and compressed by gzip, the table's
/// checksum and the files' checksums right and wrong, a file's offset and length moved, behind 0 and 4 KiB of a part,
/// the room over the table or a file's data). So the archive reaches the room where its table, or a file's data or
/// extended attribute, runs on into it; a table that does not inflate to its whole size opens nothing.
bool CarryXar(const CarriedHeader& carried)
{
    const vyr::ByteRange bytes = CarriedBytes(carried);
    if (bytes.size() < kXarFixedFields || !TakesXarHeader(bytes, carried.position, carried.fileSize))
        return false;
    const std::uint64_t tocSize = vyr::LoadBe<std::uint64_t>(bytes, kXarTocSizeField);
    // The heap starts behind the table; a table that ends past the bytes held, or past any file, runs on into the room.
    const std::optional<std::uint64_t> heap =
        vyr::CheckedAdd(std::uint64_t{vyr::LoadBe<std::uint16_t>(bytes, kXarHeaderSizeField)}, tocSize);
    const auto wholeSize = vyr::LoadBe<std::uint64_t>(bytes, kXarTocWholeSizeField);
    if (!heap || *heap > bytes.size() || wholeSize > kLongestToc)
        return true;
    if (!Spend(carried, kInflaterCost + tocSize + 2 * wholeSize / kInflatedBytesPerCheck))
        return false;
    vyr::Bytes toc(static_cast<std::size_t>(wholeSize));
    uLongf inflated = toc.size();
    const vyr::ByteRange compressed =
        bytes.subspan(vyr::LoadBe<std::uint16_t>(bytes, kXarHeaderSizeField), static_cast<std::size_t>(tocSize));
    if (uncompress(toc.data(), &inflated, compressed.data(), static_cast<uLong>(compressed.size())) != Z_OK ||
        inflated != toc.size())
        return false;
    const std::string_view text(reinterpret_cast<const char*>(toc.data()), toc.size());
    return ElementsReach(text, "data", *heap, carried.toRoom) || ElementsReach(text, "ea", *heap, carried.toRoom);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Xar, kXarMagic, DetectXar, 0, SevenZipSearchReach, HeaderBefore(kXarFixedFields), 0, 0, CarryXar,
     UINT64_MAX, nullptr, kSevenZipSearchEnd},
};

} // namespace

bool SevenZipOpensXar(vyr::ByteRange header, std::uint64_t fileSize) noexcept
{
    return header.size() >= kXarFixedFields && std::ranges::equal(header.first(sizeof(kXarMagic)), kXarMagic) &&
           SevenZipTakesXarHeader(header, 0, fileSize);
}

constinit const ArchiveKind kXarKind = {
    "XAR",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file; bsdtar, unar and "
    "lsar at a file's start",
    "the magic starting in the first 8 MiB of any file; in covered bytes in front of a room in the first 8 MiB, where "
    "the table of contents, or a file's data or extended attribute that it places in the heap, reaches into the room "
    "(CarryXar)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
