// HFS+ and HFSX: a volume header whose catalogue file lies in the volume, as 7z takes it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The volume header, 1024 bytes into the volume (big-endian): "H+" with version 4, or "HX" with version 5, the counts
// of files at 32 and of folders at 36, the size of an allocation block at 40 and the count of blocks at 44, and the
// catalogue file's fork at 272: its length in bytes (64-bit), its clump size, its count of blocks and eight extents
// of a first block and a count of blocks each.
constexpr std::uint8_t kHfsPlusMagic[] = {'H', '+', 0, 4};
constexpr std::uint8_t kHfsxMagic[] = {'H', 'X', 0, 5};
constexpr std::uint64_t kVolumeHeaderOffset = 1024;
constexpr std::size_t kFilesField = 32;
constexpr std::size_t kFoldersField = 36;
constexpr std::size_t kBlockSizeField = 40;
constexpr std::size_t kBlocksField = 44;
constexpr std::size_t kCatalogueLengthField = 272;
constexpr std::size_t kCatalogueBlocksField = 284;
constexpr std::size_t kCatalogueExtentsField = 288;
constexpr std::size_t kExtents = 8;
constexpr std::size_t kExtentSize = 8;
constexpr std::size_t kFieldsRead = kCatalogueExtentsField + kExtents * kExtentSize;
constexpr std::uint32_t kMostFiles = 1U << 30;
constexpr std::uint32_t kMostFolders = 1U << 29;
// The catalogue's first node, its header node: a node descriptor of 14 bytes, then the header record, whose count of
// leaf records lies at 20 of the node, its first and last leaf at 24 and 28, its node size (16-bit) at 32 and its count
// of nodes at 36.
constexpr std::size_t kLeafRecordsField = 20;
constexpr std::size_t kFirstLeafField = 24;
constexpr std::size_t kLastLeafField = 28;
constexpr std::size_t kNodeSizeField = 32;
constexpr std::size_t kTotalNodesField = 36;
constexpr std::uint16_t kSmallestNode = 512;

/// 7z, told no type, finds the volume header anywhere in a file that it does not recognise and writes out the files
/// of the catalogue. Measured on mutations of every field of the header: the magic and version as above, at most 2^30
/// files and 2^29 folders, and a catalogue fork whose extents add up to its count of blocks, end within the volume's
/// count of blocks and hold its length; the dates, the attributes and the other forks count for nothing. The block
/// size, a power of two, and the first extent place the catalogue's header node, whose node size (a power of two from
/// 512 on) times its count of nodes must be the catalogue's blocks; what else 7z reads of it (the leaf nodes it names)
/// is the catalogue's content.
/// The volume header's fields that 7z checks before it reads the catalogue: its counts, its block size and the
/// catalogue's fork; the catalogue's header node, which the first extent places, is checked by HoldsCatalogueNodes.
bool TakesVolumeHeader(vyr::ByteRange header) noexcept
{
    const auto blockSize = vyr::LoadBe<std::uint32_t>(header, kBlockSizeField);
    const std::uint64_t blocks = vyr::LoadBe<std::uint32_t>(header, kBlocksField);
    if (vyr::LoadBe<std::uint32_t>(header, kFilesField) > kMostFiles ||
        vyr::LoadBe<std::uint32_t>(header, kFoldersField) > kMostFolders || !std::has_single_bit(blockSize))
        return false;
    std::uint64_t extentBlocks = 0;
    for (std::size_t index = 0; index < kExtents; ++index)
    {
        const std::size_t extent = kCatalogueExtentsField + index * kExtentSize;
        const std::uint64_t first = vyr::LoadBe<std::uint32_t>(header, extent);
        const std::uint64_t count = vyr::LoadBe<std::uint32_t>(header, extent + sizeof(std::uint32_t));
        if (count != 0 && first + count > blocks)
            return false;
        extentBlocks += count;
    }
    const std::uint64_t catalogueBlocks = vyr::LoadBe<std::uint32_t>(header, kCatalogueBlocksField);
    return extentBlocks == catalogueBlocks &&
           vyr::LoadBe<std::uint64_t>(header, kCatalogueLengthField) <= catalogueBlocks * blockSize;
}

/// Where the catalogue's header node lies from the volume's start.
std::uint64_t CatalogueHeaderNode(vyr::ByteRange header) noexcept
{
    return std::uint64_t{vyr::LoadBe<std::uint32_t>(header, kCatalogueExtentsField)} *
           vyr::LoadBe<std::uint32_t>(header, kBlockSizeField);
}

/// Whether the catalogue's header node, by its node size and count of nodes at `fields` (from the node size on), fills
/// the catalogue's blocks.
bool HoldsCatalogueNodes(vyr::ByteRange header, vyr::ByteRange fields) noexcept
{
    const auto nodeSize = vyr::LoadBe<std::uint16_t>(fields, 0);
    const std::uint64_t nodes = vyr::LoadBe<std::uint32_t>(fields, kTotalNodesField - kNodeSizeField);
    return std::has_single_bit(nodeSize) && nodeSize >= kSmallestNode &&
           nodes * nodeSize == std::uint64_t{vyr::LoadBe<std::uint32_t>(header, kCatalogueBlocksField)} *
                                   vyr::LoadBe<std::uint32_t>(header, kBlockSizeField);
}

vyr::result_t DetectHfsPlus(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kFieldsRead);
    if (!header || probe.position < kVolumeHeaderOffset)
        return vyr::sFalse;
    if (!TakesVolumeHeader(*header))
        return vyr::sFalse;
    const std::uint64_t node = probe.position - kVolumeHeaderOffset + CatalogueHeaderNode(*header);
    std::array<std::uint8_t, kTotalNodesField + sizeof(std::uint32_t) - kNodeSizeField> read{};
    vyr::ByteRange fields;
    const vyr::result_t found = At(probe, node + kNodeSizeField, read, fields);
    if (found != vyr::sOK)
        return found;
    return Found(HoldsCatalogueNodes(*header, fields));
}

// The forks of the volume header, 80 bytes each (kForkSize): the allocation file's, the extents overflow file's, the
// catalogue's, the attributes file's and the startup file's; and a fork's count of blocks, and its extents.
constexpr std::size_t kForkFields[] = {112, 192, kCatalogueLengthField, 352, 432};
constexpr std::size_t kExtentsFileField = 192;
constexpr std::size_t kAttributesFileField = 352;
constexpr std::size_t kForkBlocksField = 12;
constexpr std::size_t kForkExtentsField = 16;
constexpr std::size_t kForkSize = kForkExtentsField + kExtents * kExtentSize;
constexpr std::size_t kVolumeHeaderRead = 432 + kForkSize;
// A B-tree's node: its kind at 8 (a leaf -1) and count of records at 10, the records' offsets, 16-bit, from the node's
// end backwards; a record's key, by the length that starts it, then its data.
constexpr std::size_t kNodeKindField = 8;
constexpr std::size_t kNodeRecordsField = 10;
constexpr std::size_t kNodeDescriptorSize = 14;
constexpr std::int8_t kLeafNode = -1;
// The catalogue's file record (type 2): its data fork at 88 and its resource fork at 168. The extents overflow file's
// record: eight extents. The attributes file's: a type, then for a fork (0x20) the fork behind 8 bytes, for extents
// (0x30) the extents behind 8 bytes.
constexpr std::uint16_t kFileRecord = 2;
constexpr std::size_t kDataForkField = 88;
constexpr std::size_t kResourceForkField = 168;
constexpr std::uint32_t kForkAttribute = 0x20;
constexpr std::uint32_t kExtentsAttribute = 0x30;
constexpr std::size_t kAttributeBodyField = 8;

/// Reads the B-trees that 7z reads of a volume whose header lies whole in covered bytes in front of the room, from the
/// bytes that the pass holds from the volume's start or on through the file (CoveredAt): whether an extent that a fork
/// names reaches into the room, or a node lies there or cannot be read.
class HfsPlusWalk
{
public:
    HfsPlusWalk(const CarriedHeader& carried, vyr::ByteRange header)
        : carried_(carried), header_(header), blockSize_(vyr::LoadBe<std::uint32_t>(header, kBlockSizeField))
    {}

    bool Reaches()
    {
        for (const std::size_t fork : kForkFields)
        {
            if (ForkReaches(header_.subspan(fork, kForkSize)))
                return true;
        }
        return TreeReaches(kCatalogueLengthField) || TreeReaches(kExtentsFileField) ||
               TreeReaches(kAttributesFileField);
    }

    /// Whether 7z opens nothing of the volume by its catalogue, whose header node and chain of leaves lie whole in
    /// covered bytes: the first leaf, and each next one, is a node of the catalogue but the header node, each is a leaf
    /// of records, and each record's offset lies behind the node's descriptor and in front of the next one's, the last
    /// offset in front of the table of offsets (measured on xorriso's volumes: 7z writes nothing of one that breaks
    /// one of these, and writes the files whatever the leaves' heights, the header's count of records, last leaf or
    /// root say, and of a leaf that counts fewer records than it holds). Where a cabinet's data blocks split a volume,
    /// the leaves read other bytes so.
    bool CatalogueRefused()
    {
        const vyr::ByteRange fork = header_.subspan(kCatalogueLengthField, kForkSize);
        const auto head = Node(fork, 0, kTotalNodesField + sizeof(std::uint32_t));
        if (!head)
            return false;
        const std::uint64_t nodeSize = vyr::LoadBe<std::uint16_t>(*head, kNodeSizeField);
        const std::uint64_t nodes = vyr::LoadBe<std::uint32_t>(*head, kTotalNodesField);
        std::uint64_t node = vyr::LoadBe<std::uint32_t>(*head, kFirstLeafField);
        // A chain of more leaves than the catalogue's nodes comes back to one, which 7z refuses as well.
        for (std::uint64_t steps = 0; steps <= nodes; ++steps)
        {
            if (node == 0 || node >= nodes)
                return true;
            const auto leaf = Node(fork, node * nodeSize, nodeSize);
            if (!leaf)
                return false;
            if (!Spend(carried_, nodeSize))
            {
                failed_ = true;
                return true;
            }
            if (static_cast<std::int8_t>((*leaf)[kNodeKindField]) != kLeafNode || !LeafOffsetsHold(*leaf))
                return true;
            node = vyr::LoadBe<std::uint32_t>(*leaf, 0);
            if (node == 0)
                return false;
        }
        return true;
    }

    /// The walk spent the checks' budget.
    bool Failed() const noexcept { return failed_; }

private:
    /// Whether the leaf holds records whose offsets rise from behind its descriptor, the last in front of the table.
    static bool LeafOffsetsHold(vyr::ByteRange leaf) noexcept
    {
        const std::size_t records = vyr::LoadBe<std::uint16_t>(leaf, kNodeRecordsField);
        const std::size_t table = (records + 1) * sizeof(std::uint16_t);
        if (records == 0 || table > leaf.size() - kNodeDescriptorSize)
            return false;
        std::size_t previous = 0;
        for (std::size_t index = 0; index <= records; ++index)
        {
            const std::size_t offset =
                vyr::LoadBe<std::uint16_t>(leaf, leaf.size() - (index + 1) * sizeof(std::uint16_t));
            if (offset < kNodeDescriptorSize || offset <= previous)
                return false;
            previous = offset;
        }
        return previous <= leaf.size() - table;
    }

    /// Whether `count` blocks from `first` reach into the room.
    bool Past(std::uint64_t first, std::uint64_t count) const noexcept
    {
        const auto end = vyr::CheckedMultiply(first + count, blockSize_);
        return !end || *end > carried_.toRoom;
    }

    /// Whether one of the eight extents at `extents` reaches into the room.
    bool ExtentsReach(vyr::ByteRange extents) const noexcept
    {
        for (std::size_t index = 0; index < kExtents; ++index)
        {
            const std::uint64_t first = vyr::LoadBe<std::uint32_t>(extents, index * kExtentSize);
            const std::uint64_t count =
                vyr::LoadBe<std::uint32_t>(extents, index * kExtentSize + sizeof(std::uint32_t));
            if (count != 0 && Past(first, count))
                return true;
        }
        return false;
    }

    bool ForkReaches(vyr::ByteRange fork) const noexcept
    {
        return ExtentsReach(fork.subspan(kForkExtentsField, kExtents * kExtentSize));
    }

    /// Whether a record of a leaf of the B-tree whose fork lies at `field` of the volume header names an extent that
    /// reaches into the room: every node that the tree's header node counts, read through the fork's extents, those
    /// that the extents overflow file adds to it counting (the walk does not place them), as do nodes of a size that
    /// 7z does not read, but for the extents overflow file's, of which it reads nothing then.
    bool TreeReaches(std::size_t field)
    {
        const vyr::ByteRange fork = header_.subspan(field, kForkSize);
        const std::uint64_t blocks = vyr::LoadBe<std::uint32_t>(fork, kForkBlocksField);
        if (blocks == 0)
            return false;
        std::uint64_t inExtents = 0;
        for (std::size_t index = 0; index < kExtents; ++index)
            inExtents += vyr::LoadBe<std::uint32_t>(fork, kForkExtentsField + index * kExtentSize + 4);
        if (inExtents < blocks)
            return true;
        const auto header = Node(fork, 0, kNodeDescriptorSize + kTotalNodesField + sizeof(std::uint32_t));
        if (!header)
            return true;
        const auto nodeSize = vyr::LoadBe<std::uint16_t>(*header, kNodeSizeField);
        const std::uint64_t nodes = vyr::LoadBe<std::uint32_t>(*header, kTotalNodesField);
        // 7z reads no record of an extents overflow file whose header node, in covered bytes, gives nodes of a size
        // that it does not read or more of them than the fork's blocks hold, and writes a fork that needs its extents
        // empty (measured on xorriso's volumes given such a tree, of node sizes 0, 256 and 600 and of one node more
        // than its block holds): where a cabinet's data blocks split a volume in front of that node, it reads other
        // bytes so.
        if (!std::has_single_bit(nodeSize) || nodeSize < kSmallestNode || nodes * nodeSize > blocks * blockSize_)
            return field != kExtentsFileField;
        for (std::uint64_t number = 1; number < nodes; ++number)
        {
            const auto node = Node(fork, number * nodeSize, nodeSize);
            if (!node)
                return true;
            if (!Spend(carried_, nodeSize))
            {
                failed_ = true;
                return false;
            }
            if (static_cast<std::int8_t>((*node)[kNodeKindField]) == kLeafNode && LeafReaches(*node, field))
                return true;
        }
        return false;
    }

    /// The `size` bytes at `at` of the file whose fork is `fork`, through its extents, valid until the next: none
    /// where they lie in the room, cannot be read or lie across two extents.
    std::optional<vyr::ByteRange> Node(vyr::ByteRange fork, std::uint64_t at, std::uint64_t size) const
    {
        std::uint64_t skipped = 0;
        for (std::size_t index = 0; index < kExtents; ++index)
        {
            const std::uint64_t first = vyr::LoadBe<std::uint32_t>(fork, kForkExtentsField + index * kExtentSize);
            const std::uint64_t bytes =
                std::uint64_t{vyr::LoadBe<std::uint32_t>(fork, kForkExtentsField + index * kExtentSize + 4)} *
                blockSize_;
            if (at - skipped < bytes)
            {
                const std::uint64_t start = first * blockSize_ + (at - skipped);
                if (at - skipped + size > bytes)
                    return std::nullopt;
                return CoveredAt(carried_, start, size);
            }
            skipped += bytes;
        }
        return std::nullopt;
    }

    /// Whether a record of the leaf `node` of the tree whose fork lies at `tree` names an extent that reaches into the
    /// room: a file's forks, an extents overflow record's extents, an attribute's fork or extents.
    bool LeafReaches(vyr::ByteRange node, std::size_t tree) const noexcept
    {
        const std::uint16_t records = vyr::LoadBe<std::uint16_t>(node, kNodeRecordsField);
        for (std::size_t index = 0; index < records && (index + 1) * sizeof(std::uint16_t) <= node.size(); ++index)
        {
            const std::size_t record =
                vyr::LoadBe<std::uint16_t>(node, node.size() - (index + 1) * sizeof(std::uint16_t));
            if (record + sizeof(std::uint16_t) > node.size())
                continue;
            const std::size_t data = record + sizeof(std::uint16_t) + vyr::LoadBe<std::uint16_t>(node, record);
            const auto extentsAt = [&](std::size_t at) {
                return data + at + kExtents * kExtentSize <= node.size() &&
                       ExtentsReach(node.subspan(data + at, kExtents * kExtentSize));
            };
            if (tree == kExtentsFileField)
            {
                if (extentsAt(0))
                    return true;
                continue;
            }
            if (data + sizeof(std::uint32_t) > node.size())
                continue;
            if (tree == kCatalogueLengthField)
            {
                if (vyr::LoadBe<std::uint16_t>(node, data) == kFileRecord &&
                    (extentsAt(kDataForkField + kForkExtentsField) ||
                     extentsAt(kResourceForkField + kForkExtentsField)))
                    return true;
                continue;
            }
            const std::uint32_t type = vyr::LoadBe<std::uint32_t>(node, data);
            if ((type == kForkAttribute && extentsAt(kAttributeBodyField + kForkExtentsField)) ||
                (type == kExtentsAttribute && extentsAt(kAttributeBodyField)))
                return true;
        }
        return false;
    }

    const CarriedHeader& carried_;
    const vyr::ByteRange header_;
    const std::uint64_t blockSize_;
    bool failed_ = false;
};

// A leaf's descriptor: the next node at 0, the kind at 8, the height at 9. A catalogue record's key: its length, the
// parent's id and the name's length in UTF-16 units (at most 255), then the name; the record behind it: a folder of 88
// bytes, a file of 248, or a thread of 10 and its name.
constexpr std::size_t kNodeHeightField = 9;
constexpr std::int8_t kHeaderNode = 1;
constexpr std::uint16_t kKeyFixedLength = 6;
constexpr std::size_t kKeyNameLengthField = 6;
constexpr std::uint16_t kLongestName = 255;
constexpr std::uint16_t kFolderRecord = 1;
constexpr std::uint16_t kFileThreadRecord = 4;
constexpr std::size_t kFolderRecordSize = 88;
constexpr std::size_t kFileRecordSize = 248;
constexpr std::size_t kThreadRecordSize = 10;
constexpr std::size_t kThreadNameLengthField = 8;
/// The largest catalogue that the check of a primary volume reads.
constexpr std::uint64_t kLargestCheckedCatalogue = std::uint64_t{16} << 20;

/// Whether a leaf's records read as a catalogue's: offsets rising within the node, each key of its name's length,
/// each record of a known type and its size within the next record's offset.
bool CatalogueLeafReads(vyr::ByteRange node, std::uint16_t records) noexcept
{
    const std::size_t offsets = (std::size_t{records} + 1) * sizeof(std::uint16_t);
    if (records == 0 || offsets > node.size())
        return false;
    const auto offset = [node](std::size_t index) -> std::size_t {
        return vyr::LoadBe<std::uint16_t>(node, node.size() - (index + 1) * sizeof(std::uint16_t));
    };
    for (std::size_t index = 0; index < records; ++index)
    {
        const std::size_t record = offset(index);
        const std::size_t end = offset(index + 1);
        if (record < kNodeDescriptorSize || end <= record || end > node.size() - offsets ||
            record + sizeof(std::uint16_t) + kKeyFixedLength > end)
            return false;
        const std::uint16_t keyLength = vyr::LoadBe<std::uint16_t>(node, record);
        const std::uint16_t nameLength = vyr::LoadBe<std::uint16_t>(node, record + kKeyNameLengthField);
        const std::size_t data = record + sizeof(std::uint16_t) + keyLength;
        if (nameLength > kLongestName || keyLength != kKeyFixedLength + 2 * nameLength ||
            data + sizeof(std::uint16_t) > end)
            return false;
        const std::uint16_t type = vyr::LoadBe<std::uint16_t>(node, data);
        std::size_t size = type == kFolderRecord ? kFolderRecordSize : type == kFileRecord ? kFileRecordSize : 0;
        if (type > kFileRecord && type <= kFileThreadRecord && data + kThreadRecordSize <= end)
            size = kThreadRecordSize + 2 * std::size_t{vyr::LoadBe<std::uint16_t>(node, data + kThreadNameLengthField)};
        if (size == 0 || data + size > end)
            return false;
    }
    return true;
}

/// Whether the catalogue of the volume that starts at `volume`, by `header`, lies whole in its first extent in
/// covered bytes in front of `coveredEnd` and reads as 7z reads it: a header node, and a chain of leaves from the first
/// to the last whose records read as a catalogue's and add up to the header's count of them.
bool CatalogueReads(const CarriedHeader& carried, std::uint64_t volume, vyr::ByteRange header, std::uint64_t coveredEnd)
{
    const std::uint64_t blockSize = vyr::LoadBe<std::uint32_t>(header, kBlockSizeField);
    const std::uint64_t blocks = vyr::LoadBe<std::uint32_t>(header, kCatalogueBlocksField);
    const std::uint64_t size = blocks * blockSize;
    const std::uint64_t start = volume + CatalogueHeaderNode(header);
    if (vyr::LoadBe<std::uint32_t>(header, kCatalogueExtentsField + sizeof(std::uint32_t)) != blocks ||
        size < kSmallestNode || size > kLargestCheckedCatalogue || start + size > coveredEnd || !Spend(carried, size))
        return false;
    vyr::Bytes catalogue(static_cast<std::size_t>(size));
    if (vyr::FAILED(ReadExact(*carried.file, start, catalogue)) ||
        static_cast<std::int8_t>(catalogue[kNodeKindField]) != kHeaderNode)
        return false;
    const vyr::ByteRange bytes(catalogue);
    // The primary header's catalogue is judged as a candidate's is: its nodes, of a size from kSmallestNode on, fill
    // its blocks, so that every leaf that the chain names lies whole in the bytes read.
    if (!HoldsCatalogueNodes(header,
                             bytes.subspan(kNodeSizeField, kTotalNodesField + sizeof(std::uint32_t) - kNodeSizeField)))
        return false;
    const std::uint64_t nodeSize = vyr::LoadBe<std::uint16_t>(bytes, kNodeSizeField);
    const std::uint64_t nodes = size / nodeSize;
    const std::uint64_t last = vyr::LoadBe<std::uint32_t>(bytes, kLastLeafField);
    std::uint64_t records = 0;
    std::uint64_t node = vyr::LoadBe<std::uint32_t>(bytes, kFirstLeafField);
    for (std::uint64_t steps = 0; steps < nodes && node != 0 && node < nodes; ++steps)
    {
        const vyr::ByteRange leaf =
            bytes.subspan(static_cast<std::size_t>(node * nodeSize), static_cast<std::size_t>(nodeSize));
        const std::uint16_t count = vyr::LoadBe<std::uint16_t>(leaf, kNodeRecordsField);
        if (static_cast<std::int8_t>(leaf[kNodeKindField]) != kLeafNode || leaf[kNodeHeightField] != 1 ||
            !CatalogueLeafReads(leaf, count))
            return false;
        records += count;
        const std::uint64_t next = vyr::LoadBe<std::uint32_t>(leaf, 0);
        if (node == last)
            return next == 0 && records == vyr::LoadBe<std::uint32_t>(bytes, kLeafRecordsField);
        node = next;
    }
    return false;
}

/// Whether the header at the carried position is the alternate one of a volume whose primary header, the same bytes,
/// lies in the same covered bytes in front of it, 1024 bytes from the volume's start where the alternate lies 1024
/// bytes in front of its end, and whose catalogue reads as 7z reads it (CatalogueReads): 7z opens that volume and looks
/// no further, so it never reads a volume from the alternate, whose catalogue lies where the volume ends (measured: 7z
/// opens a volume at its alternate header where the primary one, or its catalogue's header node or leaves, are
/// broken, and only there).
bool IsAlternateOfCoveredVolume(const CarriedHeader& carried, vyr::ByteRange header)
{
    const std::uint64_t size = std::uint64_t{vyr::LoadBe<std::uint32_t>(header, kBlocksField)} *
                               vyr::LoadBe<std::uint32_t>(header, kBlockSizeField);
    if (!carried.file || size < 2 * kVolumeHeaderOffset || carried.position + 2 * kVolumeHeaderOffset < size)
        return false;
    const std::uint64_t primary = carried.position + 2 * kVolumeHeaderOffset - size;
    // A read of the file, counted as a page looked at; the catalogue's bytes count as they are read.
    if (primary < carried.coveredFrom || primary == carried.position || !Spend(carried, kOutOfViewCost))
        return false;
    std::array<std::uint8_t, kVolumeHeaderRead> bytes;
    if (vyr::FAILED(ReadExact(*carried.file, primary + kVolumeHeaderOffset, bytes)) ||
        !std::equal(bytes.begin(), bytes.end(), header.begin()))
        return false;
    return CatalogueReads(carried, primary, header, carried.position + carried.toRoom);
}

/// A volume header that lies whole in covered bytes in front of a room of a file that 7z does not recognise, which 7z
/// takes (DetectHfsPlus): 7z reads the catalogue's B-tree through its fork, the extents overflow file's and the
/// attributes file's, and writes each file's data fork, and its resource fork as a stream of its own, by their
/// extents, those that the extents overflow file adds among them, and a compressed file's fork that its attribute
/// names. So the volume reaches the room where a fork of the header or a fork or extent that a leaf's record names
/// reaches into it, or a node lies there (measured on the HFS+ volumes that xorriso made, behind 0 and 4 KiB of a
/// part, the room over a file's data or the catalogue that names it). Every node that the
/// tree's header counts is read, leaves whose records no index names too; a tree that the extents overflow file
/// extends counts. A volume's alternate header behind its primary one counts for nothing (IsAlternateOfCoveredVolume).
/// The nodes are read on through the file, and a fork's extents reach as far in front of the room as they say: a file
/// of 70 MiB runs past any bytes that the pass holds at a time.
bool CarryHfsPlus(const CarriedHeader& carried)
{
    if (carried.toRoom < kVolumeHeaderOffset + kVolumeHeaderRead ||
        carried.held.size() < kVolumeHeaderOffset + kVolumeHeaderRead)
        return false;
    const vyr::ByteRange header = carried.held.subspan(kVolumeHeaderOffset, kVolumeHeaderRead);
    if (!TakesVolumeHeader(header) || IsAlternateOfCoveredVolume(carried, header))
        return false;
    const std::optional<vyr::ByteRange> counts = CoveredAt(carried, CatalogueHeaderNode(header) + kNodeSizeField,
                                                           kTotalNodesField + sizeof(std::uint32_t) - kNodeSizeField);
    if (!counts)
        return true;
    if (!HoldsCatalogueNodes(header, *counts))
        return false;
    HfsPlusWalk walk(carried, header);
    if (walk.CatalogueRefused())
        return false;
    return walk.Reaches() && !walk.Failed();
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The 1024 bytes
// in front of the volume header are read as nothing, and the catalogue lies where the header's fields say: the volume's
// start may lie in covered bytes, its header in the room.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::HfsPlus, kHfsPlusMagic, DetectHfsPlus, kVolumeHeaderOffset, SevenZipSearchReach,
     HeaderBefore(kFieldsRead), 0, 0, CarryHfsPlus, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::HfsPlus, kHfsxMagic, DetectHfsPlus, kVolumeHeaderOffset, SevenZipSearchReach,
     HeaderBefore(kFieldsRead), 0, 0, CarryHfsPlus, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kHfsPlusKind = {
    "HFS+, HFSX",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file",
    "the signature starting in the first 8 MiB of any file, the volume header 1024 bytes into the volume; in covered "
    "bytes in front of a room in the first 8 MiB, where a fork of the volume header, or a fork or extent that a record "
    "of the catalogue, the extents overflow file or the attributes file names, reaches into the room, a volume's "
    "alternate header behind its primary one counting for nothing (CarryHfsPlus)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
