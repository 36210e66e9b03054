// ARJ: a main header whose CRC-32 holds and a file header behind it, as arj, 7z and unar find them in the first 16 MiB.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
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
/// The fixed fields of a file header's basic header, in front of which 7z reads no name.
constexpr std::uint8_t kArjFileFixedSize = 30;
/// arj searches the first 16 MiB of any file for a main header, passing over those whose CRC does not hold; 7z with
/// -tarj the first 8 MiB.
constexpr std::uint64_t kArjSearchEnd = 0x1000000;

/// Whether a reader writes a file of the file header whose basic header of `size` bytes starts at `basic` and whose
/// first byte, `first`, says where its name starts in it. Measured on arj, unar and 7z with each first size, each
/// writing anything: arj and unar read the name there and write a file where it holds a byte in front of its NUL, arj
/// of a subset of unar's names; 7z reads the name and then the comment, each ended by a NUL within the basic header,
/// from its fixed fields' end on, and writes a file of an empty name too, named after the archive. A name that starts
/// at the basic header's end or behind it unar reads on from there, through its CRC, the extended headers' sizes and
/// the data, as far as bytes that the header's sizes do not say, so such a header counts wherever that start lies in
/// the file.
vyr::result_t HasArjFileName(const ArchiveProbe& probe, std::uint64_t basic, std::uint16_t size, std::uint8_t first)
{
    if (first >= size)
        return MatchRecord<1>(probe, basic + first, [](vyr::ByteRange) { return true; });
    const vyr::result_t named = MatchRecord<1>(probe, basic + first, [](vyr::ByteRange name) { return name[0] != 0; });
    if (named != vyr::sFalse || first < kArjFileFixedSize)
        return named;
    return WithSummedBytes(probe, probe.position, basic, size, [first](vyr::ByteRange header) {
        const auto* const name = std::find(header.begin() + first, header.end(), 0);
        return Found(name != header.end() && std::find(name + 1, header.end(), 0) != header.end());
    });
}

/// The file header behind the main header's extended headers at `position`: each a size, then as many bytes and a
/// CRC-32, up to one of size 0; then a header whose basic header, of a size that arj and 7z read, names a file that a
/// reader writes, whatever its CRC (HasArjFileName). A run that leaves what a check reads counts unread.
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
    std::uint16_t size = 0;
    std::uint8_t first = 0;
    const vyr::result_t read = MatchRecord<kArjBasicHeaderField + 1>(probe, position, [&](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kArjSizeField);
        first = header[kArjBasicHeaderField];
        return vyr::ByteRange(header).first(sizeof kArjMagic) == vyr::ByteRange(kArjMagic) && size != 0 &&
               size <= kArjLongestHeader;
    });
    if (read != vyr::sOK)
        return read;
    return HasArjFileName(probe, position + kArjBasicHeaderField, size, first);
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
