// Compound file (OLE, MSI): a header of the versions and sector sizes that 7z takes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Compound file: the magic, the byte order mark at 28 (0xFFFE), a major version of 3 with sectors of 512 bytes or of 4
// with 4096, and mini sectors of 64 bytes; 7z takes no other.
constexpr std::uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kCompoundMajorField = 26;
constexpr std::size_t kCompoundByteOrderField = 28;
constexpr std::size_t kCompoundSectorShiftField = 30;
constexpr std::size_t kCompoundMiniShiftField = 32;
constexpr std::uint16_t kCompoundByteOrder = 0xFFFE;
constexpr std::uint16_t kCompoundMiniShift = 6;

vyr::result_t DetectCompoundFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCompoundMiniShiftField + sizeof(std::uint16_t));
    if (!header)
        return vyr::sFalse;
    const auto major = vyr::LoadLe<std::uint16_t>(*header, kCompoundMajorField);
    const auto shift = vyr::LoadLe<std::uint16_t>(*header, kCompoundSectorShiftField);
    return Found(vyr::LoadLe<std::uint16_t>(*header, kCompoundByteOrderField) == kCompoundByteOrder &&
                 ((major == 3 && shift == 9) || (major == 4 && shift == 12)) &&
                 vyr::LoadLe<std::uint16_t>(*header, kCompoundMiniShiftField) == kCompoundMiniShift);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::CompoundFile, kCompoundMagic, DetectCompoundFile},
};

} // namespace

constinit const ArchiveKind kCompoundFileKind = {
    "compound file",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
