// WIM: a header of a version, size, compressor, chunk size and part that 7z takes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <bit>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// WIM: the header's magic of eight bytes, and the fields behind it that 7z checks.
constexpr std::uint8_t kWimMagic[] = {'M', 'S', 'W', 'I', 'M', 0, 0, 0};
constexpr std::size_t kHeaderSizeField = 8;
constexpr std::size_t kVersionField = 12;
constexpr std::size_t kFlagsField = 16;
constexpr std::size_t kChunkSizeField = 20;
constexpr std::size_t kPartField = 40;
constexpr std::size_t kPartsField = 42;
constexpr std::size_t kFieldsRead = kPartsField + sizeof(std::uint16_t);
constexpr std::uint32_t kHeaderSize = 208;
/// The versions whose header is the one of kHeaderSize bytes: 1.13 and later, and solid images (0xE00).
constexpr std::uint32_t kFirstVersion = 0x10D00;
constexpr std::uint32_t kSolidVersion = 0xE00;
/// Versions 1.09 to 1.12 lay the header out otherwise.
constexpr std::uint32_t kFirstOldVersion = 0x10900;
/// The flag of compressed resources, which 7z takes only with a compressor that it knows: XPRESS, LZX, LZMS or the
/// second XPRESS.
constexpr std::uint32_t kCompressedFlag = 0x00000002;
constexpr std::uint32_t kKnownCompressors = 0x00020000 | 0x00040000 | 0x00080000 | 0x00200000;
/// The smallest chunk that 7z reads; no chunk size at all stands for the usual one.
constexpr std::uint32_t kSmallestChunk = 0x1000;

/// Measured on mutations of every field of the header that wimcapture writes: 7z takes a header of kHeaderSize bytes
/// of a version from kFirstVersion up or the solid one, compressed resources only of a compressor that it knows,
/// chunks of a power of two from kSmallestChunk up, or none stated, and the first part of any number of them; any
/// GUID, count of images and boot index, and reads the resource headers against what they name. A header of the
/// older versions, which no tool at hand writes, counts by its version alone: 7z reads those in a layout of their own
/// (it opens the header that wimcapture writes under them, with its chunk size or without, as a WIM it cannot read),
/// which no image here shows.
bool IsOldVersion(vyr::ByteRange header) noexcept
{
    const auto version = vyr::LoadLe<std::uint32_t>(header, kVersionField);
    return version >= kFirstOldVersion && version < kFirstVersion;
}

bool TakesWimHeader(vyr::ByteRange header) noexcept
{
    const auto version = vyr::LoadLe<std::uint32_t>(header, kVersionField);
    const auto flags = vyr::LoadLe<std::uint32_t>(header, kFlagsField);
    const auto chunk = vyr::LoadLe<std::uint32_t>(header, kChunkSizeField);
    return (version >= kFirstVersion || version == kSolidVersion) &&
           vyr::LoadLe<std::uint32_t>(header, kHeaderSizeField) == kHeaderSize &&
           ((flags & kCompressedFlag) == 0 || (flags & kKnownCompressors) != 0) &&
           (chunk == 0 || (chunk >= kSmallestChunk && std::has_single_bit(chunk))) &&
           vyr::LoadLe<std::uint16_t>(header, kPartField) == 1 && vyr::LoadLe<std::uint16_t>(header, kPartsField) != 0;
}

vyr::result_t DetectWim(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kFieldsRead);
    if (!header)
        return vyr::sFalse;
    return Found(IsOldVersion(*header) || TakesWimHeader(*header));
}

// A resource header, 24 bytes: its size in the image (7 bytes), its flags, its offset from the image's start and its
// size as it is read (64-bit each). The header holds those of the lookup table, the XML data, the boot metadata and
// the integrity table; the lookup table holds one for each resource, with its part number, its count of references
// and its SHA-1, 50 bytes an entry.
constexpr std::size_t kResourceFlagsField = 7;
constexpr std::size_t kResourceOffsetField = 8;
constexpr std::size_t kResourceOriginalSizeField = 16;
constexpr std::uint64_t kResourceSizeMask = (std::uint64_t{1} << 56) - 1;
constexpr std::size_t kLookupTableField = 48;
constexpr std::size_t kHeaderResourceFields[] = {kLookupTableField, 72, 96, 124};
constexpr std::size_t kLookupEntrySize = 50;
/// A lookup table that is itself compressed: the walk does not decode one, which wimcapture never writes.
constexpr std::uint8_t kCompressedResource = 0x04;
/// A resource packed into a solid resource: its offset lies in that resource's decoded bytes, not the image's. The
/// solid resource's own entry says so by its original size.
constexpr std::uint8_t kSolidResource = 0x10;
constexpr std::uint64_t kSolidResourceOriginalSize = std::uint64_t{1} << 32;

/// Whether a resource, by its header at `at` of `bytes`, reads bytes of the image at or past `toRoom`: 7z reads a
/// resource's size in the image from its offset, whatever its flags, and one of no size not at all.
bool ResourceReaches(vyr::ByteRange bytes, std::size_t at, std::uint64_t toRoom) noexcept
{
    const std::uint64_t size = vyr::LoadLe<std::uint64_t>(bytes, at) & kResourceSizeMask;
    if (size == 0)
        return false;
    const auto end = vyr::CheckedAdd(vyr::LoadLe<std::uint64_t>(bytes, at + kResourceOffsetField), size);
    return !end || *end > toRoom;
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (DetectWim): 7z reads the lookup
/// table, the XML data, the boot metadata and the integrity table where the header places them, and every resource
/// that the lookup table lists, by its offset and its size in the image: the images' metadata (their directories'
/// entries, which name the files' data by SHA-1) and the files' data, compressed or stored, which it writes out, a
/// resource that no entry names among them (under [DELETED]). So the image reaches the room where one of those runs
/// on into it; a resource packed into a solid one lies in that
/// one's bytes (measured on wimcapture's images, stored, compressed and solid, whose data, metadata or lookup table
/// the room holds, behind 0 and 4 KiB of a part; 7z writes nothing of a stored resource whose size in the image and
/// as read differ). A lookup table stated compressed, which the walk does not decode, counts, and so does a header of
/// the older versions, as in the room.
bool CarryWim(const CarriedHeader& carried)
{
    if (carried.toRoom < kHeaderSize || carried.held.size() < kHeaderSize)
        return false;
    const vyr::ByteRange header = carried.held.first(kHeaderSize);
    if (IsOldVersion(header))
        return true;
    if (!TakesWimHeader(header))
        return false;
    for (const std::size_t field : kHeaderResourceFields)
    {
        if (ResourceReaches(header, field, carried.toRoom))
            return true;
    }
    const std::uint64_t size = vyr::LoadLe<std::uint64_t>(header, kLookupTableField) & kResourceSizeMask;
    const std::uint64_t offset = vyr::LoadLe<std::uint64_t>(header, kLookupTableField + kResourceOffsetField);
    if (size == 0)
        return false;
    if ((header[kLookupTableField + kResourceFlagsField] & kCompressedResource) != 0)
        return true;
    // The table ends in front of the room; its entries are held by the pass or read on through the file.
    if (!Spend(carried, size))
        return false;
    for (std::uint64_t at = 0; at + kLookupEntrySize <= size; at += kLookupEntrySize)
    {
        const std::optional<vyr::ByteRange> entry = CoveredAt(carried, offset + at, kLookupEntrySize);
        if (!entry)
            return true;
        const bool packed =
            ((*entry)[kResourceFlagsField] & kSolidResource) != 0 &&
            vyr::LoadLe<std::uint64_t>(*entry, kResourceOriginalSizeField) != kSolidResourceOriginalSize;
        if (!packed && ResourceReaches(*entry, 0, carried.toRoom))
            return true;
    }
    return false;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Wim, kWimMagic, DetectWim, 0, SevenZipSearchReach, HeaderBefore(kHeaderSize), 0, 0, CarryWim,
     UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kWimKind = {
    "WIM",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file",
    "the magic starting in the first 8 MiB of any file; in covered bytes in front of a room in the first 8 MiB, where "
    "the lookup table, the XML data, the boot metadata, the integrity table or a resource that the lookup table lists "
    "reaches into the room (CarryWim)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
