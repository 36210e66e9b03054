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
constexpr std::size_t kExtLogBlockSizeField = 24;
constexpr std::size_t kExtLogClusterSizeField = 28;
constexpr std::size_t kExtBlocksPerGroupField = 32;
constexpr std::size_t kExtClustersPerGroupField = 36;
constexpr std::size_t kExtInodesPerGroupField = 40;
constexpr std::size_t kExtRevisionField = 76;
constexpr std::size_t kExtFirstInodeField = 84;
constexpr std::size_t kExtFieldsRead = kExtFirstInodeField + sizeof(std::uint32_t);
constexpr std::uint32_t kExtLargestLogBlockSize = 6;
/// The first inode that a superblock of a revision from 1 on may name for files: those in front are the system's.
constexpr std::uint32_t kExtSmallestFirstInode = 11;

/// 7z finds the superblock by its magic, in front of which lie the counts. Measured on mutations of every field of
/// the superblocks that mke2fs writes for ext2 and for ext4 with checksums of its metadata: 7z takes no more free
/// blocks than blocks and fewer free inodes than inodes, clusters of the blocks' size (or of no size stated: a log of
/// 0) and as many in a group as blocks, a first inode from kExtSmallestFirstInode on, any feature flags, states,
/// revisions, creators and times, and no superblock checksum. It reads the counts of inodes and blocks, the sizes of
/// groups and blocks, the inode size, the first data block and the incompatible features against the groups'
/// descriptors and tables, so those count where they are not zero, with blocks of at most 64 KiB.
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
    return Found(field(kExtInodesField) != 0 && field(kExtBlocksField) != 0 &&
                 logBlockSize <= kExtLargestLogBlockSize && blocksPerGroup != 0 &&
                 field(kExtInodesPerGroupField) != 0 && field(kExtFreeBlocksField) <= field(kExtBlocksField) &&
                 field(kExtFreeInodesField) < field(kExtInodesField) &&
                 (field(kExtLogClusterSizeField) == 0 || field(kExtLogClusterSizeField) == logBlockSize) &&
                 field(kExtClustersPerGroupField) == blocksPerGroup &&
                 (field(kExtRevisionField) == 0 || field(kExtFirstInodeField) >= kExtSmallestFirstInode));
}

// The counts lie in front of the magic, so a superblock whose counts lie in the room counts where its magic lies in
// covered bytes behind it.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ext, kExtMagic, DetectExt, kExtSuperblockOffset + kExtMagicField, SevenZipSearchReach, 0,
     kExtMagicField},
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
