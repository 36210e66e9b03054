// cramfs: a superblock of either byte order whose size is not zero.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// cramfs: the superblock's signature at 16, in front of which lie its magic, in either byte order, and a size that is
// not zero, in the same order.
constexpr std::uint8_t kCramfsSignature[] = {'C', 'o', 'm', 'p', 'r', 'e', 's', 's',
                                             'e', 'd', ' ', 'R', 'O', 'M', 'F', 'S'};
constexpr std::size_t kCramfsSignatureField = 16;
constexpr std::size_t kCramfsSizeField = 4;
constexpr std::uint32_t kCramfsMagic = 0x28CD3D45;

vyr::result_t DetectCramfs(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kCramfsSignatureField> read{};
    vyr::ByteRange front;
    const vyr::result_t found = Around(probe, kCramfsSignatureField, read, front);
    if (found != vyr::sOK)
        return found;
    const bool little = vyr::LoadLe<std::uint32_t>(front, 0) == kCramfsMagic;
    if (!little && vyr::LoadBe<std::uint32_t>(front, 0) != kCramfsMagic)
        return vyr::sFalse;
    return Found((little ? vyr::LoadLe<std::uint32_t>(front, kCramfsSizeField)
                         : vyr::LoadBe<std::uint32_t>(front, kCramfsSizeField)) != 0);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cramfs, kCramfsSignature, DetectCramfs, kCramfsSignatureField},
};

} // namespace

constinit const ArchiveKind kCramfsKind = {
    "cramfs",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
