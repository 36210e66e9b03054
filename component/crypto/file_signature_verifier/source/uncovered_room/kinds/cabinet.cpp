// Cabinet: a header with folders and files, as cabextract, 7z, bsdtar and unar take it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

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

/// Whether the header's `files` file entries from `list` lie in the file, each with a name that a NUL ends there: sOK
/// unread where they reach further than a check reads (kCheckReach).
vyr::result_t FileEntriesLie(const ArchiveProbe& probe, std::uint64_t list, std::uint64_t files)
{
    const std::uint64_t looked = std::min(probe.fileSize, probe.position + kCheckReach);
    if (list >= looked)
        return Found(list < probe.fileSize);
    std::uint8_t buffer[kCheckReach];
    vyr::ByteRange entries;
    VYR_PASS_IF_FAILED(
        At(probe, list, vyr::MutableByteRange(buffer).first(static_cast<std::size_t>(looked - list)), entries));
    const bool fileGoesOn = looked < probe.fileSize;
    std::size_t at = 0;
    for (std::uint64_t index = 0; index < files; ++index)
    {
        if (entries.size() - at < kCabinetFileEntrySize)
            return Found(fileGoesOn);
        const auto* const name = entries.begin() + at + kCabinetFileEntrySize;
        const auto* const end = std::find(name, entries.end(), 0);
        if (end == entries.end())
            return Found(fileGoesOn);
        at = static_cast<std::size_t>(end - entries.begin()) + 1;
    }
    return vyr::sOK;
}

/// Measured on mutations of every field, at every offset class, in plain files and in files that start as
/// executables:
/// - cabextract searches the whole file for a header like this. It reads the file entries right after the folders,
///   whatever the header's file-list offset says, as long as that offset lies below the cabinet's size; 7z with -tcab
///   finds the header anywhere too and reads the entries there when the offset names that place, also in a cabinet
///   whose size runs past the file. Both read a cabinet whose reserved fields are set or whose version is another than
///   1.3, and neither one with no folder or no file. So the header counts when it has folders and files, its offset
///   lies below its size, and the folders lie in the file with the file entries behind them (cabextract) or where the
///   offset names them (7z).
/// - bsdtar (from a file or a pipe) takes a cabinet at the start of any file, and in the first 384 KiB of one that
///   starts as an executable (kCabinetSfxEnd), whatever its size says, 0 and a size below the file list's offset too;
///   in an executable its first reserved field must be zero. unar takes one at the start of a file in the same way.
///   Both read the folders, and the file list where the header's offset names it.
/// - Each reader reads every file entry that the header counts, and refuses the cabinet where one runs past the end of
///   the file or its name has no NUL there.
vyr::result_t DetectCabinet(const ArchiveProbe& probe)
{
    std::uint32_t cabinetSize = 0;
    std::uint32_t filesOffset = 0;
    std::uint16_t folders = 0;
    std::uint16_t files = 0;
    bool reservedZero = false;
    const vyr::result_t read = MatchRecord<kCabinetHeaderSize>(probe, probe.position, [&](vyr::ByteRange header) {
        cabinetSize = vyr::LoadLe<std::uint32_t>(header, kCabinetSizeField);
        filesOffset = vyr::LoadLe<std::uint32_t>(header, kCabinetFilesOffsetField);
        folders = vyr::LoadLe<std::uint16_t>(header, kCabinetFoldersField);
        files = vyr::LoadLe<std::uint16_t>(header, kCabinetFilesField);
        reservedZero = vyr::LoadLe<std::uint32_t>(header, kCabinetReservedField) == 0;
        return true;
    });
    if (read != vyr::sOK)
        return read;
    const std::uint64_t entries = kCabinetHeaderSize + std::uint64_t{folders} * kCabinetFolderEntrySize;
    if (folders == 0 || files == 0 || !vyr::RangeFits(probe.position, entries, probe.fileSize))
        return vyr::sFalse;
    const std::uint64_t named = probe.position + filesOffset;
    if (filesOffset < cabinetSize)
    {
        for (const std::uint64_t list : {probe.position + entries, named})
        {
            const vyr::result_t lie = FileEntriesLie(probe, list, files);
            if (lie != vyr::sFalse)
                return lie;
        }
    }
    const bool atStart = probe.position == 0;
    const bool inSfx = probe.executable && probe.position < kCabinetSfxEnd;
    if ((atStart || (inSfx && reservedZero)) && filesOffset >= kCabinetHeaderSize)
        return FileEntriesLie(probe, named, files);
    return vyr::sFalse;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet},
};

} // namespace

constinit const ArchiveKind kCabinetKind = {
    "cabinet",
    "cabextract, 7z -tcab; bsdtar from a file and from a pipe; unar",
    "anywhere when its size lies beyond its file list; at the start of any file, and in the first 384 KiB of an "
    "executable, whatever its size says; the header, its folders and its file entries with their names within the "
    "file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
