// Cabinet: a header with folders and files, as cabextract, 7z, bsdtar and unar take it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Cabinet (MS-CAB 2.1 CFHEADER, 2.2 CFFOLDER, 2.4 CFFILE)
constexpr std::uint8_t kCabinetMagic[] = {'M', 'S', 'C', 'F'};
constexpr std::size_t kCabinetHeaderSize = 36;
constexpr std::size_t kCabinetReservedField = 4;
constexpr std::size_t kCabinetSizeField = 8;
constexpr std::size_t kCabinetFilesOffsetField = 16;
constexpr std::size_t kCabinetFoldersField = 26;
constexpr std::size_t kCabinetFilesField = 28;
constexpr std::size_t kCabinetFolderEntrySize = 8;
constexpr std::size_t kCabinetFileEntrySize = 16;
/// Where bsdtar looks for a cabinet in a file that starts as an executable: measured, it takes one that starts at
/// 0x5F9D7 and none from 0x5FFC0 on, depending on what it has read ahead.
constexpr std::uint64_t kCabinetSfxEnd = 0x60000;

/// Measured on mutations of every field, at every offset class, in plain files and in files that start as
/// executables:
/// - cabextract searches the whole file for a header like this. It reads the file entries right after the folders,
///   whatever the header's file-list offset says, as long as that offset lies below the cabinet's size; 7z with -tcab
///   finds the header anywhere too and reads the entries there when the offset names that place, also in a cabinet
///   whose size runs past the file. Both read a cabinet whose reserved fields are set or whose version is another than
///   1.3, and neither one with no folder or no file. So the header counts when it has folders and files, its offset
///   lies below its size, and the folders lie in the file with a file entry behind them (cabextract) or where the
///   offset names it (7z).
/// - bsdtar (from a file or a pipe) takes a cabinet at the start of any file, and in the first 384 KiB of one that
///   starts as an executable (kCabinetSfxEnd), whatever its size says, 0 and a size below the file list's offset too;
///   in an executable its first reserved field must be zero. unar takes one at the start of a file in the same way.
///   Both read the file list where the header's offset names it.
vyr::result_t DetectCabinet(const ArchiveProbe& probe)
{
    const bool atStart = probe.position == 0;
    const bool inSfx = probe.executable && probe.position < kCabinetSfxEnd;
    return MatchRecord<kCabinetHeaderSize>(probe, probe.position, [&](vyr::ByteRange header) {
        const auto cabinetSize = vyr::LoadLe<std::uint32_t>(header, kCabinetSizeField);
        const auto filesOffset = vyr::LoadLe<std::uint32_t>(header, kCabinetFilesOffsetField);
        const auto folders = vyr::LoadLe<std::uint16_t>(header, kCabinetFoldersField);
        const std::uint64_t entries = kCabinetHeaderSize + std::uint64_t{folders} * kCabinetFolderEntrySize;
        const bool holdsFiles = folders != 0 && vyr::LoadLe<std::uint16_t>(header, kCabinetFilesField) != 0;
        if (!holdsFiles)
            return false;
        if (filesOffset < cabinetSize && vyr::RangeFits(probe.position, entries, probe.fileSize) &&
            (vyr::RangeFits(probe.position, entries + kCabinetFileEntrySize, probe.fileSize) ||
             vyr::RangeFits(probe.position, std::uint64_t{filesOffset} + kCabinetFileEntrySize, probe.fileSize)))
            return true;
        const bool bsdtar = atStart || (inSfx && vyr::LoadLe<std::uint32_t>(header, kCabinetReservedField) == 0);
        return bsdtar && filesOffset >= kCabinetHeaderSize &&
               vyr::RangeFits(probe.position, std::uint64_t{filesOffset} + kCabinetFileEntrySize, probe.fileSize);
    });
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet},
};

} // namespace

constinit const ArchiveKind kCabinetKind = {
    "cabinet",
    "cabextract, 7z -tcab; bsdtar from a file and from a pipe; unar",
    "anywhere when its size lies beyond its file list; at the start of any file, and in the first 384 KiB of an "
    "executable, whatever its size says; the header and a file entry within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
