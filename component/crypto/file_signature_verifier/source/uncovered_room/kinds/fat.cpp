// FAT: a boot sector that jumps and states a sector size, found by its last two bytes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// FAT: a boot sector of 512 bytes that ends with 0x55 0xAA, starts with a jump (a short one and a NOP, or a near one)
// and states a sector size of 512 to 4096 bytes at 11.
constexpr std::uint8_t kFatBootMagic[] = {0x55, 0xAA};
constexpr std::size_t kFatBootMagicField = 510;
constexpr std::size_t kFatBootSectorSize = 512;
constexpr std::uint8_t kFatShortJump = 0xEB;
constexpr std::uint8_t kFatNop = 0x90;
constexpr std::size_t kFatNopField = 2;
constexpr std::uint8_t kFatNearJump = 0xE9;
constexpr std::size_t kFatSectorSizeField = 11;
constexpr std::uint16_t kFatSmallestSector = 512;
constexpr std::uint16_t kFatLargestSector = 4096;

/// 7z finds the boot sector by its last two bytes, so the sector lies in front of them, where the view may not reach.
vyr::result_t DetectFat(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kFatBootSectorSize> read{};
    vyr::ByteRange sector;
    const vyr::result_t found = Around(probe, kFatBootMagicField, read, sector);
    if (found != vyr::sOK)
        return found;
    return Found(StartsAsFatBootSector(sector));
}

} // namespace

bool StartsAsFatBootSector(vyr::ByteRange start) noexcept
{
    if (start.size() < kFatBootSectorStart)
        return false;
    const bool jumps = (start[0] == kFatShortJump && start[kFatNopField] == kFatNop) || start[0] == kFatNearJump;
    const auto sectorSize = vyr::LoadLe<std::uint16_t>(start, kFatSectorSizeField);
    return jumps && sectorSize >= kFatSmallestSector && sectorSize <= kFatLargestSector &&
           (sectorSize & (sectorSize - 1)) == 0;
}

namespace {

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Fat, kFatBootMagic, DetectFat, kFatBootMagicField},
};

} // namespace

constinit const ArchiveKind kFatKind = {
    "FAT",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file, the sector in front of its last two bytes",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
