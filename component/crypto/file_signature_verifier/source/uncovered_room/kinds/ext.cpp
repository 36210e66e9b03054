// ext2, ext3, ext4: a superblock whose counts, sizes and first inode 7z takes, found by its magic.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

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
    const auto field = [block](std::size_t at) { return vyr::LoadLe<std::uint32_t>(block, at); };
    const std::uint32_t logBlockSize = field(kExtLogBlockSizeField);
    const std::uint32_t blocksPerGroup = field(kExtBlocksPerGroupField);
    const std::uint32_t inodesPerGroup = field(kExtInodesPerGroupField);
    if (blocksPerGroup == 0 || inodesPerGroup == 0)
        return vyr::sFalse;
    std::uint64_t blocks = field(kExtBlocksField);
    if ((field(kExtIncompatibleField) & kExt64BitFeature) != 0)
        blocks |= std::uint64_t{field(kExtBlocksHighField)} << 32;
    const std::uint64_t groups = blocks / blocksPerGroup + (blocks % blocksPerGroup != 0 ? 1 : 0);
    const std::uint64_t inodes = field(kExtInodesField);
    const std::uint64_t inodeGroups = inodes / inodesPerGroup + (inodes % inodesPerGroup != 0 ? 1 : 0);
    const std::uint32_t firstDataBlock = logBlockSize == 0 ? kExtFirstDataBlockOfSmallBlocks : 0;
    return Found(inodes != 0 && blocks != 0 && inodeGroups == groups &&
                 field(kExtFirstDataBlockField) == firstDataBlock && logBlockSize <= kExtLargestLogBlockSize &&
                 field(kExtFreeBlocksField) <= blocks && field(kExtFreeInodesField) < field(kExtInodesField) &&
                 (field(kExtLogClusterSizeField) == 0 || field(kExtLogClusterSizeField) == logBlockSize) &&
                 field(kExtClustersPerGroupField) == blocksPerGroup &&
                 (field(kExtRevisionField) == 0 || field(kExtFirstInodeField) >= kExtSmallestFirstInode) &&
                 vyr::LoadLe<std::uint16_t>(block, kExtBlockGroupField) == 0);
}

// The counts lie in front of the magic, so a superblock whose counts lie in the room counts where its magic lies in
// covered bytes behind it.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ext, kExtMagic, DetectExt, kExtSuperblockOffset + kExtMagicField, SevenZipSearchReach,
     HeaderBefore(kExtFieldsRead - kExtMagicField), kExtMagicField},
};

} // namespace

constinit const ArchiveKind kExtKind = {
    "ext",
    "7z, told no type, in a file that it does not recognise",
    "the magic starting in the first 8 MiB of such a file, the superblock 1024 bytes into the file system, its magic "
    "in "
    "covered bytes behind the room too where its counts lie in it",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
