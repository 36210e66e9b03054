// HFS+ and HFSX: a volume header whose catalogue file lies in the volume, as 7z takes it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>
#include <bit>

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
// The catalogue's first node, its header node: a node descriptor of 14 bytes, then the header record, whose node size
// (16-bit) lies at 32 of the node and its count of nodes at 36.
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
vyr::result_t DetectHfsPlus(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kFieldsRead);
    if (!header || probe.position < kVolumeHeaderOffset)
        return vyr::sFalse;
    const auto blockSize = vyr::LoadBe<std::uint32_t>(*header, kBlockSizeField);
    const std::uint64_t blocks = vyr::LoadBe<std::uint32_t>(*header, kBlocksField);
    if (vyr::LoadBe<std::uint32_t>(*header, kFilesField) > kMostFiles ||
        vyr::LoadBe<std::uint32_t>(*header, kFoldersField) > kMostFolders || !std::has_single_bit(blockSize))
        return vyr::sFalse;
    std::uint64_t extentBlocks = 0;
    for (std::size_t index = 0; index < kExtents; ++index)
    {
        const std::size_t extent = kCatalogueExtentsField + index * kExtentSize;
        const std::uint64_t first = vyr::LoadBe<std::uint32_t>(*header, extent);
        const std::uint64_t count = vyr::LoadBe<std::uint32_t>(*header, extent + sizeof(std::uint32_t));
        if (count != 0 && first + count > blocks)
            return vyr::sFalse;
        extentBlocks += count;
    }
    const std::uint64_t catalogueBlocks = vyr::LoadBe<std::uint32_t>(*header, kCatalogueBlocksField);
    const std::uint64_t catalogueBytes = catalogueBlocks * blockSize;
    if (extentBlocks != catalogueBlocks || vyr::LoadBe<std::uint64_t>(*header, kCatalogueLengthField) > catalogueBytes)
        return vyr::sFalse;
    const std::uint64_t node = probe.position - kVolumeHeaderOffset +
                               std::uint64_t{vyr::LoadBe<std::uint32_t>(*header, kCatalogueExtentsField)} * blockSize;
    std::array<std::uint8_t, kTotalNodesField + sizeof(std::uint32_t) - kNodeSizeField> read{};
    vyr::ByteRange fields;
    const vyr::result_t found = At(probe, node + kNodeSizeField, read, fields);
    if (found != vyr::sOK)
        return found;
    const auto nodeSize = vyr::LoadBe<std::uint16_t>(fields, 0);
    const std::uint64_t nodes = vyr::LoadBe<std::uint32_t>(fields, kTotalNodesField - kNodeSizeField);
    return Found(std::has_single_bit(nodeSize) && nodeSize >= kSmallestNode && nodes * nodeSize == catalogueBytes);
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The 1024 bytes
// in front of the volume header are read as nothing, and the catalogue lies where the header's fields say: the volume's
// start may lie in covered bytes, its header in the room.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::HfsPlus, kHfsPlusMagic, DetectHfsPlus, kVolumeHeaderOffset, SevenZipSearchReach,
     HeaderBefore(kFieldsRead)},
    {UncoveredArchive::HfsPlus, kHfsxMagic, DetectHfsPlus, kVolumeHeaderOffset, SevenZipSearchReach,
     HeaderBefore(kFieldsRead)},
};

} // namespace

constinit const ArchiveKind kHfsPlusKind = {
    "HFS+, HFSX",
    "7z, told no type, in a file that it does not recognise",
    "the signature starting in the first 8 MiB of such a file, the volume header 1024 bytes into the volume",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
