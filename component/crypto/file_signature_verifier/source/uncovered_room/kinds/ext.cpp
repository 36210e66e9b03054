// ext2, ext3, ext4: a superblock whose counts, sizes and first inode 7z takes, found by its magic.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ext: the superblock, 1024 bytes into the file system, with its magic at 56.
constexpr std::uint8_t kExtMagic[] = {0x53, 0xEF};
constexpr std::uint64_t kExtSuperblockOffset = 1024;
constexpr std::size_t kExtMagicField = 56;
constexpr std::size_t kExtInodesField = 0;
constexpr std::size_t kExtBlocksField = 4;
constexpr std::size_t kExtFreeBlocksField = 12;
constexpr std::size_t kExtFreeInodesField = 16;
constexpr std::size_t kExtFirstDataBlockField = 20;
constexpr std::size_t kExtLogBlockSizeField = 24;
constexpr std::size_t kExtLogClusterSizeField = 28;
constexpr std::size_t kExtBlocksPerGroupField = 32;
constexpr std::size_t kExtClustersPerGroupField = 36;
constexpr std::size_t kExtInodesPerGroupField = 40;
constexpr std::size_t kExtRevisionField = 76;
constexpr std::size_t kExtFirstInodeField = 84;
/// The group whose copy of the superblock this is: 0 for the superblock itself, that of the group for a backup.
constexpr std::size_t kExtBlockGroupField = 90;
constexpr std::size_t kExtIncompatibleField = 96;
/// The high half of the count of blocks, read where the incompatible feature of 64-bit counts is set.
constexpr std::size_t kExtBlocksHighField = 0x150;
constexpr std::uint32_t kExt64BitFeature = 0x80;
constexpr std::size_t kExtFieldsRead = kExtBlocksHighField + sizeof(std::uint32_t);
constexpr std::uint32_t kExtLargestLogBlockSize = 6;
/// The first data block: the block that holds the superblock, 1 with blocks of 1 KiB (a log of 0), else 0.
constexpr std::uint32_t kExtFirstDataBlockOfSmallBlocks = 1;
/// The first inode that a superblock of a revision from 1 on may name for files: those in front are the system's.
constexpr std::uint32_t kExtSmallestFirstInode = 11;

bool TakesExtSuperblock(vyr::ByteRange block) noexcept;

/// 7z finds the superblock by its magic, in front of which lie the counts. Measured on mutations of every field of
/// the superblocks that mke2fs writes for ext2 and for ext4 with checksums of its metadata: 7z takes no more free
/// blocks than blocks and fewer free inodes than inodes, clusters of the blocks' size (or of no size stated: a log of
/// 0) and as many in a group as blocks, a first inode from kExtSmallestFirstInode on, any feature flags, states,
/// revisions, creators and times, and no superblock checksum. It counts the groups as the blocks over the blocks in a
/// group, rounded up, the blocks' high half read where 64-bit counts are set (not as the kernel does, from the first
/// data block on), and takes only a count of inodes that fills all those groups but the last and some of it; the
/// first data block is the superblock's, 1 with blocks of 1 KiB and 0 with larger ones, wherever the descriptors lie.
/// How many inodes of the last group it takes, and the counts of blocks and inodes beside, it reads against the
/// groups' descriptors and bitmaps, as it does the inode size and the incompatible features against the tables; so
/// those count where they are not zero, with blocks of at most 64 KiB. A backup of the superblock, which names its own
/// group, 7z does not open: it opens a superblock of group 0 alone. Where a backup names group 0, whether 7z opens
/// the file system in front of it depends on what lies where the descriptors would (with blocks of 4 KiB a backup
/// starts its block, 3 KiB short of where 7z then reads them), so it counts.
vyr::result_t DetectExt(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kExtFieldsRead> read{};
    vyr::ByteRange block;
    const vyr::result_t found = Around(probe, kExtMagicField, read, block);
    if (found != vyr::sOK)
        return found;
    return Found(TakesExtSuperblock(block));
}

bool TakesExtSuperblock(vyr::ByteRange block) noexcept
{
    const auto field = [block](std::size_t at) { return vyr::LoadLe<std::uint32_t>(block, at); };
    const std::uint32_t logBlockSize = field(kExtLogBlockSizeField);
    const std::uint32_t blocksPerGroup = field(kExtBlocksPerGroupField);
    const std::uint32_t inodesPerGroup = field(kExtInodesPerGroupField);
    if (blocksPerGroup == 0 || inodesPerGroup == 0)
        return false;
    std::uint64_t blocks = field(kExtBlocksField);
    if ((field(kExtIncompatibleField) & kExt64BitFeature) != 0)
        blocks |= std::uint64_t{field(kExtBlocksHighField)} << 32;
    const std::uint64_t groups = blocks / blocksPerGroup + (blocks % blocksPerGroup != 0 ? 1 : 0);
    const std::uint64_t inodes = field(kExtInodesField);
    const std::uint64_t inodeGroups = inodes / inodesPerGroup + (inodes % inodesPerGroup != 0 ? 1 : 0);
    const std::uint32_t firstDataBlock = logBlockSize == 0 ? kExtFirstDataBlockOfSmallBlocks : 0;
    return inodes != 0 && blocks != 0 && inodeGroups == groups && field(kExtFirstDataBlockField) == firstDataBlock &&
           logBlockSize <= kExtLargestLogBlockSize && field(kExtFreeBlocksField) <= blocks &&
           field(kExtFreeInodesField) < field(kExtInodesField) &&
           (field(kExtLogClusterSizeField) == 0 || field(kExtLogClusterSizeField) == logBlockSize) &&
           field(kExtClustersPerGroupField) == blocksPerGroup &&
           (field(kExtRevisionField) == 0 || field(kExtFirstInodeField) >= kExtSmallestFirstInode) &&
           vyr::LoadLe<std::uint16_t>(block, kExtBlockGroupField) == 0;
}

// What 7z reads behind the superblock (the kernel's ext4 documentation): the group descriptors in the block behind
// the superblock's, each naming its group's inode bitmap and inode table; and each inode's mode, size, flags and
// block map (twelve blocks and three indirect ones, or an extent tree).
constexpr std::size_t kExtInodeSizeField = 88;
constexpr std::size_t kExtDescriptorSizeField = 254;
constexpr std::uint32_t kExtMetaGroupsFeature = 0x10;
constexpr std::uint64_t kExtSmallDescriptorSize = 32;
constexpr std::uint64_t kExtLargeDescriptorSize = 64;
constexpr std::size_t kExtInodeBitmapField = 4;
constexpr std::size_t kExtInodeTableField = 8;
/// How far behind a block's low half a descriptor of 64 bytes holds its high half.
constexpr std::size_t kExtDescriptorHighHalves = 0x20;
constexpr std::uint64_t kExtOriginalInodeSize = 128;
/// The inode that keeps blocks for the descriptors to grow into, which 7z does not write.
constexpr std::uint64_t kExtResizeInode = 7;
constexpr std::size_t kInodeModeField = 0;
constexpr std::size_t kInodeSizeField = 4;
/// The count of 512-byte sectors that the inode's blocks take, its low half and its high half.
constexpr std::size_t kInodeSectorsField = 28;
constexpr std::size_t kInodeFlagsField = 32;
constexpr std::size_t kInodeBlocksField = 40;
constexpr std::size_t kInodeSizeHighField = 108;
constexpr std::size_t kInodeSectorsHighField = 116;
constexpr std::size_t kInodeFieldsRead = kInodeSectorsHighField + sizeof(std::uint16_t);
constexpr std::uint16_t kInodeTypeMask = 0xF000;
constexpr std::uint16_t kInodeDirectory = 0x4000;
/// A directory entry: its inode, its length, its name's length, then its type and name.
constexpr std::size_t kDirectoryEntryLengthField = 4;
constexpr std::size_t kDirectoryEntryNameLengthField = 6;
constexpr std::uint64_t kDirectoryEntryFixedSize = 8;
constexpr std::uint32_t kInodeExtentsFlag = 0x80000;
constexpr std::uint32_t kInodeInlineDataFlag = 0x10000000;
/// The block map: twelve blocks, then a block of blocks, of blocks of blocks and of those.
constexpr std::size_t kDirectBlocks = 12;
constexpr unsigned kIndirectLevels = 3;
/// An inode of fewer bytes and no blocks holds its data, a link's target or a file's inline data, in the block map
/// itself.
constexpr std::uint64_t kFastLinkLength = 60;
// An extent tree's node: a header of magic, entries and depth, then entries of 12 bytes; a leaf's entry states its
// length (uninitialised above 32768) and its first block's halves, an index's its child's.
constexpr std::uint16_t kExtentMagic = 0xF30A;
constexpr std::size_t kExtentEntriesField = 2;
constexpr std::size_t kExtentDepthField = 6;
constexpr std::size_t kExtentEntrySize = 12;
constexpr std::size_t kExtentLengthField = 4;
constexpr std::size_t kExtentStartHighField = 6;
constexpr std::size_t kExtentStartField = 8;
constexpr std::size_t kExtentIndexChildField = 4;
constexpr std::size_t kExtentIndexChildHighField = 8;
constexpr std::uint16_t kExtentUninitialised = 32768;
/// The deepest extent tree that the kernel builds.
constexpr unsigned kExtentDeepest = 5;
/// The most inodes and blocks that the carry reads: more than the metadata of a file system within 7z's search names,
/// so that a walk that goes on further (a directory that names itself) counts.
constexpr std::uint64_t kExtMostSteps = std::uint64_t{1} << 22;

/// A walk over a file system whose superblock lies whole in covered bytes in front of a room: whether anything that 7z
/// reads of it runs on into the room.
class ExtCarry
{
public:
    explicit ExtCarry(const CarriedHeader& carried) : carried_(carried)
    {
        const vyr::ByteRange superblock = carried.held.subspan(kExtSuperblockOffset);
        const auto field = [superblock](std::size_t at) { return vyr::LoadLe<std::uint32_t>(superblock, at); };
        blockSize_ = std::uint64_t{1024} << field(kExtLogBlockSizeField);
        inodesPerGroup_ = field(kExtInodesPerGroupField);
        inodeSize_ = field(kExtRevisionField) == 0 ? kExtOriginalInodeSize
                                                   : vyr::LoadLe<std::uint16_t>(superblock, kExtInodeSizeField);
        const bool wide = (field(kExtIncompatibleField) & kExt64BitFeature) != 0;
        descriptorSize_ = wide
                              ? std::max<std::uint64_t>(vyr::LoadLe<std::uint16_t>(superblock, kExtDescriptorSizeField),
                                                        kExtSmallDescriptorSize)
                              : kExtSmallDescriptorSize;
        descriptors_ = (std::uint64_t{field(kExtFirstDataBlockField)} + 1) * blockSize_;
        metaGroups_ = (field(kExtIncompatibleField) & kExtMetaGroupsFeature) != 0;
        std::uint64_t blocks = field(kExtBlocksField);
        if (wide)
            blocks |= std::uint64_t{field(kExtBlocksHighField)} << 32;
        const std::uint64_t perGroup = field(kExtBlocksPerGroupField);
        groups_ = blocks / perGroup + (blocks % perGroup != 0 ? 1 : 0);
        blocks_ = blocks;
        inodes_ = field(kExtInodesField);
    }

    /// Whether 7z's reading runs on into the room. 7z opens no file system of which an inode that a bitmap marks is
    /// broken (Inode, BrokenDirectory), so the walk goes on past what reaches the room to find one in covered bytes:
    /// what the room holds, the forger's, mends no covered directory.
    bool Reaches()
    {
        // Descriptors that meta groups scatter the walk does not place.
        if (metaGroups_ || inodeSize_ < kExtOriginalInodeSize)
            return true;
        bool reaches = false;
        vyr::Bytes bitmap;
        for (std::uint64_t group = 0; group < groups_; ++group)
        {
            const std::optional<vyr::ByteRange> descriptor =
                Read(descriptors_ + group * descriptorSize_, descriptorSize_);
            if (!descriptor)
            {
                reaches = true;
                continue;
            }
            const auto bitmapAt = vyr::CheckedMultiply(DescriptorBlock(*descriptor, kExtInodeBitmapField), blockSize_);
            const auto tableAt = vyr::CheckedMultiply(DescriptorBlock(*descriptor, kExtInodeTableField), blockSize_);
            const std::uint64_t inGroup = std::min(inodesPerGroup_, inodes_ - group * inodesPerGroup_);
            const std::uint64_t bitmapSize = (inGroup + 7) / 8;
            // The inodes that the bitmap marks are read behind it, so it is copied out of the bytes read.
            if (!bitmapAt || !CopiedBlock(*bitmapAt, bitmapSize, bitmap))
            {
                if (failed_)
                    return false;
                reaches = true;
                continue;
            }
            for (std::uint64_t index = 0; index < inGroup; ++index)
            {
                if ((bitmap[static_cast<std::size_t>(index / 8)] & (1U << (index % 8))) == 0)
                    continue;
                const std::uint64_t number = group * inodesPerGroup_ + index + 1;
                if (number == kExtResizeInode)
                    continue;
                if (!tableAt)
                {
                    reaches = true;
                    break;
                }
                if (Inode(*tableAt, index))
                    reaches = true;
                if (failed_ || refused_)
                    return false;
            }
        }
        return reaches;
    }

private:
    /// The `size` bytes from `at` of the file system, from the covered bytes that the pass holds or read on through
    /// the file (CoveredAt): none where they run on into the room or cannot be read, which counts.
    std::optional<vyr::ByteRange> Read(std::uint64_t at, std::uint64_t size) const
    {
        return CoveredAt(carried_, at, size);
    }

    /// Copies the `size` bytes from `at` into `copy`, paid for as a step of the walk, for a walk that reads on behind
    /// them: false where the walk stops, with `failed_` set where it spent the budget, and the bytes counting
    /// otherwise.
    bool CopiedBlock(std::uint64_t at, std::uint64_t size, vyr::Bytes& copy)
    {
        const std::optional<vyr::ByteRange> bytes = Read(at, size);
        if (!bytes || !Step(size))
            return false;
        copy.assign(bytes->begin(), bytes->end());
        return true;
    }

    /// Whether a block of a file's data reaches into the room.
    bool InRoom(std::uint64_t block, std::uint64_t length) const noexcept
    {
        const auto at = vyr::CheckedMultiply(block, blockSize_);
        const auto end = at ? vyr::CheckedAdd(*at, length) : std::nullopt;
        return !end || *end > carried_.toRoom;
    }

    bool Step(std::uint64_t bytes)
    {
        if (++steps_ > kExtMostSteps)
            return false;
        if (!Spend(carried_, bytes))
            failed_ = true;
        return !failed_;
    }

    /// A block that a group's descriptor names, by its low half and, in descriptors of 64 bytes, its high half.
    std::uint64_t DescriptorBlock(vyr::ByteRange descriptor, std::size_t field) const noexcept
    {
        std::uint64_t block = vyr::LoadLe<std::uint32_t>(descriptor, field);
        if (descriptorSize_ >= kExtLargeDescriptorSize)
            block |= std::uint64_t{vyr::LoadLe<std::uint32_t>(descriptor, field + kExtDescriptorHighHalves)} << 32;
        return block;
    }

    /// The inode at `slot` of the group whose inode table lies at `tableAt`: its blocks, a file's, a directory's or a
    /// link's, that 7z writes or reads the names from.
    bool Inode(std::uint64_t tableAt, std::uint64_t slot)
    {
        const auto at = vyr::CheckedAdd(tableAt, slot * inodeSize_);
        const std::optional<vyr::ByteRange> read =
            at ? Read(*at, std::max<std::uint64_t>(inodeSize_, kInodeFieldsRead)) : std::nullopt;
        if (!read)
            return true;
        if (!Step(inodeSize_))
            return !failed_;
        // 7z opens nothing of a file system of which a marked inode's extra fields run past the inode (measured on
        // each size of them, in an inode that a directory names and one that none does).
        if (inodeSize_ > kExtOriginalInodeSize && read->size() >= kExtOriginalInodeSize + sizeof(std::uint16_t) &&
            vyr::LoadLe<std::uint16_t>(*read, kExtOriginalInodeSize) > inodeSize_ - kExtOriginalInodeSize)
        {
            refused_ = true;
            return false;
        }
        // The blocks that the inode's map names are read behind it.
        std::array<std::uint8_t, kInodeFieldsRead> fields;
        std::copy_n(read->begin(), fields.size(), fields.begin());
        const vyr::ByteRange inode = fields;
        const std::uint16_t type = vyr::LoadLe<std::uint16_t>(inode, kInodeModeField) & kInodeTypeMask;
        const std::uint32_t flags = vyr::LoadLe<std::uint32_t>(inode, kInodeFlagsField);
        const std::uint64_t size = vyr::LoadLe<std::uint32_t>(inode, kInodeSizeField) |
                                   std::uint64_t{vyr::LoadLe<std::uint32_t>(inode, kInodeSizeHighField)} << 32;
        if (type == kInodeDirectory && (flags & (kInodeInlineDataFlag | kInodeExtentsFlag)) == 0 && size != 0 &&
            BrokenDirectory(vyr::LoadLe<std::uint32_t>(inode, kInodeBlocksField)))
        {
            refused_ = true;
            return false;
        }
        // 7z takes the block map for the data itself by the inode's size and block count alone, whatever its type
        // or its inline-data flag say: a link of fewer than 60 bytes or a file of inline data that a count of blocks
        // makes slow, or an inline file of 60 bytes or more, it reads by its block map (measured on ext2 links and
        // ext4 inline files that mke2fs -d made, their size, count, flags and map changed with debugfs).
        const std::uint64_t sectors = vyr::LoadLe<std::uint32_t>(inode, kInodeSectorsField) |
                                      std::uint64_t{vyr::LoadLe<std::uint16_t>(inode, kInodeSectorsHighField)} << 32;
        if (size == 0 || (size < kFastLinkLength && sectors == 0 && (flags & kInodeExtentsFlag) == 0))
            return false;
        left_ = size;
        const vyr::ByteRange map = inode.subspan(kInodeBlocksField, kFastLinkLength);
        if ((flags & kInodeExtentsFlag) != 0)
            return ExtentNode(map, kExtentDeepest);
        for (std::size_t index = 0; index < kDirectBlocks; ++index)
        {
            if (MapBlock(vyr::LoadLe<std::uint32_t>(map, index * sizeof(std::uint32_t))))
                return true;
        }
        for (unsigned level = 1; level <= kIndirectLevels; ++level)
        {
            if (Indirect(vyr::LoadLe<std::uint32_t>(map, (kDirectBlocks + level - 1) * sizeof(std::uint32_t)), level))
                return true;
        }
        return false;
    }

    /// Whether a directory's first block, by its block map, lies in covered bytes and holds an entry by which 7z opens
    /// nothing of the file system: one shorter than its fixed part or its name, one that runs past the block or leaves
    /// the block's end, or one of an inode past the count (measured on ext2 file systems that mke2fs -d made, each
    /// field of the root's entries changed, and a directory that no other names). A disk image's clusters that skip the
    /// volume's empty blocks put other bytes where the volume, read raw from its superblock, has its directories.
    bool BrokenDirectory(std::uint32_t first)
    {
        const auto at = vyr::CheckedMultiply(std::uint64_t{first}, blockSize_);
        const std::optional<vyr::ByteRange> block = at && first != 0 ? Read(*at, blockSize_) : std::nullopt;
        if (!block || !Step(blockSize_))
            return false;
        for (std::uint64_t offset = 0; offset < block->size();)
        {
            if (block->size() - offset < kDirectoryEntryFixedSize)
                return true;
            const auto entry = static_cast<std::size_t>(offset);
            const std::uint64_t length = vyr::LoadLe<std::uint16_t>(*block, entry + kDirectoryEntryLengthField);
            const std::uint64_t nameLength = (*block)[entry + kDirectoryEntryNameLengthField];
            if (length < kDirectoryEntryFixedSize + nameLength || length > block->size() - offset ||
                vyr::LoadLe<std::uint32_t>(*block, entry) > inodes_)
                return true;
            offset += length;
        }
        return false;
    }

    /// Whether a block map's block, past the file system's count of blocks, ends the walk over the inode: 7z writes
    /// nothing of a file whose map names one, a block of its data or of its map (measured with the file system's
    /// file longer than its count).
    bool PastCount(std::uint32_t block)
    {
        if (block < blocks_)
            return false;
        left_ = 0;
        return true;
    }

    /// A block of a file's data by its block map.
    bool MapBlock(std::uint32_t block) { return !PastCount(block) && Blocks(block, 1); }

    /// A block of block numbers, `level` deep.
    bool Indirect(std::uint32_t block, unsigned level)
    {
        if (block == 0 || left_ == 0 || PastCount(block))
            return false;
        const auto at = vyr::CheckedMultiply(std::uint64_t{block}, blockSize_);
        vyr::Bytes numbers;
        if (!at || !CopiedBlock(*at, blockSize_, numbers))
            return !failed_;
        for (std::size_t index = 0; index + sizeof(std::uint32_t) <= numbers.size() && left_ != 0;
             index += sizeof(std::uint32_t))
        {
            const std::uint32_t next = vyr::LoadLe<std::uint32_t>(numbers, index);
            if (level == 1 ? MapBlock(next) : Indirect(next, level - 1))
                return true;
        }
        return false;
    }

    /// A node of an extent tree, in the block map or in a block of its own.
    bool ExtentNode(vyr::ByteRange node, unsigned depthLeft)
    {
        if (node.size() < kExtentEntrySize || vyr::LoadLe<std::uint16_t>(node, 0) != kExtentMagic)
            return false;
        const std::uint16_t entries = vyr::LoadLe<std::uint16_t>(node, kExtentEntriesField);
        const std::uint16_t depth = vyr::LoadLe<std::uint16_t>(node, kExtentDepthField);
        for (std::size_t index = 1; index <= entries && (index + 1) * kExtentEntrySize <= node.size(); ++index)
        {
            const vyr::ByteRange entry = node.subspan(index * kExtentEntrySize, kExtentEntrySize);
            if (depth == 0)
            {
                std::uint16_t length = vyr::LoadLe<std::uint16_t>(entry, kExtentLengthField);
                if (length > kExtentUninitialised)
                    length -= kExtentUninitialised;
                const std::uint64_t start = vyr::LoadLe<std::uint32_t>(entry, kExtentStartField) |
                                            std::uint64_t{vyr::LoadLe<std::uint16_t>(entry, kExtentStartHighField)}
                                                << 32;
                if (Blocks(start, length))
                    return true;
                continue;
            }
            if (depthLeft == 0)
                return true;
            const std::uint64_t child = vyr::LoadLe<std::uint32_t>(entry, kExtentIndexChildField) |
                                        std::uint64_t{vyr::LoadLe<std::uint16_t>(entry, kExtentIndexChildHighField)}
                                            << 32;
            const auto at = vyr::CheckedMultiply(child, blockSize_);
            vyr::Bytes block;
            if (!at || !CopiedBlock(*at, blockSize_, block))
                return !failed_;
            if (ExtentNode(block, depthLeft - 1))
                return true;
        }
        return false;
    }

    /// `count` blocks from `first` of the inode's data, as far as its size, which reach into the room or not. A hole
    /// (block 0) holds nothing.
    bool Blocks(std::uint64_t first, std::uint64_t count)
    {
        const auto bytes = vyr::CheckedMultiply(count, blockSize_);
        const std::uint64_t length = bytes ? std::min(left_, *bytes) : left_;
        left_ -= length;
        return first != 0 && length != 0 && InRoom(first, length);
    }

    const CarriedHeader& carried_;
    std::uint64_t blockSize_ = 0;
    std::uint64_t inodesPerGroup_ = 0;
    std::uint64_t inodeSize_ = 0;
    std::uint64_t descriptorSize_ = 0;
    /// Where the group descriptors start in the file system.
    std::uint64_t descriptors_ = 0;
    bool metaGroups_ = false;
    std::uint64_t groups_ = 0;
    std::uint64_t blocks_ = 0;
    std::uint64_t inodes_ = 0;
    /// The bytes of the inode being walked that the walk has not come to.
    std::uint64_t left_ = 0;
    std::uint64_t steps_ = 0;
    /// The walk spent the checks' budget.
    bool failed_ = false;
    /// The walk came to an inode or a directory by which 7z opens nothing of the file system.
    bool refused_ = false;
};

/// A superblock that lies whole in covered bytes in front of a room of a file that 7z does not recognise, which 7z
/// takes (DetectExt): 7z reads each group's descriptor and inode bitmap, and every inode that a bitmap marks, whatever
/// its mode or links (one that no directory names it writes under [UNKNOWN], a journal's under [SYS]; it writes
/// nothing of a file system whose bitmap leaves out an inode that a directory names, and not the resize inode), and
/// writes each inode's blocks, by its block map or its extent tree, as far as its size: a file's data, a directory's
/// names, a link's target. So the file system reaches the room where a descriptor, a bitmap, a marked inode, a block
/// of the map or a node of the tree lies in the room, or where an inode's block reaches into the room (measured on ext2
/// and ext4 file systems that mke2fs -d made, behind 0 and 4 KiB of a part, and on inodes unlinked, freed, of no mode
/// and of no links, with debugfs); one with meta groups, whose descriptors the walk does not place, counts. Free blocks
/// and free inodes 7z does not read. The walk reads on through the file (CoveredAt), wherever in front of the room the
/// groups' bitmaps, inodes and map blocks lie: mke2fs puts each group's bitmaps and inode table at the group's start,
/// however far into the file system. A file system of which 7z refuses a directory in covered bytes it opens not at
/// all (ExtCarry::BrokenDirectory), and reads nothing of the room.
bool CarryExt(const CarriedHeader& carried)
{
    if (carried.toRoom < kExtSuperblockOffset + kExtFieldsRead ||
        carried.held.size() < kExtSuperblockOffset + kExtFieldsRead)
        return false;
    // The candidate as the search takes it: its predicate reads the superblock from where the pass holds it.
    if (!TakesExtSuperblock(carried.held.subspan(kExtSuperblockOffset, kExtFieldsRead)))
        return false;
    return ExtCarry(carried).Reaches();
}

// The counts lie in front of the magic, so a superblock whose counts lie in the room counts where its magic lies in
// covered bytes behind it.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ext, kExtMagic, DetectExt, kExtSuperblockOffset + kExtMagicField, SevenZipSearchReach,
     HeaderBefore(kExtFieldsRead - kExtMagicField), kExtMagicField, 0, CarryExt, UINT64_MAX, nullptr, UINT64_MAX,
     StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kExtKind = {
    "ext",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file",
    "the magic starting in the first 8 MiB of any file, the superblock 1024 bytes into the file system, its magic in "
    "covered bytes behind the room too where its counts lie in it; in covered bytes in front of a room in the first 8 "
    "MiB, where the descriptors, inodes, directories, block maps or files' blocks that 7z walks from the root reach "
    "into the room (CarryExt)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
