// Compound file (OLE, MSI): a header as 7z takes it anywhere, and as unar takes it at the start of a file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Compound file ([MS-CFB] 2.2): the magic, the minor version 0x3E at 24, the byte order mark at 28 (0xFFFE), a major
// version of 3 with sectors of 512 bytes or of 4 with 4096, mini sectors of 64 bytes, six reserved bytes of zero at
// 34, no directory sectors counted at 40 in version 3, FAT sectors counted at 44, a mini stream cutoff of 4096 at 56,
// and where no DIFAT sector is counted at 72, none named at 68.
constexpr std::uint8_t kCompoundMagic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::size_t kCompoundMinorField = 24;
constexpr std::size_t kCompoundMajorField = 26;
constexpr std::size_t kCompoundByteOrderField = 28;
constexpr std::size_t kCompoundSectorShiftField = 30;
constexpr std::size_t kCompoundMiniShiftField = 32;
constexpr std::size_t kCompoundReservedField = 34;
constexpr std::size_t kCompoundReservedSize = 6;
constexpr std::size_t kCompoundDirectorySectorsField = 40;
constexpr std::size_t kCompoundFatSectorsField = 44;
constexpr std::size_t kCompoundCutoffField = 56;
constexpr std::size_t kCompoundFirstDifatField = 68;
constexpr std::size_t kCompoundDifatSectorsField = 72;
constexpr std::size_t kCompoundFieldsRead = 76;
constexpr std::uint16_t kCompoundMinor = 0x3E;
constexpr std::uint16_t kCompoundByteOrder = 0xFFFE;
constexpr std::uint16_t kCompoundMiniShift = 6;
constexpr std::uint32_t kCompoundCutoff = 4096;
constexpr std::uint32_t kCompoundEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kCompoundFree = 0xFFFFFFFF;

/// 7z, told no type or `-tcompound`, finds the header anywhere in a file that it does not recognise; unar opens one
/// only at the start of a file, and takes it there by its byte order mark alone. Measured on mutations of every field
/// of an installer that msibuild made: the class, the transaction signature and the DIFAT sectors where some are
/// counted count for nothing in 7z, and the counts and first sectors of the FAT, the directory and the mini FAT move
/// what either reads, as do the sector sizes, the mini stream cutoff and the minor and major versions in unar.
vyr::result_t DetectCompoundFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kCompoundFieldsRead);
    if (!header || vyr::LoadLe<std::uint16_t>(*header, kCompoundByteOrderField) != kCompoundByteOrder)
        return vyr::sFalse;
    if (probe.position == 0)
        return vyr::sOK;
    const auto major = vyr::LoadLe<std::uint16_t>(*header, kCompoundMajorField);
    const auto shift = vyr::LoadLe<std::uint16_t>(*header, kCompoundSectorShiftField);
    const auto firstDifat = vyr::LoadLe<std::uint32_t>(*header, kCompoundFirstDifatField);
    const vyr::ByteRange reserved = header->subspan(kCompoundReservedField, kCompoundReservedSize);
    return Found(vyr::LoadLe<std::uint16_t>(*header, kCompoundMinorField) == kCompoundMinor &&
                 ((major == 3 && shift == 9) || (major == 4 && shift == 12)) &&
                 vyr::LoadLe<std::uint16_t>(*header, kCompoundMiniShiftField) == kCompoundMiniShift &&
                 std::all_of(reserved.begin(), reserved.end(), [](std::uint8_t byte) { return byte == 0; }) &&
                 (major != 3 || vyr::LoadLe<std::uint32_t>(*header, kCompoundDirectorySectorsField) == 0) &&
                 vyr::LoadLe<std::uint32_t>(*header, kCompoundFatSectorsField) != 0 &&
                 vyr::LoadLe<std::uint32_t>(*header, kCompoundCutoffField) == kCompoundCutoff &&
                 (vyr::LoadLe<std::uint32_t>(*header, kCompoundDifatSectorsField) != 0 ||
                  firstDifat == kCompoundEndOfChain || firstDifat == kCompoundFree));
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::CompoundFile, kCompoundMagic, DetectCompoundFile, 0, SevenZipSearchReach,
     HeaderBefore(kCompoundFieldsRead)},
};

} // namespace

constinit const ArchiveKind kCompoundFileKind = {
    "compound file",
    "7z, told no type or -tcompound, in a file that it does not recognise; unar",
    "the magic starting in the first 8 MiB of such a file for 7z; at its start for unar",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
