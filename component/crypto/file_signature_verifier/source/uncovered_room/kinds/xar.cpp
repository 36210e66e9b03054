// XAR: a header of a known version whose table of contents is not empty.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// XAR: the magic, a header of at least 28 bytes and of version 0 or 1 (big-endian 16-bit fields at 4 and 6), and a
// table of contents whose compressed and whole sizes (64-bit fields at 8 and 16) are not zero.
constexpr std::uint8_t kXarMagic[] = {'x', 'a', 'r', '!'};
constexpr std::size_t kXarHeaderSizeField = 4;
constexpr std::size_t kXarVersionField = 6;
constexpr std::size_t kXarTocSizeField = 8;
constexpr std::size_t kXarTocWholeSizeField = 16;
constexpr std::uint16_t kXarShortestHeader = 28;
constexpr std::uint16_t kXarLatestVersion = 1;

vyr::result_t DetectXar(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kXarTocWholeSizeField + sizeof(std::uint64_t));
    return Found(header && vyr::LoadBe<std::uint16_t>(*header, kXarHeaderSizeField) >= kXarShortestHeader &&
                 vyr::LoadBe<std::uint16_t>(*header, kXarVersionField) <= kXarLatestVersion &&
                 vyr::LoadBe<std::uint64_t>(*header, kXarTocSizeField) != 0 &&
                 vyr::LoadBe<std::uint64_t>(*header, kXarTocWholeSizeField) != 0);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Xar, kXarMagic, DetectXar},
};

} // namespace

constinit const ArchiveKind kXarKind = {
    "XAR",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
