// Zip: an end record whose central directory readers find, and a local header that 7z takes anywhere.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Zip (APPNOTE.TXT 4.3.7, 4.3.12 to 4.3.16)
constexpr std::uint8_t kZipEndRecordMagic[] = {'P', 'K', 5, 6};
constexpr std::uint8_t kZipLocalHeaderMagic[] = {'P', 'K', 3, 4};
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
/// Central file header: name, extra field and comment lengths, and the local header's offset.
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kCentralNameSizeField = 28;
constexpr std::size_t kCentralExtraSizeField = 30;
constexpr std::size_t kCentralCommentSizeField = 32;
constexpr std::size_t kCentralLocalOffsetField = 42;
/// A 32-bit offset that says the Zip64 extra field states it (APPNOTE.TXT 4.4.16).
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
/// End of central directory record: counts of entries, directory size and offset.
constexpr std::size_t kZipEndRecordSize = 22;
constexpr std::size_t kEndDiskEntriesField = 8;
constexpr std::size_t kEndEntriesField = 10;
constexpr std::size_t kEndDirectorySizeField = 12;
constexpr std::size_t kEndDirectoryOffsetField = 16;
/// Zip64 end of central directory locator: the record's offset.
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kLocatorRecordOffsetField = 8;
/// Zip64 end of central directory record, without extensible data: counts of entries, directory size and offset.
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64DiskEntriesField = 24;
constexpr std::size_t kZip64EntriesField = 32;
constexpr std::size_t kZip64DirectorySizeField = 40;
constexpr std::size_t kZip64DirectoryOffsetField = 48;
/// Local file header: name and extra field lengths.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalSignatureSize = sizeof(kZipLocalHeaderMagic);
constexpr std::size_t kLocalNameSizeField = 26;
constexpr std::size_t kLocalExtraSizeField = 28;

struct CentralDirectory
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    /// Where the record that states them begins: the directory ends there unless bytes were put in front.
    std::uint64_t statedAt = 0;
    /// The most entries that the record's counts state.
    std::uint64_t entries = 0;
};

/// Whether a local header's signature lies at `position`.
vyr::result_t HasLocalHeaderAt(const ArchiveProbe& probe, std::uint64_t position)
{
    return MatchRecord<kLocalSignatureSize>(probe, position, [](vyr::ByteRange signature) {
        return std::equal(signature.begin(), signature.end(), std::begin(kZipLocalHeaderMagic));
    });
}

/// A central header at `position` whose entry readers read. Every reader reads the entry's local header where the
/// central header says, moved by as much as the directory lies behind where the record says. unzip reads it unmoved
/// where the record says the directory is at 0, and tries it unmoved too where the moved place holds no local header
/// but lies in the file, when the directory lies behind where the record says; bytes missing in front it does not
/// make up for. None writes anything from an entry whose local header does not start where it reads it. A central
/// header of a directory that may hold more entries counts whole (a later one may be read), and so does one whose
/// offset the Zip64 field states.
vyr::result_t HasEntryAt(const ArchiveProbe& probe, const CentralDirectory& directory, std::uint64_t position)
{
    std::uint64_t local = 0;
    std::uint64_t length = 0;
    const vyr::result_t read = MatchRecord<kCentralHeaderSize>(probe, position, [&](vyr::ByteRange header) {
        local = vyr::LoadLe<std::uint32_t>(header, kCentralLocalOffsetField);
        length = kCentralHeaderSize + std::uint64_t{vyr::LoadLe<std::uint16_t>(header, kCentralNameSizeField)} +
                 vyr::LoadLe<std::uint16_t>(header, kCentralExtraSizeField) +
                 vyr::LoadLe<std::uint16_t>(header, kCentralCommentSizeField);
        return vyr::LoadLe<std::uint32_t>(header) == kCentralHeaderSignature;
    });
    if (read != vyr::sOK || local == kZip64Marker || directory.entries > 1 || directory.size > length)
        return read;
    const std::uint64_t moved = local + (position - directory.offset);
    const vyr::result_t atMoved = HasLocalHeaderAt(probe, moved);
    const bool triesUnmoved = position > directory.offset &&
                              (directory.offset == 0 || vyr::RangeFits(moved, kLocalSignatureSize, probe.fileSize));
    if (atMoved != vyr::sFalse || !triesUnmoved)
        return atMoved;
    return HasLocalHeaderAt(probe, local);
}

/// Readers take the directory where the record says, or right in front of the record when other bytes were put in
/// front of the archive.
vyr::result_t HasCentralDirectory(const ArchiveProbe& probe, const CentralDirectory& directory)
{
    const vyr::result_t stated = HasEntryAt(probe, directory, directory.offset);
    if (stated != vyr::sFalse || directory.size > directory.statedAt)
        return stated;
    return HasEntryAt(probe, directory, directory.statedAt - directory.size);
}

/// The directory of a Zip64 end record that a locator in front of the end record names. Readers differ in where they
/// take that record (where the locator says, or right in front of it), and some take it even when the end record's
/// own fields do not ask for it, so each place counts, whatever those fields say.
vyr::result_t HasZip64CentralDirectory(const ArchiveProbe& probe)
{
    if (probe.position < kZip64LocatorSize)
        return vyr::sFalse;
    const std::uint64_t locatorPosition = probe.position - kZip64LocatorSize;
    std::uint64_t stated = 0;
    const vyr::result_t located =
        MatchRecord<kZip64LocatorSize>(probe, locatorPosition, [&stated](vyr::ByteRange locator) {
            stated = vyr::LoadLe<std::uint64_t>(locator, kLocatorRecordOffsetField);
            return vyr::LoadLe<std::uint32_t>(locator) == kZip64LocatorSignature;
        });
    if (located != vyr::sOK)
        return located;

    const std::uint64_t inFront = locatorPosition - std::min<std::uint64_t>(locatorPosition, kZip64EndRecordSize);
    for (const std::uint64_t position : {stated, inFront})
    {
        CentralDirectory directory;
        const vyr::result_t found = MatchRecord<kZip64EndRecordSize>(probe, position, [&](vyr::ByteRange record) {
            directory = {vyr::LoadLe<std::uint64_t>(record, kZip64DirectoryOffsetField),
                         vyr::LoadLe<std::uint64_t>(record, kZip64DirectorySizeField), position,
                         std::max(vyr::LoadLe<std::uint64_t>(record, kZip64DiskEntriesField),
                                  vyr::LoadLe<std::uint64_t>(record, kZip64EntriesField))};
            return vyr::LoadLe<std::uint32_t>(record) == kZip64EndRecordSignature;
        });
        const vyr::result_t held = found == vyr::sOK ? HasCentralDirectory(probe, directory) : found;
        if (held != vyr::sFalse)
            return held;
    }
    return vyr::sFalse;
}

/// Python's zipfile, Java's zip readers and unzip each look for the record in the file's tail (kZipEndSearchSize says
/// how far). They take the directory where the record says (unzip), or right in front of the record (Python and Java
/// always, unzip when nothing is found where the record says, as it makes up for bytes put in front of the archive).
/// Python and unzip take any comment length; Java one that ends the file, or else wants a local header where the
/// corrected offset puts the first record. So the directory decides, and the local header that its entry names
/// (HasEntryAt); the disk numbers, the counts and the comment length are read by none of them so as to refuse it.
vyr::result_t DetectZipEndRecord(const ArchiveProbe& probe)
{
    if (probe.fileSize - probe.position > kZipEndSearchSize)
        return vyr::sFalse;
    CentralDirectory directory;
    const vyr::result_t read = MatchRecord<kZipEndRecordSize>(probe, probe.position, [&](vyr::ByteRange record) {
        directory = {vyr::LoadLe<std::uint32_t>(record, kEndDirectoryOffsetField),
                     vyr::LoadLe<std::uint32_t>(record, kEndDirectorySizeField), probe.position,
                     std::max(vyr::LoadLe<std::uint16_t>(record, kEndDiskEntriesField),
                              vyr::LoadLe<std::uint16_t>(record, kEndEntriesField))};
        return true;
    });
    const vyr::result_t held = read == vyr::sOK ? HasCentralDirectory(probe, directory) : read;
    return held == vyr::sFalse ? HasZip64CentralDirectory(probe) : held;
}

/// 7z with -tzip, and plain 7z in a file that it does not recognise, take a local header anywhere in any file, with no
/// directory, and list its entry whatever its version, flags, method, sizes and CRC, with an empty name too (the entry
/// then takes the archive's name); all they need is the header, its name and its extra field within the file, and data
/// that runs past the file is still handed out as far as it goes. bsdtar (from a file or a pipe) and unar take a lone
/// local header at the start of a file, and streaming readers (bsdtar from a pipe, Java's JarInputStream) walk a
/// zip-based format's room and take a header whose name and data fit, narrower rules that this one covers. Whether 7z
/// walks the local headers of a file whose end record names a directory that it reads turns on that directory, so a
/// local header counts whatever lies behind it.
vyr::result_t DetectZipLocalHeader(const ArchiveProbe& probe)
{
    return MatchRecord<kLocalHeaderSize>(probe, probe.position, [&probe](vyr::ByteRange header) {
        const std::uint64_t size = kLocalHeaderSize + vyr::LoadLe<std::uint16_t>(header, kLocalNameSizeField) +
                                   vyr::LoadLe<std::uint16_t>(header, kLocalExtraSizeField);
        return vyr::RangeFits(probe.position, size, probe.fileSize);
    });
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::ZipEndRecord, kZipEndRecordMagic, DetectZipEndRecord},
    {UncoveredArchive::ZipLocalHeader, kZipLocalHeaderMagic, DetectZipLocalHeader},
};

} // namespace

constinit const ArchiveKind kZipKind = {
    "zip",
    "Python's zipfile, Java's zip readers, unzip, bsdtar, 7z, unar; 7z -tzip for a local header",
    "end record: within kZipEndSearchSize of the end of the file, its directory and the local header that the "
    "directory names anywhere in the file; local header: anywhere, its name and extra field within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
