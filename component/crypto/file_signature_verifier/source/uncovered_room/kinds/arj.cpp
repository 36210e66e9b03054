// ARJ: a main header whose CRC-32 holds, as arj and 7z find it in the first 16 MiB of a file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <climits>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ARJ (its technical notes): the header's magic and size, the basic header of that size, its CRC-32, then extended
// headers. The first is the archive's main header.
constexpr std::uint8_t kArjMagic[] = {0x60, 0xEA};
constexpr std::size_t kArjSizeField = 2;
constexpr std::size_t kArjBasicHeaderField = 4;
constexpr std::size_t kArjCrcSize = 4;
/// arj and 7z refuse a larger basic header.
constexpr std::uint16_t kArjLongestHeader = 2600;
/// arj searches the first 16 MiB of any file for a main header, passing over those whose CRC does not hold; 7z with
/// -tarj the first 8 MiB.
constexpr std::uint64_t kArjSearchEnd = 0x1000000;

/// arj lists an archive from the first main header in the first 16 MiB of any file whose size is within its limit
/// and whose CRC-32 holds, whatever its type; 7z with -tarj wants the type of a main header as well.
vyr::result_t DetectArj(const ArchiveProbe& probe)
{
    if (probe.position >= kArjSearchEnd)
        return vyr::sFalse;
    std::uint16_t size = 0;
    const vyr::result_t read = MatchRecord<kArjBasicHeaderField>(probe, probe.position, [&size](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kArjSizeField);
        return size != 0 && size <= kArjLongestHeader;
    });
    if (read != vyr::sOK)
        return read;
    const std::uint64_t basicHeader = probe.position + kArjBasicHeaderField;
    std::uint32_t crc = 0;
    const vyr::result_t stated = MatchRecord<kArjCrcSize>(probe, basicHeader + size, [&crc](vyr::ByteRange field) {
        crc = vyr::LoadLe<std::uint32_t>(field);
        return true;
    });
    if (stated != vyr::sOK)
        return stated;
    return HasCrc32(probe, probe.position, basicHeader, size, UINT32_MAX, crc);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Arj, kArjMagic, DetectArj},
};

} // namespace

constinit const ArchiveKind kArjKind = {
    "ARJ",
    "arj, 7z -tarj",
    "starting in the first 16 MiB of any file; the basic header and its CRC within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
