// Universal (fat) Mach-O binaries: the header and the table of the images it holds, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (big-endian): the magic and the count of images at 4, then an entry of 20 bytes for each: the CPU type,
// the CPU subtype, the image's offset and size, and its alignment as a power of two. 7z takes the same header with its
// fields little-endian behind a magic of its own, as it stands in the file.
constexpr std::uint8_t kUniversalMagic[] = {0xCA, 0xFE, 0xBA, 0xBE};
constexpr std::uint8_t kLittleEndianUniversalMagic[] = {0xB9, 0xFA, 0xF1, 0x0E};
constexpr std::size_t kImagesField = 4;
constexpr std::size_t kEntriesField = 8;
constexpr std::size_t kEntrySize = 20;
constexpr std::size_t kSubtypeField = 4;
constexpr std::size_t kOffsetField = 8;
constexpr std::size_t kSizeField = 12;
constexpr std::size_t kAlignField = 16;
constexpr std::uint32_t kMostImages = 6;
/// A CPU type is a number below 256 with the flag of 64-bit code at most; a subtype one below 256 with the flag of
/// 64-bit libraries at most; an alignment at most 2^31.
constexpr std::uint32_t kCpuTypeOtherBits = 0xFEFFFF00;
constexpr std::uint32_t kSubtypeOtherBits = 0x7FFFFF00;
constexpr std::uint32_t kLargestAlign = 31;

template <bool kBigEndian>
std::uint32_t Load(vyr::ByteRange bytes, std::size_t at) noexcept
{
    return kBigEndian ? vyr::LoadBe<std::uint32_t>(bytes, at) : vyr::LoadLe<std::uint32_t>(bytes, at);
}

/// Where the images that a header's table (`table`, behind the count) lists end, from the header's start, the furthest,
/// where 7z takes each: none where it takes one not.
template <bool kBigEndian>
std::optional<std::uint64_t> TakeImages(vyr::ByteRange table) noexcept
{
    std::uint64_t end = 0;
    for (std::size_t at = 0; at + kEntrySize <= table.size(); at += kEntrySize)
    {
        const vyr::ByteRange entry = table.subspan(at, kEntrySize);
        const std::uint64_t offset = Load<kBigEndian>(entry, kOffsetField);
        const std::uint64_t size = Load<kBigEndian>(entry, kSizeField);
        if ((Load<kBigEndian>(entry, 0) & kCpuTypeOtherBits) != 0 ||
            (Load<kBigEndian>(entry, kSubtypeField) & kSubtypeOtherBits) != 0 || offset == 0 || size == 0 ||
            Load<kBigEndian>(entry, kAlignField) > kLargestAlign)
            return std::nullopt;
        end = std::max(end, offset + size);
    }
    return end;
}

/// 7z, told no type, finds the header anywhere in a file that it does not recognise and writes out each image, whatever
/// it holds; at the start of a file only where an image reaches the file's end. Measured on mutations of every field:
/// one to six images, each of a CPU type and subtype as above, an offset and a size that are not zero and an alignment
/// of at most 31; a Java class file, which starts with the same magic, states a version of 45 or more where the count
/// stands. The little-endian header it takes by the same rules.
template <bool kBigEndian>
vyr::result_t DetectUniversalBinary(const ArchiveProbe& probe)
{
    const auto front = Front(probe, kEntriesField);
    if (!front)
        return vyr::sFalse;
    const auto images = Load<kBigEndian>(*front, kImagesField);
    if (images == 0 || images > kMostImages)
        return vyr::sFalse;
    const auto header = Front(probe, kEntriesField + images * kEntrySize);
    const std::optional<std::uint64_t> end =
        header ? TakeImages<kBigEndian>(header->subspan(kEntriesField)) : std::nullopt;
    return Found(end && (probe.position != 0 || *end >= probe.fileSize));
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (DetectUniversalBinary): 7z, told no
/// type or `-tMub`, writes out each image from its offset from the header's start, its size, as far as the file goes
/// where it runs past its end. So the binary reaches the room where an image runs on into it, or where the table of
/// images does, whose entries the forger writes (measured on llvm-lipo's binaries and on headers whose image the room
/// holds, behind 0 and 4 KiB of a part and in a signed image's overlay).
template <bool kBigEndian>
bool CarryUniversalBinary(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    if (held.size() < kEntriesField)
        return false;
    const auto images = Load<kBigEndian>(held, kImagesField);
    if (images == 0 || images > kMostImages)
        return false;
    // The table in the room, where the forger writes its entries.
    if (held.size() < kEntriesField + images * kEntrySize)
        return true;
    const std::optional<std::uint64_t> end = TakeImages<kBigEndian>(held.subspan(kEntriesField, images * kEntrySize));
    return end && (carried.position != 0 || *end >= carried.fileSize) && *end > carried.toRoom;
}

/// The header and its table of images, of the count at 4.
template <bool BigEndian>
std::uint64_t UniversalBinaryExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint32_t> images = HeldField<std::uint32_t, BigEndian>(held, at + kImagesField);
    return images ? WithinSearch(kEntriesField + std::uint64_t{*images} * kEntrySize) : kHeaderUnseen;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::UniversalBinary, kUniversalMagic, DetectUniversalBinary<true>, 0, SevenZipSearchReach,
     kReachBefore, 0, 0, CarryUniversalBinary<true>, UINT64_MAX, UniversalBinaryExtent<true>, kSevenZipSearchEnd},
    {UncoveredArchive::UniversalBinary, kLittleEndianUniversalMagic, DetectUniversalBinary<false>, 0,
     SevenZipSearchReach, kReachBefore, 0, 0, CarryUniversalBinary<false>, UINT64_MAX, UniversalBinaryExtent<false>,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kUniversalBinaryKind = {
    "universal Mach-O binary",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file; 7z -tMub",
    "the magic starting in the first 8 MiB of any file, of either byte order; at its start where an image reaches its "
    "end; in covered bytes in front of a room in the first 8 MiB of any file, where an image or the table of images "
    "reaches into the room (CarryUniversalBinary)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
