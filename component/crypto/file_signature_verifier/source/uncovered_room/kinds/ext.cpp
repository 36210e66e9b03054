// ext2, ext3, ext4: a superblock whose counts are not zero, found by its magic.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ext: the superblock, 1024 bytes into the file system, with its magic at 56, with counts of inodes and blocks, of
// blocks and inodes per group that are not zero, and blocks of at most 64 KiB (a log of 6 over 1 KiB) at 24.
constexpr std::uint8_t kExtMagic[] = {0x53, 0xEF};
constexpr std::uint64_t kExtSuperblockOffset = 1024;
constexpr std::size_t kExtMagicField = 56;
constexpr std::size_t kExtInodesField = 0;
constexpr std::size_t kExtBlocksField = 4;
constexpr std::size_t kExtLogBlockSizeField = 24;
constexpr std::size_t kExtBlocksPerGroupField = 32;
constexpr std::size_t kExtInodesPerGroupField = 40;
constexpr std::size_t kExtFieldsRead = 44;
constexpr std::uint32_t kExtLargestLogBlockSize = 6;

/// 7z finds the superblock by its magic, in front of which lie the counts.
vyr::result_t DetectExt(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kExtFieldsRead> read{};
    vyr::ByteRange block;
    const vyr::result_t found = Around(probe, kExtMagicField, read, block);
    if (found != vyr::sOK)
        return found;
    return Found(vyr::LoadLe<std::uint32_t>(block, kExtInodesField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(block, kExtBlocksField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(block, kExtLogBlockSizeField) <= kExtLargestLogBlockSize &&
                 vyr::LoadLe<std::uint32_t>(block, kExtBlocksPerGroupField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(block, kExtInodesPerGroupField) != 0);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Ext, kExtMagic, DetectExt, kExtSuperblockOffset + kExtMagicField},
};

} // namespace

constinit const ArchiveKind kExtKind = {
    "ext",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file, the superblock 1024 bytes into the file system",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
