// ARJ: a main header whose CRC-32 holds and a file header behind it, as arj, 7z and unar find them in the first 16 MiB.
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
constexpr std::size_t kArjExtendedSizeField = 2;
/// arj and 7z refuse a larger basic header.
constexpr std::uint16_t kArjLongestHeader = 2600;
/// arj searches the first 16 MiB of any file for a main header, passing over those whose CRC does not hold; 7z with
/// -tarj the first 8 MiB.
constexpr std::uint64_t kArjSearchEnd = 0x1000000;

/// The file header behind the main header's extended headers at `position`: each a size, then as many bytes and a
/// CRC-32, up to one of size 0; then a header whose basic header, of a size that arj and 7z read, holds more than its
/// fixed fields, whatever its CRC (unar lists it so). A run that leaves what a check reads counts unread.
vyr::result_t HasArjFileHeader(const ArchiveProbe& probe, std::uint64_t position)
{
    for (;;)
    {
        std::uint16_t extended = 0;
        const vyr::result_t read =
            MatchRecord<kArjExtendedSizeField>(probe, position, [&extended](vyr::ByteRange field) {
                extended = vyr::LoadLe<std::uint16_t>(field);
                return true;
            });
        if (read != vyr::sOK)
            return read;
        position += kArjExtendedSizeField;
        if (extended == 0)
            break;
        position += std::uint64_t{extended} + kArjCrcSize;
        if (position - probe.position > kCheckReach)
            return Found(position < probe.fileSize);
    }
    if (position - probe.position > kCheckReach)
        return Found(position < probe.fileSize);
    return MatchRecord<kArjBasicHeaderField + 1>(probe, position, [](vyr::ByteRange header) {
        const auto size = vyr::LoadLe<std::uint16_t>(header, kArjSizeField);
        return vyr::ByteRange(header).first(sizeof kArjMagic) == vyr::ByteRange(kArjMagic) && size != 0 &&
               size <= kArjLongestHeader && header[kArjBasicHeaderField] < size;
    });
}

/// Measured on mutations of every field of the main and file headers, at the start of a part and at odd places of
/// plain files and executables: arj lists an archive from the first main header in the first 16 MiB of any file whose
/// size is within its limit and whose CRC-32 holds, whatever its type (7z with -tarj and unar want the type of a main
/// header as well), and writes the file of a header behind it (HasArjFileHeader).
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
    const vyr::result_t holds = HasCrc32(probe, probe.position, basicHeader, size, UINT32_MAX, crc);
    if (holds != vyr::sOK)
        return holds;
    return HasArjFileHeader(probe, basicHeader + size + kArjCrcSize);
}

constexpr SignedArchiveDetector kDetectors[] = {
    // A JAR's end record ends with the comment's length, which the forger writes: a main header's magic may stand
    // there, its rest in the comment.
    {UncoveredArchive::Arj, kArjMagic, DetectArj, 0, nullptr, sizeof kArjMagic},
};

} // namespace

constinit const ArchiveKind kArjKind = {
    "ARJ",
    "arj, 7z -tarj, unar",
    "starting in the first 16 MiB of any file; the main header, its CRC and a file header's front within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
