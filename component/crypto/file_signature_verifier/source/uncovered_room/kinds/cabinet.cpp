// Cabinet: a header with folders and files, as cabextract and 7z find it anywhere in a file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Cabinet (MS-CAB 2.1 CFHEADER, 2.2 CFFOLDER, 2.4 CFFILE)
constexpr std::uint8_t kCabinetMagic[] = {'M', 'S', 'C', 'F'};
constexpr std::size_t kCabinetHeaderSize = 36;
constexpr std::size_t kCabinetSizeField = 8;
constexpr std::size_t kCabinetFilesOffsetField = 16;
constexpr std::size_t kCabinetFoldersField = 26;
constexpr std::size_t kCabinetFilesField = 28;
constexpr std::size_t kCabinetFolderEntrySize = 8;
constexpr std::size_t kCabinetFileEntrySize = 16;

/// cabextract searches the whole file for a header like this. It reads the file entries right after the folders,
/// whatever the header's file-list offset says, as long as that offset lies below the cabinet's size; 7z with -tcab
/// finds the header anywhere too and reads the entries there when the offset names that place, also in a cabinet whose
/// size runs past the file. Both read a cabinet whose reserved fields are set or whose version is another than 1.3,
/// and neither one with no folder or no file. So the header counts when it has folders and files, its offset lies
/// below its size, and at least the folders and a file entry behind them lie in the file.
vyr::result_t DetectCabinet(const ArchiveProbe& probe)
{
    return MatchRecord<kCabinetHeaderSize>(probe, probe.position, [&probe](vyr::ByteRange header) {
        const auto cabinetSize = vyr::LoadLe<std::uint32_t>(header, kCabinetSizeField);
        const auto folders = vyr::LoadLe<std::uint16_t>(header, kCabinetFoldersField);
        const std::uint64_t entries = kCabinetHeaderSize + std::uint64_t{folders} * kCabinetFolderEntrySize;
        const bool holdsFiles = folders != 0 && vyr::LoadLe<std::uint16_t>(header, kCabinetFilesField) != 0;
        return holdsFiles && vyr::LoadLe<std::uint32_t>(header, kCabinetFilesOffsetField) < cabinetSize &&
               vyr::RangeFits(probe.position, entries + kCabinetFileEntrySize, probe.fileSize);
    });
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet},
};

} // namespace

constinit const ArchiveKind kCabinetKind = {
    "cabinet",
    "cabextract, 7z -tcab",
    "anywhere; the header, its folders and a file entry within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
