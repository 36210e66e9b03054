// FAT: a boot sector that jumps past its parameter block and states a layout that 7z takes, found by its last two
// bytes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>
#include <bit>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// FAT: a boot sector of 512 bytes that ends with 0x55 0xAA and starts with a jump, and the BIOS parameter block
// behind it.
constexpr std::size_t kFatBootSectorSize = 512;
constexpr std::size_t kFatSectorSizeField = 11;
constexpr std::size_t kFatClusterField = 13;
constexpr std::size_t kFatReservedField = 14;
constexpr std::size_t kFatCountField = 16;
constexpr std::size_t kFatRootEntriesField = 17;
constexpr std::size_t kFatSectorsField = 19;
constexpr std::size_t kFatSectors32Field = 32;
constexpr std::size_t kFatBootSignatureField = 38;
constexpr std::uint16_t kFatSmallestSector = 512;
constexpr std::uint16_t kFatLargestSector = 4096;
constexpr std::uint32_t kFatDirectoryEntrySize = 32;
constexpr std::size_t kFatSizeField = 22;
/// The extended boot signature, which says that the parameter block runs on to kFatExtendedBlockEnd.
constexpr std::uint8_t kFatExtendedBootSignature = 0x29;
/// Where the parameter block ends: without the extended one, with it, and that of FAT32 (whose FAT size in 16 bits is
/// zero), with its extended one or not.
constexpr std::uint32_t kFatBlockEnd = 0x26;
constexpr std::uint32_t kFatExtendedBlockEnd = 0x3E;
constexpr std::uint32_t kFat32BlockEnd = 0x5A;
constexpr std::int32_t kByteValues = 256;

/// Where the boot sector's jump leads, measured on 7z for each displacement of volumes that mformat made: nowhere (a
/// displacement of 0), to itself, or forward behind the whole parameter block; but for FAT32, also to the end of the
/// block without its extension.
bool JumpsAsFatBootSector(vyr::ByteRange start) noexcept
{
    std::int32_t displacement = 0;
    std::int32_t next = 0;
    if (!StartsWithBootJump(start))
        return false;
    if (start[0] == kBootShortJump)
    {
        // A displacement from -128 to 127, in two's complement.
        displacement = start[1] < kByteValues / 2 ? start[1] : start[1] - kByteValues;
        next = 2;
    }
    else
    {
        displacement = static_cast<std::int16_t>(vyr::LoadLe<std::uint16_t>(start, 1));
        next = 3;
    }
    const std::int32_t target = next + displacement;
    if (displacement == 0 || target == 0)
        return true;
    if (vyr::LoadLe<std::uint16_t>(start, kFatSizeField) == 0)
        return target >= static_cast<std::int32_t>(kFat32BlockEnd);
    const std::uint32_t end =
        start[kFatBootSignatureField] == kFatExtendedBootSignature ? kFatExtendedBlockEnd : kFatBlockEnd;
    return target == static_cast<std::int32_t>(kFatBlockEnd) || target >= static_cast<std::int32_t>(end);
}

/// 7z finds the boot sector by its last two bytes, so the sector lies in front of them, where the view may not reach.
/// Measured on mutations of every field of a volume that mformat made: the jump (JumpsAsFatBootSector), a sector
/// size of a power of two from 512 to 4096, sectors per cluster of a power of two, reserved sectors, a FAT, a root
/// directory of whole sectors and a count of sectors in 16 or 32 bits, none of them zero. Where the reserved sectors,
/// the FATs and the root directory then lie, and whether they fit the volume, 7z reads from the sectors themselves
/// (the media byte at the FAT's start, the directory's entries), which a forger writes to match, so they count for
/// nothing here; the OEM name, the media byte, the geometry, the hidden sectors and the extended fields count for
/// nothing in 7z either.
vyr::result_t DetectFat(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kFatBootSectorSize> read{};
    vyr::ByteRange sector;
    const vyr::result_t found = Around(probe, kBootSectorSignatureField, read, sector);
    if (found != vyr::sOK)
        return found;
    return Found(StartsAsFatBootSector(sector));
}

} // namespace

bool StartsAsFatBootSector(vyr::ByteRange start) noexcept
{
    if (start.size() < kFatBootSectorStart)
        return false;
    const auto sectorSize = vyr::LoadLe<std::uint16_t>(start, kFatSectorSizeField);
    const std::uint8_t cluster = start[kFatClusterField];
    const auto rootEntries = vyr::LoadLe<std::uint16_t>(start, kFatRootEntriesField);
    return JumpsAsFatBootSector(start) && sectorSize >= kFatSmallestSector && sectorSize <= kFatLargestSector &&
           std::has_single_bit(sectorSize) && std::has_single_bit(cluster) &&
           vyr::LoadLe<std::uint16_t>(start, kFatReservedField) != 0 && start[kFatCountField] != 0 &&
           (rootEntries * kFatDirectoryEntrySize) % sectorSize == 0 &&
           (vyr::LoadLe<std::uint16_t>(start, kFatSectorsField) != 0 ||
            vyr::LoadLe<std::uint32_t>(start, kFatSectors32Field) != 0);
}

namespace {

// 7z takes the sector whatever its boot code holds, so a sector whose jump and sizes lie in the room counts where its
// last two bytes lie in covered bytes behind it, and its tables and files in room further on, as the sizes place them.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Fat, kBootSectorSignature, DetectFat, kBootSectorSignatureField, SevenZipSearchReach, 0,
     kBootSectorSignatureField},
};
static_assert(kBootSectorSignatureField <= kReachAfter);

} // namespace

constinit const ArchiveKind kFatKind = {
    "FAT",
    "7z, told no type or -tfat, in a file that it does not recognise",
    "the last two bytes starting in the first 8 MiB of such a file, the sector in front of them, which may lie in "
    "covered bytes behind the room where the sector's first byte lies in it",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
