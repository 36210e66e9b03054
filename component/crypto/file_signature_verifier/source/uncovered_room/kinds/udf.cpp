// UDF: the first descriptor of a volume recognition sequence, and the anchor volume descriptor pointer at sector 256
// of 2048-byte or 512-byte blocks; in covered bytes in front of a room, the metadata that 7z reads behind them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// UDF: the volume recognition sequence's first descriptor, "BEA01" of type 0 and version 1, whose next byte is zero,
// 16 sectors of 2048 bytes into the volume (ECMA-167 2/8.3).
constexpr std::uint8_t kUdfMagic[] = {0, 'B', 'E', 'A', '0', '1', 1};
/// 7z opens a UDF volume too where an ISO 9660 primary volume descriptor's type and identifier stand there instead, as
/// in a bridge image that genisoimage -udf writes, whose sequence starts in a later sector: the rest of that descriptor
/// it reads as nothing, so a volume whose descriptor ISO 9660's readers refuse still opens by its anchor.
constexpr std::uint8_t kUdfBridgeMagic[] = {1, 'C', 'D', '0', '0', '1'};
constexpr std::uint64_t kUdfSector = 2048;
constexpr std::uint64_t kUdfRecognitionAt = 16 * kUdfSector;

// The anchor volume descriptor pointer at sector 256 (ECMA-167 3/10.2): a descriptor tag (3/7.2) of identifier 2, of
// version 2 or 3, whose checksum at 4 is the sum of its other 15 bytes, whose reserved byte at 5 is zero, whose CRC at
// 8 is the CRC-16 of the `crc length` bytes behind the tag, and whose location at 12 is its own sector.
constexpr std::uint64_t kUdfAnchorSector = 256;
constexpr std::uint64_t kUdfAnchorAt = kUdfAnchorSector * kUdfSector;
/// 7z reads the anchor at sector 256 of blocks of 2048 bytes and of 512 bytes, as mkudffs --blocksize=512 writes a
/// volume for a disk; a volume of 1024-byte or 4096-byte blocks it does not open, nor one whose only anchors are those
/// near its end. The recognition sequence stands 32 KiB in whatever the block size.
constexpr std::uint64_t kUdfSmallBlock = 512;
constexpr std::uint64_t kUdfSmallAnchorAt = kUdfAnchorSector * kUdfSmallBlock;
constexpr std::uint64_t kUdfBlockSizes[] = {kUdfSector, kUdfSmallBlock};
constexpr std::uint16_t kUdfAnchorIdentifier = 2;
// The tag's identifier and version, by which the search finds an anchor at the start of a file.
constexpr std::uint8_t kUdfAnchorMagic2[] = {2, 0, 2, 0};
constexpr std::uint8_t kUdfAnchorMagic3[] = {2, 0, 3, 0};
constexpr std::size_t kUdfTagSize = 16;
constexpr std::size_t kUdfVersionField = 2;
constexpr std::size_t kUdfChecksumField = 4;
constexpr std::size_t kUdfReservedField = 5;
constexpr std::size_t kUdfCrcField = 8;
constexpr std::size_t kUdfCrcLengthField = 10;
constexpr std::size_t kUdfLocationField = 12;

/// Whether `tag`, a descriptor tag's 16 bytes, is one of `identifier` whose checksum and reserved byte hold, as 7z
/// takes an anchor's (HasUdfAnchorOfBlock); the CRC is left to the caller.
bool IsUdfTag(vyr::ByteRange tag, std::uint16_t identifier) noexcept
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kUdfTagSize; ++i)
        sum = static_cast<std::uint8_t>(sum + (i == kUdfChecksumField ? 0 : tag[i]));
    const auto version = vyr::LoadLe<std::uint16_t>(tag, kUdfVersionField);
    return vyr::LoadLe<std::uint16_t>(tag) == identifier && (version == 2 || version == 3) &&
           tag[kUdfChecksumField] == sum && tag[kUdfReservedField] == 0;
}

/// Whether the volume that starts at `volume`, of blocks of `block` bytes, has the anchor that 7z takes. A CRC over
/// more bytes than a check reads counts unchecked.
vyr::result_t HasUdfAnchorOfBlock(const ArchiveProbe& probe, std::uint64_t volume, std::uint64_t block)
{
    std::array<std::uint8_t, kCheckReach> read;
    const std::uint64_t at = volume + kUdfAnchorSector * block;
    vyr::ByteRange tag;
    const vyr::result_t found = At(probe, at, vyr::MutableByteRange(read).first(kUdfTagSize), tag);
    if (found != vyr::sOK)
        return found;
    if (!IsUdfTag(tag, kUdfAnchorIdentifier) || vyr::LoadLe<std::uint32_t>(tag, kUdfLocationField) != kUdfAnchorSector)
        return vyr::sFalse;
    const std::uint16_t crc = vyr::LoadLe<std::uint16_t>(tag, kUdfCrcField);
    const std::size_t length = vyr::LoadLe<std::uint16_t>(tag, kUdfCrcLengthField);
    if (kUdfTagSize + length > kCheckReach)
        return vyr::sOK;
    vyr::ByteRange body;
    const vyr::result_t read_body = At(probe, at + kUdfTagSize, vyr::MutableByteRange(read).first(length), body);
    if (read_body != vyr::sOK)
        return read_body;
    return Found(ItuCrc16(body) == crc);
}

/// Whether the volume that starts at `volume` has the anchor that 7z takes at any block size that it reads.
vyr::result_t HasUdfAnchor(const ArchiveProbe& probe, std::uint64_t volume)
{
    for (const std::uint64_t block : kUdfBlockSizes)
    {
        const vyr::result_t found = HasUdfAnchorOfBlock(probe, volume, block);
        if (found != vyr::sFalse)
            return found;
    }
    return vyr::sFalse;
}

/// 7z, told `-tudf` in any file or told no type in a file that it does not recognise, finds a volume by the descriptor
/// 16 sectors into it, up to 8 MiB into the file, and opens it where its anchor holds, whatever else the recognition
/// sequence holds; at the start of a file it reads the anchor without one. Measured on mutations of every field of the
/// sequence and of the anchor, of a volume that genisoimage made, with the sequence's descriptors moved, left out and
/// put in front of each other: the descriptor 16 sectors in is "BEA01" of type 0 and version 1 whose next byte is
/// zero, or "CD001" of type 1 and any version (kUdfBridgeMagic); the descriptors behind it (NSR02, NSR03, TEA01, more
/// of ISO 9660's), any bytes in it behind its identifier and the anchor's serial count for nothing. In a signed file's
/// room only `-tudf` takes one; in a part that readers write out, 7z told no type.
vyr::result_t DetectUdf(const ArchiveProbe& probe)
{
    const auto header = Front(probe, sizeof kUdfMagic + 1);
    if (!header || (*header)[sizeof kUdfMagic] != 0 || probe.position < kUdfRecognitionAt)
        return vyr::sFalse;
    return HasUdfAnchor(probe, probe.position - kUdfRecognitionAt);
}

vyr::result_t DetectUdfBridge(const ArchiveProbe& probe)
{
    if (probe.position < kUdfRecognitionAt)
        return vyr::sFalse;
    return HasUdfAnchor(probe, probe.position - kUdfRecognitionAt);
}

/// Where 7z stops looking for an anchor: 256 sectors into a volume whose recognition sequence's first descriptor starts
/// in its search (DetectUdf).
std::uint64_t UdfAnchorReach(bool /*executable*/)
{
    return kSevenZipSearchEnd - kUdfRecognitionAt + kUdfAnchorAt;
}

std::uint64_t UdfSmallAnchorReach(bool /*executable*/)
{
    return kSevenZipSearchEnd - kUdfRecognitionAt + kUdfSmallAnchorAt;
}

/// Whether `descriptor` starts as the recognition sequence's first descriptor that 7z takes (DetectUdf).
bool StartsRecognition(vyr::ByteRange descriptor) noexcept
{
    return (std::equal(std::begin(kUdfMagic), std::end(kUdfMagic), descriptor.begin()) &&
            descriptor[sizeof kUdfMagic] == 0) ||
           std::equal(std::begin(kUdfBridgeMagic), std::end(kUdfBridgeMagic), descriptor.begin());
}

/// An anchor of a volume of blocks of `block` bytes that 7z reads: at the start of the file, with or without a
/// recognition sequence; further in, behind a sequence's first descriptor that starts in 7z's search. So an anchor in
/// the room counts behind a descriptor in covered bytes in front of it, as one of a volume whose metadata all lies in
/// the room does.
vyr::result_t DetectUdfAnchorOfBlock(const ArchiveProbe& probe, std::uint64_t block)
{
    const std::uint64_t anchor = kUdfAnchorSector * block;
    if (probe.position < anchor)
        return vyr::sFalse;
    const std::uint64_t volume = probe.position - anchor;
    const vyr::result_t found = HasUdfAnchorOfBlock(probe, volume, block);
    if (found != vyr::sOK || volume == 0)
        return found;
    if (volume + kUdfRecognitionAt >= kSevenZipSearchEnd)
        return vyr::sFalse;
    return MatchRecord<sizeof kUdfMagic + 1>(probe, volume + kUdfRecognitionAt, StartsRecognition);
}

vyr::result_t DetectUdfAnchor(const ArchiveProbe& probe)
{
    return DetectUdfAnchorOfBlock(probe, kUdfSector);
}

vyr::result_t DetectUdfSmallAnchor(const ArchiveProbe& probe)
{
    return DetectUdfAnchorOfBlock(probe, kUdfSmallBlock);
}

// What 7z reads of a volume behind its anchor (ECMA-167 3/10, 4/14): the main volume descriptor sequence that the
// anchor's extent names (not the reserve one), sectors of descriptors up to a terminating one; each partition
// descriptor's number and extent; the logical volume descriptor's block size, its file set descriptor and its
// partition maps; the file set descriptor's root directory; and from there each file entry (plain or extended), its
// allocation descriptors (short, long or extended, or its data embedded) and, for a directory, the file identifiers in
// its data, each naming the next file entry.
constexpr std::uint16_t kUdfPointerIdentifier = 3;
constexpr std::uint16_t kUdfPartitionIdentifier = 5;
constexpr std::uint16_t kUdfLogicalVolumeIdentifier = 6;
constexpr std::uint16_t kUdfTerminatingIdentifier = 8;
constexpr std::uint16_t kUdfFileSetIdentifier = 256;
constexpr std::uint16_t kUdfFileIdentifierIdentifier = 257;
constexpr std::uint16_t kUdfFileEntryIdentifier = 261;
constexpr std::uint16_t kUdfExtendedFileEntryIdentifier = 266;
constexpr std::size_t kUdfMainSequenceField = 16;
constexpr std::size_t kUdfPointerSequenceField = 20;
constexpr std::size_t kUdfPartitionNumberField = 22;
constexpr std::size_t kUdfPartitionStartField = 188;
constexpr std::size_t kUdfVolumeBlockSizeField = 212;
constexpr std::size_t kUdfFileSetField = 248;
constexpr std::size_t kUdfMapCountField = 268;
constexpr std::size_t kUdfMapsField = 440;
constexpr std::size_t kUdfRootField = 400;
constexpr std::size_t kUdfFileTypeField = 27;
constexpr std::size_t kUdfIcbFlagsField = 34;
constexpr std::size_t kUdfEntryFields[] = {168, 208};
constexpr std::size_t kUdfIdentifierFixedSize = 38;
constexpr std::size_t kUdfIdentifierFlagsField = 18;
constexpr std::size_t kUdfIdentifierNameField = 19;
constexpr std::size_t kUdfIdentifierIcbField = 20;
constexpr std::size_t kUdfIdentifierUseField = 36;
constexpr std::size_t kLongAdSize = 16;
constexpr std::size_t kShortAdSize = 8;
constexpr std::size_t kExtendedAdSize = 20;
constexpr std::size_t kExtendedAdLocationField = 12;
constexpr std::uint8_t kUdfDirectoryType = 4;
/// The types of file entry whose data 7z writes: a file and a real-time file. With one of any other type but a
/// directory's it opens nothing (measured on every value).
constexpr std::uint8_t kUdfFileTypes[] = {5, 249};
constexpr std::uint8_t kUdfStreamDirectoryType = 13;
constexpr std::uint8_t kUdfParentFlag = 0x08;
constexpr std::uint16_t kUdfAllocationMask = 3;
constexpr std::uint16_t kUdfShortAllocation = 0;
constexpr std::uint16_t kUdfLongAllocation = 1;
constexpr std::uint16_t kUdfExtendedAllocation = 2;
constexpr std::uint16_t kUdfEmbeddedData = 3;
/// An allocation descriptor's length holds its extent's type in its top two bits: recorded, allocated and not
/// recorded, neither, or the next extent of allocation descriptors.
constexpr std::uint32_t kUdfExtentLengthMask = 0x3FFFFFFF;
constexpr unsigned kUdfExtentTypeShift = 30;
constexpr std::uint32_t kUdfRecordedExtent = 0;
constexpr std::uint32_t kUdfContinuedExtent = 3;
/// A partition map of type 1 names a partition by its number.
constexpr std::uint8_t kUdfPhysicalMap = 1;
constexpr std::size_t kUdfPhysicalMapSize = 6;
constexpr std::size_t kUdfPhysicalMapNumberField = 4;
/// The most sectors of descriptors and the most file entries and extents that the walk reads: more than the metadata
/// of a volume within 7z's search holds, so that a walk that goes on further (a directory that names itself) counts.
constexpr std::uint64_t kUdfMostDescriptors = 4096;
constexpr std::uint64_t kUdfMostSteps = std::uint64_t{1} << 20;

/// Whether `descriptor` holds a tag of `identifier` that 7z takes (IsUdfTag), its CRC holding over the bytes that it
/// covers, which lie in the descriptor.
bool IsWholeUdfTag(vyr::ByteRange descriptor, std::uint16_t identifier) noexcept
{
    if (descriptor.size() < kUdfTagSize || !IsUdfTag(descriptor.first(kUdfTagSize), identifier))
        return false;
    const std::size_t length = vyr::LoadLe<std::uint16_t>(descriptor, kUdfCrcLengthField);
    return descriptor.size() - kUdfTagSize >= length &&
           ItuCrc16(descriptor.subspan(kUdfTagSize, length)) == vyr::LoadLe<std::uint16_t>(descriptor, kUdfCrcField);
}

/// A walk over a volume whose anchor lies whole in covered bytes in front of a room: whether 7z, reading it, reads
/// anything in the room. 7z reads the whole of the metadata before it writes a file, and opens nothing where any of it
/// fails its checks, so a walk that reaches the room reads on over the covered metadata to its end, and a failure
/// there opens nothing; metadata in the room the forger writes to pass.
class UdfCarry
{
public:
    UdfCarry(const CarriedHeader& carried, std::uint64_t block)
        : carried_(carried), held_(CarriedBytes(carried)), block_(block), fileEnd_(carried.fileSize - carried.position)
    {}

    bool Reaches()
    {
        const vyr::ByteRange anchor = Bytes(kUdfAnchorSector * block_, block_);
        if (!Sequence(vyr::LoadLe<std::uint32_t>(anchor, kUdfMainSequenceField + sizeof(std::uint32_t)),
                      vyr::LoadLe<std::uint32_t>(anchor, kUdfMainSequenceField)))
            return false;
        if (reaches_)
            return true;
        // 7z opens no volume without a partition and a logical volume in the main sequence.
        if (!volume_ || partitions_.empty())
            return false;
        return Walk() && reaches_;
    }

private:
    /// A long allocation descriptor's fields: its extent's length and type, and the block and the partition's map
    /// that place it.
    struct Address
    {
        std::uint64_t length = 0;
        std::uint32_t type = 0;
        std::uint64_t block = 0;
        std::uint16_t reference = 0;
    };
    struct Partition
    {
        std::uint16_t number = 0;
        std::uint64_t start = 0;
    };
    /// What the walk reads of an extent: a file entry, allocation descriptors that continue a file entry's, or a
    /// directory's data.
    enum class Read : std::uint8_t
    {
        Entry,
        Descriptors,
        Directory,
    };
    struct Extent
    {
        /// From the volume's start.
        std::uint64_t begin = 0;
        std::uint64_t size = 0;
        Read read = Read::Entry;
        /// The partition's map that short descriptors in it, or in the entry, are placed by; for descriptors that
        /// continue an entry's, their kind and whether the entry is a directory's.
        std::uint16_t reference = 0;
        std::uint16_t allocation = 0;
        bool directory = false;
    };

    /// Whether `size` bytes from `begin` of the volume run on into the room, or past the covered bytes that the pass
    /// holds.
    bool Past(std::uint64_t begin, std::uint64_t size) const noexcept
    {
        const auto end = vyr::CheckedAdd(begin, size);
        return !end || *end > held_.size();
    }

    vyr::ByteRange Bytes(std::uint64_t begin, std::uint64_t size) const noexcept
    {
        return held_.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(size));
    }

    /// The main descriptor sequence of `bytes` from `sector` on, up to a terminating descriptor (the reserve one 7z
    /// does not read); a pointer names the sequence's next extent. False where 7z opens nothing: a partition or a
    /// logical volume descriptor that fails its checks.
    bool Sequence(std::uint64_t sector, std::uint64_t bytes)
    {
        for (std::uint64_t index = 0; index < bytes / block_; ++index)
        {
            if (++descriptors_ > kUdfMostDescriptors)
                return reaches_ = true;
            // Of 32 bits each, sector and count: no sum or product overflows.
            const std::uint64_t at = (sector + index) * block_;
            if (Past(at, block_))
                return reaches_ = true;
            if (!Spend(carried_, block_))
                return false;
            const vyr::ByteRange descriptor = Bytes(at, block_);
            const std::uint16_t identifier = vyr::LoadLe<std::uint16_t>(descriptor);
            if (identifier == kUdfTerminatingIdentifier || identifier == 0)
                return true;
            if (identifier == kUdfPointerIdentifier)
                return Sequence(
                    vyr::LoadLe<std::uint32_t>(descriptor, kUdfPointerSequenceField + sizeof(std::uint32_t)),
                    vyr::LoadLe<std::uint32_t>(descriptor, kUdfPointerSequenceField));
            if ((identifier == kUdfPartitionIdentifier || identifier == kUdfLogicalVolumeIdentifier) &&
                !IsWholeUdfTag(descriptor, identifier))
                return false;
            if (identifier == kUdfPartitionIdentifier)
                partitions_.push_back({vyr::LoadLe<std::uint16_t>(descriptor, kUdfPartitionNumberField),
                                       vyr::LoadLe<std::uint32_t>(descriptor, kUdfPartitionStartField)});
            else if (identifier == kUdfLogicalVolumeIdentifier && !Volume(descriptor))
                return false;
        }
        return true;
    }

    /// A logical volume descriptor: its partition maps, and the file set descriptor that it names. 7z opens none of
    /// blocks of another size than the sectors', without maps, or with a map of another type or size than a
    /// partition's own (type 1, of 6 bytes): none that mkudffs makes with a virtual, sparable or metadata partition's
    /// map of type 2.
    bool Volume(vyr::ByteRange descriptor)
    {
        if (vyr::LoadLe<std::uint32_t>(descriptor, kUdfVolumeBlockSizeField) != block_)
            return false;
        const std::uint64_t count = vyr::LoadLe<std::uint32_t>(descriptor, kUdfMapCountField);
        if (count == 0)
            return false;
        maps_.clear();
        std::size_t at = kUdfMapsField;
        for (std::uint64_t index = 0; index < count; ++index)
        {
            if (at + 2 > descriptor.size())
                return false;
            if (descriptor[at] != kUdfPhysicalMap || descriptor[at + 1] != kUdfPhysicalMapSize ||
                at + kUdfPhysicalMapSize > descriptor.size())
                return false;
            maps_.push_back(vyr::LoadLe<std::uint16_t>(descriptor, at + kUdfPhysicalMapNumberField));
            at += kUdfPhysicalMapSize;
        }
        volume_ = ReadAddress(descriptor.subspan(kUdfFileSetField, kLongAdSize));
        return true;
    }

    static Address ReadAddress(vyr::ByteRange ad) noexcept
    {
        const std::uint32_t length = vyr::LoadLe<std::uint32_t>(ad);
        return {length & kUdfExtentLengthMask, length >> kUdfExtentTypeShift,
                vyr::LoadLe<std::uint32_t>(ad, sizeof(std::uint32_t)),
                vyr::LoadLe<std::uint16_t>(ad, 2 * sizeof(std::uint32_t))};
    }

    /// Where a block of the partition that a map names lies in the volume; none where no map or partition is there,
    /// where 7z opens nothing.
    std::optional<std::uint64_t> Place(std::uint16_t reference, std::uint64_t block) const noexcept
    {
        if (reference >= maps_.size())
            return std::nullopt;
        for (const Partition& partition : partitions_)
        {
            if (partition.number == maps_[reference])
                return (partition.start + block) * block_;
        }
        return std::nullopt;
    }

    /// The file set descriptor of the last logical volume, then the file entries from its root directory's down:
    /// false where 7z opens nothing.
    bool Walk()
    {
        const auto at = Place(volume_->reference, volume_->block);
        if (!at)
            return false;
        if (Past(*at, block_))
            return reaches_ = true;
        const vyr::ByteRange descriptor = Bytes(*at, block_);
        if (!IsWholeUdfTag(descriptor, kUdfFileSetIdentifier) ||
            !Entry(ReadAddress(descriptor.subspan(kUdfRootField, kLongAdSize))))
            return false;
        for (std::uint64_t steps = 0; !pending_.empty(); ++steps)
        {
            const Extent extent = pending_.back();
            pending_.pop_back();
            if (steps == kUdfMostSteps)
                return reaches_ = true;
            if (Past(extent.begin, extent.size))
            {
                reaches_ = true;
                continue;
            }
            if (!Spend(carried_, std::max(extent.size, block_)))
                return false;
            const vyr::ByteRange bytes = Bytes(extent.begin, extent.size);
            const bool opens = extent.read == Read::Entry ? FileEntry(bytes, extent.begin, extent.reference)
                               : extent.read == Read::Descriptors
                                   ? Descriptors(bytes, extent.allocation, extent.reference, extent.directory)
                                   : Identifiers(bytes);
            if (!opens)
                return false;
        }
        return true;
    }

    /// The file entry that an identifier or the file set names, to read.
    bool Entry(const Address& entry)
    {
        const auto at = Place(entry.reference, entry.block);
        if (!at)
            return false;
        pending_.push_back({*at, block_, Read::Entry, entry.reference});
        return true;
    }

    /// A file entry, plain or extended: its allocation descriptors, or its data embedded in it. 7z opens nothing
    /// where one fails its checks (its location it does not check), is of a type that it refuses, or lists
    /// attributes and descriptors past its block or descriptors that do not fill their list.
    bool FileEntry(vyr::ByteRange entry, std::uint64_t at, std::uint16_t reference)
    {
        const std::uint16_t identifier = vyr::LoadLe<std::uint16_t>(entry);
        if ((identifier != kUdfFileEntryIdentifier && identifier != kUdfExtendedFileEntryIdentifier) ||
            !IsWholeUdfTag(entry, identifier))
            return false;
        const std::uint8_t type = entry[kUdfFileTypeField];
        const bool directory = type == kUdfDirectoryType || type == kUdfStreamDirectoryType;
        if (!directory && std::ranges::find(kUdfFileTypes, type) == std::end(kUdfFileTypes))
            return false;
        const std::size_t fields = kUdfEntryFields[identifier == kUdfExtendedFileEntryIdentifier ? 1 : 0];
        // 7z reads the allocation's two low bits alone.
        const std::uint16_t allocation = vyr::LoadLe<std::uint16_t>(entry, kUdfIcbFlagsField) & kUdfAllocationMask;
        const std::uint64_t attributes = vyr::LoadLe<std::uint32_t>(entry, fields);
        const std::uint64_t descriptors = vyr::LoadLe<std::uint32_t>(entry, fields + sizeof(std::uint32_t));
        const std::uint64_t start = fields + 2 * sizeof(std::uint32_t) + attributes;
        if (start + descriptors > entry.size())
            return false;
        const vyr::ByteRange listed = Bytes(at + start, descriptors);
        if (allocation == kUdfEmbeddedData)
            return !directory || Identifiers(listed);
        return Descriptors(listed, allocation, reference, directory);
    }

    /// A file entry's allocation descriptors: each recorded extent, a directory's to read and a file's data, which
    /// reaches the room where it runs on into it; and the extent of descriptors that continues them. Extents
    /// allocated and not recorded 7z writes as zeros. A list that the descriptors do not fill opens nothing.
    bool Descriptors(vyr::ByteRange listed, std::uint16_t allocation, std::uint16_t reference, bool directory)
    {
        const std::size_t size = allocation == kUdfShortAllocation  ? kShortAdSize
                                 : allocation == kUdfLongAllocation ? kLongAdSize
                                                                    : kExtendedAdSize;
        if (listed.size() % size != 0)
            return false;
        for (std::size_t at = 0; at < listed.size(); at += size)
        {
            const vyr::ByteRange ad = listed.subspan(at, size);
            Address extent;
            if (allocation == kUdfShortAllocation)
            {
                const std::uint32_t length = vyr::LoadLe<std::uint32_t>(ad);
                extent = {length & kUdfExtentLengthMask, length >> kUdfExtentTypeShift,
                          vyr::LoadLe<std::uint32_t>(ad, sizeof(std::uint32_t)), reference};
            }
            else
            {
                extent = ReadAddress(ad);
                if (allocation == kUdfExtendedAllocation)
                {
                    const Address location = ReadAddress(ad.subspan(kExtendedAdLocationField - sizeof(std::uint32_t)));
                    extent.block = location.block;
                    extent.reference = location.reference;
                }
            }
            if (extent.length == 0)
                break;
            if (extent.type != kUdfRecordedExtent && extent.type != kUdfContinuedExtent)
                continue;
            const auto begin = Place(extent.reference, extent.block);
            if (!begin)
                return false;
            if (extent.type == kUdfContinuedExtent)
            {
                pending_.push_back({*begin, extent.length, Read::Descriptors, reference, allocation, directory});
                break;
            }
            if (directory)
                pending_.push_back({*begin, extent.length, Read::Directory, reference});
            else if (DataReaches(*begin, extent.length))
                reaches_ = true;
        }
        return true;
    }

    /// Whether data of `size` bytes from `begin` that 7z writes reaches into the room: data that starts past the end
    /// of the file it does not read.
    bool DataReaches(std::uint64_t begin, std::uint64_t size) const noexcept
    {
        const auto end = vyr::CheckedAdd(begin, size);
        return begin < fileEnd_ && (!end || *end > carried_.toRoom);
    }

    /// A directory's file identifiers, each naming a file entry; the parent's is passed over. 7z opens nothing where
    /// one fails its checks.
    bool Identifiers(vyr::ByteRange bytes)
    {
        for (std::size_t at = 0; at + kUdfIdentifierFixedSize <= bytes.size();)
        {
            const vyr::ByteRange identifier = bytes.subspan(at);
            // Padded to a multiple of four bytes, which its CRC covers.
            const std::size_t size =
                (kUdfIdentifierFixedSize + vyr::LoadLe<std::uint16_t>(identifier, kUdfIdentifierUseField) +
                 identifier[kUdfIdentifierNameField] + 3) /
                4 * 4;
            if (!IsWholeUdfTag(identifier.first(std::min(size, identifier.size())), kUdfFileIdentifierIdentifier))
                return false;
            if ((identifier[kUdfIdentifierFlagsField] & kUdfParentFlag) == 0 &&
                !Entry(ReadAddress(identifier.subspan(kUdfIdentifierIcbField, kLongAdSize))))
                return false;
            at += size;
        }
        return true;
    }

    const CarriedHeader& carried_;
    const vyr::ByteRange held_;
    const std::uint64_t block_;
    /// Where the file ends, from the volume's start.
    const std::uint64_t fileEnd_;
    std::uint64_t descriptors_ = 0;
    vyr::vector_t<Partition> partitions_;
    vyr::vector_t<std::uint16_t> maps_;
    std::optional<Address> volume_;
    vyr::vector_t<Extent> pending_;
    /// Whether anything that 7z reads lies in the room.
    bool reaches_ = false;
};

/// What the carry makes of the anchor at sector 256 of blocks of `block` bytes: one that 7z takes whole in the covered
/// bytes held, CRC checked; one further than the bytes held, in front of the room, which the walk reads on to; or
/// neither (one in the room the search of the room looks at).
enum class HeldAnchor : std::uint8_t
{
    Taken,
    Further,
    None,
};

HeldAnchor FindHeldUdfAnchor(const CarriedHeader& carried, std::uint64_t block) noexcept
{
    const vyr::ByteRange held = CarriedBytes(carried);
    const std::uint64_t at = kUdfAnchorSector * block;
    if (held.size() < at + block)
        return held.size() < carried.toRoom ? HeldAnchor::Further : HeldAnchor::None;
    const vyr::ByteRange tag = held.subspan(static_cast<std::size_t>(at), kUdfTagSize);
    const std::size_t length = vyr::LoadLe<std::uint16_t>(tag, kUdfCrcLengthField);
    const bool taken = IsUdfTag(tag, kUdfAnchorIdentifier) &&
                       vyr::LoadLe<std::uint32_t>(tag, kUdfLocationField) == kUdfAnchorSector &&
                       held.size() >= at + kUdfTagSize + length &&
                       ItuCrc16(held.subspan(static_cast<std::size_t>(at + kUdfTagSize), length)) ==
                           vyr::LoadLe<std::uint16_t>(tag, kUdfCrcField);
    return taken ? HeldAnchor::Taken : HeldAnchor::None;
}

/// Whether the volume of blocks of `block` bytes reaches the room, its anchor taken or further than the bytes held.
bool CarryUdfOfBlock(const CarriedHeader& carried, std::uint64_t block)
{
    const HeldAnchor anchor = FindHeldUdfAnchor(carried, block);
    return anchor == HeldAnchor::Further || (anchor == HeldAnchor::Taken && UdfCarry(carried, block).Reaches());
}

/// A volume whose recognition sequence's descriptor (or anchor, at the start of the file) lies whole in covered bytes
/// in front of a room, its anchor there too: 7z, plain and -tudf, reads the main descriptor sequence that the anchor
/// names, the file set that the logical volume names and the file entries, descriptors and directories from its root
/// down, and writes each file's recorded extents. So the volume reaches the room where any of those lies in it or
/// further than the pass holds, or where a file's data runs on into it, unless 7z opens nothing for a failure in the
/// covered metadata (measured on every field that decides, of volumes that genisoimage -udf and mkudffs made). An
/// anchor that lies in the room the search of the room looks at (DetectUdfAnchor).
bool CarryUdf(const CarriedHeader& carried)
{
    return std::ranges::any_of(kUdfBlockSizes,
                               [&carried](std::uint64_t block) { return CarryUdfOfBlock(carried, block); });
}

/// The carry of the recognition sequence's first descriptor, which DetectUdf takes: its next byte zero.
bool CarryUdfRecognised(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    return held.size() > kUdfRecognitionAt + sizeof kUdfMagic &&
           held[static_cast<std::size_t>(kUdfRecognitionAt) + sizeof kUdfMagic] == 0 && CarryUdf(carried);
}

/// The carry of an anchor at the start of the file, of blocks of 2048 or 512 bytes.
bool CarryUdfAnchor(const CarriedHeader& carried)
{
    return carried.position == 0 && CarryUdfOfBlock(carried, kUdfSector);
}

bool CarryUdfSmallAnchor(const CarriedHeader& carried)
{
    return carried.position == 0 && CarryUdfOfBlock(carried, kUdfSmallBlock);
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The system area
// in front of it is read as nothing: it may lie in covered bytes, the descriptor in the room.
constexpr SignedArchiveDetector kDetectors[] = {
    // A descriptor's identifier and version; an anchor's tag.
    {UncoveredArchive::Udf, kUdfMagic, DetectUdf, kUdfRecognitionAt, SevenZipSearchReach,
     HeaderBefore(sizeof kUdfMagic + 1), 0, 0, CarryUdfRecognised, UINT64_MAX, nullptr, kSevenZipSearchEnd},
    {UncoveredArchive::Udf, kUdfBridgeMagic, DetectUdfBridge, kUdfRecognitionAt, SevenZipSearchReach,
     HeaderBefore(sizeof kUdfBridgeMagic + 1), 0, 0, CarryUdf, UINT64_MAX, nullptr, kSevenZipSearchEnd},
    {UncoveredArchive::Udf, kUdfAnchorMagic2, DetectUdfAnchor, kUdfAnchorAt, UdfAnchorReach, HeaderBefore(kUdfTagSize),
     0, 0, CarryUdfAnchor, UINT64_MAX, nullptr, kUdfAnchorAt + 1},
    {UncoveredArchive::Udf, kUdfAnchorMagic3, DetectUdfAnchor, kUdfAnchorAt, UdfAnchorReach, HeaderBefore(kUdfTagSize),
     0, 0, CarryUdfAnchor, UINT64_MAX, nullptr, kUdfAnchorAt + 1},
    {UncoveredArchive::Udf, kUdfAnchorMagic2, DetectUdfSmallAnchor, kUdfSmallAnchorAt, UdfSmallAnchorReach,
     HeaderBefore(kUdfTagSize), 0, 0, CarryUdfSmallAnchor, UINT64_MAX, nullptr, kUdfSmallAnchorAt + 1},
    {UncoveredArchive::Udf, kUdfAnchorMagic3, DetectUdfSmallAnchor, kUdfSmallAnchorAt, UdfSmallAnchorReach,
     HeaderBefore(kUdfTagSize), 0, 0, CarryUdfSmallAnchor, UINT64_MAX, nullptr, kUdfSmallAnchorAt + 1},
};

} // namespace

constinit const ArchiveKind kUdfKind = {
    "UDF",
    "7z -tudf; 7z in a file that it does not recognise",
    "the recognition sequence's first descriptor, or an ISO 9660 primary descriptor's type and identifier in its "
    "place, in the first 8 MiB of any file, with the anchor 256 sectors of 2048 or of 512 bytes into the volume; the "
    "anchor alone at the start of the file, and further in behind such a descriptor that may lie in covered bytes in "
    "front of the room; in covered bytes in front of a room in the first 8 MiB, the anchor there too, where a "
    "descriptor, a file entry, a directory or a file's data that 7z reads from the anchor down reaches into the room "
    "and all of them that lie in covered bytes pass 7z's checks (CarryUdf)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
