// XAR: a header whose size, version and table of contents 7z takes in a part, or unar or bsdtar at a file's start.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// XAR: the magic, the header's size and version (big-endian 16-bit fields at 4 and 6), and the table of contents'
// compressed and whole sizes (64-bit fields at 8 and 16), the table lying behind the header.
constexpr std::uint8_t kXarMagic[] = {'x', 'a', 'r', '!'};
constexpr std::size_t kXarHeaderSizeField = 4;
constexpr std::size_t kXarVersionField = 6;
constexpr std::size_t kXarTocSizeField = 8;
constexpr std::size_t kXarTocWholeSizeField = 16;
constexpr std::uint16_t kXarShortestHeader = 28;
/// The longest header and the latest version that 7z takes.
constexpr std::uint16_t kXarLongestHeader = 64;
constexpr std::uint16_t kXarLatestVersion = 1;
/// The most that a deflate stream's bytes inflate to: 258 bytes for each code of two bits.
constexpr std::uint64_t kDeflateLargestRatio = 1032;

/// Measured on mutations of every field of the header that bsdtar writes. 7z, in the part, takes a header of
/// 28 to 64 bytes, of version 0 or 1, whose table lies within the file and inflates to its whole size; at the start
/// of the part, unar takes any version and a header of any size from 28 bytes, and bsdtar a table of any compressed
/// size, reading on to the end of its stream. Which checksum algorithm a reader takes depends on the checksum that the
/// table names, and a table of a size other than its own fails to inflate, so those count; a whole size that no
/// table in the file inflates to does not.
vyr::result_t DetectXar(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kXarTocWholeSizeField + sizeof(std::uint64_t));
    if (!header)
        return vyr::sFalse;
    const auto headerSize = vyr::LoadBe<std::uint16_t>(*header, kXarHeaderSizeField);
    const auto tocSize = vyr::LoadBe<std::uint64_t>(*header, kXarTocSizeField);
    const auto tocWholeSize = vyr::LoadBe<std::uint64_t>(*header, kXarTocWholeSizeField);
    const std::uint64_t remaining = probe.fileSize - probe.position;
    const std::uint64_t tocRoom = remaining > headerSize ? remaining - headerSize : 0;
    if (headerSize < kXarShortestHeader || tocSize == 0 || tocWholeSize == 0 ||
        tocWholeSize / kDeflateLargestRatio > std::min(tocSize, tocRoom))
        return vyr::sFalse;
    if (probe.position == 0)
        return vyr::sOK;
    return Found(headerSize <= kXarLongestHeader &&
                 vyr::LoadBe<std::uint16_t>(*header, kXarVersionField) <= kXarLatestVersion && tocSize <= tocRoom);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Xar, kXarMagic, DetectXar, 0, SevenZipSearchReach,
     HeaderBefore(kXarTocWholeSizeField + sizeof(std::uint64_t))},
};

} // namespace

constinit const ArchiveKind kXarKind = {
    "XAR",
    "7z, told no type, in a file that it does not recognise; bsdtar, unar and lsar at a file's start",
    "the magic starting in the first 8 MiB of such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
