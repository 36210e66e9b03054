// Cabinet: a header with folders and files, as cabextract, 7z, gcab, bsdtar and unar take it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Cabinet (MS-CAB 2.1 CFHEADER, 2.2 CFFOLDER, 2.4 CFFILE)
constexpr std::uint8_t kCabinetMagic[] = {'M', 'S', 'C', 'F'};
constexpr std::size_t kCabinetHeaderSize = 36;
constexpr std::size_t kCabinetReservedField = 4;
constexpr std::size_t kCabinetSizeField = 8;
constexpr std::size_t kCabinetSecondReservedField = 12;
constexpr std::size_t kCabinetFilesOffsetField = 16;
constexpr std::size_t kCabinetThirdReservedField = 20;
constexpr std::size_t kCabinetFoldersField = 26;
constexpr std::size_t kCabinetFilesField = 28;
constexpr std::size_t kCabinetFlagsField = 30;
constexpr std::size_t kCabinetFolderEntrySize = 8;
constexpr std::size_t kCabinetFileEntrySize = 16;
constexpr std::size_t kCabinetFileFolderField = 8;
constexpr std::size_t kCabinetDataHeaderSize = 8;
constexpr std::size_t kCabinetDataSizeField = 4;
/// The flags that add fields behind the header: the names of the cabinet and the disk before it, those of the ones
/// after it, and the sizes of the reserves in the header, in each folder's entry and in each data block's header,
/// the header's reserve behind them.
constexpr std::uint16_t kCabinetPrevious = 0x0001;
constexpr std::uint16_t kCabinetNext = 0x0002;
constexpr std::uint16_t kCabinetReserve = 0x0004;
constexpr std::size_t kCabinetReserveSizes = 4;
/// A file's folder that goes on from the cabinet before, one that goes on into the next, and one that does both: the
/// folder indexes above the cabinet's own that a reader may take, each a bit of a ContinuedFolders.
constexpr std::uint16_t kCabinetFromPrevious = 0xFFFD;
constexpr std::uint16_t kCabinetIntoNext = 0xFFFE;
constexpr std::uint16_t kCabinetFromPreviousIntoNext = 0xFFFF;
using ContinuedFolders = std::uint8_t;
constexpr ContinuedFolders ContinuedBit(std::uint16_t folder)
{
    return static_cast<ContinuedFolders>(1U << (folder - kCabinetFromPrevious));
}
constexpr ContinuedFolders kTakesNoContinued = 0;
constexpr ContinuedFolders kTakesFromPrevious = ContinuedBit(kCabinetFromPrevious);
constexpr ContinuedFolders kTakesIntoNext = ContinuedBit(kCabinetIntoNext);
constexpr ContinuedFolders kTakesEveryContinued =
    kTakesFromPrevious | kTakesIntoNext | ContinuedBit(kCabinetFromPreviousIntoNext);

/// Whether `folder`, a file entry's, is one of the cabinet's `count` or a continued one that `continued` takes.
bool FolderTaken(std::uint16_t folder, std::uint16_t count, ContinuedFolders continued)
{
    return folder < count || (folder >= kCabinetFromPrevious && (continued & ContinuedBit(folder)) != 0);
}
/// The longest name that gcab reads: it takes the last file's name where the file's end cuts it short of its NUL too.
constexpr std::size_t kGcabLongestName = 255;
/// Where bsdtar looks for a cabinet in a file that starts as an executable: measured, it takes one that starts at
/// 0x5F9D7 and none from 0x5FFC0 on, depending on what it has read ahead.
constexpr std::uint64_t kCabinetSfxEnd = 0x60000;
/// Where unar looks for one in such a file: a header that starts up to 0x7FFE0, in a file of 20,000 bytes or more.
constexpr std::uint64_t kCabinetUnarSfxEnd = 0x7FFE1;
constexpr std::uint64_t kCabinetUnarSmallestSfx = 20000;

/// How far a cabinet's size may run past the end of the file for cabextract, which refuses one that runs further, at
/// the file's start and further in alike (measured on gcab's cabinet at each size around the file's end).
constexpr std::uint64_t kCabextractSizePastEnd = 31;

/// Whether 7z, plain and -tcab, may take a cabinet's header by its three reserved fields, which hold zeros.
bool SevenZipTakesReservedFields(vyr::ByteRange header) noexcept
{
    return vyr::LoadLe<std::uint32_t>(header, kCabinetReservedField) == 0 &&
           vyr::LoadLe<std::uint32_t>(header, kCabinetSecondReservedField) == 0 &&
           vyr::LoadLe<std::uint32_t>(header, kCabinetThirdReservedField) == 0;
}

/// Whether cabextract or 7z, plain and -tcab, may take a cabinet's header at `position` of a file of `fileSize` bytes
/// at all: cabextract one whose size runs at most kCabextractSizePastEnd past the file's end, 7z one whose three
/// reserved fields hold zeros, at a file's start, further in and in an executable alike (measured on each bit of each
/// field). A program's or a signer's name that holds "MSCF" gives neither, as the bytes behind it do not.
bool CabextractOrSevenZipTakes(vyr::ByteRange header, std::uint64_t position, std::uint64_t fileSize)
{
    const std::uint64_t size = vyr::LoadLe<std::uint32_t>(header, kCabinetSizeField);
    const bool cabextract = position <= fileSize && size <= fileSize - position + kCabextractSizePastEnd;
    return cabextract || SevenZipTakesReservedFields(header);
}

/// The folders' entries: where they start and the size of each, and the reserve in each data block's header.
struct CabinetFolders
{
    std::uint64_t start = kCabinetHeaderSize;
    std::uint64_t entrySize = kCabinetFolderEntrySize;
    std::uint64_t blockReserve = 0;
};

/// The folder entry's first data block's offset and count of blocks.
vyr::result_t ReadFolder(const ArchiveProbe& probe, const CabinetFolders& folders, std::uint64_t index,
                         std::uint64_t& dataOffset, std::uint16_t& blocks)
{
    std::uint8_t buffer[kCabinetFolderEntrySize];
    vyr::ByteRange entry;
    const vyr::result_t read = At(probe, probe.position + folders.start + index * folders.entrySize, buffer, entry);
    if (read != vyr::sOK)
        return read;
    dataOffset = vyr::LoadLe<std::uint32_t>(entry, 0);
    blocks = vyr::LoadLe<std::uint16_t>(entry, sizeof(std::uint32_t));
    return vyr::sOK;
}

/// Whether the folder's data blocks, each a header of 8 bytes and the reserve and then its data, lie in the file
/// (wherever a folder of none starts): sOK unread where they reach further than a check reads.
vyr::result_t DataBlocksLie(const ArchiveProbe& probe, const CabinetFolders& folders, std::uint64_t index)
{
    std::uint64_t dataOffset = 0;
    std::uint16_t blocks = 0;
    const vyr::result_t read = ReadFolder(probe, folders, index, dataOffset, blocks);
    if (read != vyr::sOK || blocks == 0)
        return read;
    std::uint64_t at = probe.position + dataOffset;
    for (std::uint16_t block = 0; block < blocks; ++block)
    {
        if (!vyr::RangeFits(at, kCabinetDataHeaderSize, probe.fileSize))
            return vyr::sFalse;
        if (at - probe.position > kCheckReach)
            return vyr::sOK;
        std::uint8_t buffer[kCabinetDataHeaderSize];
        vyr::ByteRange header;
        const vyr::result_t headerRead = At(probe, at, buffer, header);
        if (headerRead != vyr::sOK)
            return headerRead;
        at += kCabinetDataHeaderSize + folders.blockReserve + vyr::LoadLe<std::uint16_t>(header, kCabinetDataSizeField);
    }
    return Found(at <= probe.fileSize);
}

/// Whether the header's `files` file entries from `list` lie in the file, each with a name that a NUL ends there (or,
/// where `nameToEnd`, the last one's of up to kGcabLongestName bytes that the file's end ends) and a folder of the
/// cabinet's or a continued one that `continued` takes, wherever that folder's data lies: sOK unread where they reach
/// further than a check reads (kCheckReach).
vyr::result_t FileEntriesLie(const ArchiveProbe& probe, std::uint64_t list, std::uint64_t files, std::uint16_t folders,
                             ContinuedFolders continued, bool nameToEnd)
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
        if (!FolderTaken(vyr::LoadLe<std::uint16_t>(entries, at + kCabinetFileFolderField), folders, continued))
            return vyr::sFalse;
        const auto* const name = entries.begin() + at + kCabinetFileEntrySize;
        const auto* const end = std::find(name, entries.end(), 0);
        if (end == entries.end())
            return Found(fileGoesOn || (nameToEnd && index + 1 == files && name != end &&
                                        static_cast<std::size_t>(end - name) <= kGcabLongestName));
        at = static_cast<std::size_t>(end - entries.begin()) + 1;
    }
    return vyr::sOK;
}

/// Where the folders' entries start behind the fields that the flags add, and the size of each: none when those
/// fields do not lie in the file, unread (sOK with `unread`) where they reach further than a check reads.
vyr::result_t FolderEntries(const ArchiveProbe& probe, std::uint16_t flags, CabinetFolders& folders, bool& unread)
{
    unread = false;
    // The header lies in the file, so the fields read here reach the file's end or as far as a check reads.
    const std::uint64_t looked = std::min(probe.fileSize, probe.position + kCheckReach);
    const bool fileGoesOn = looked < probe.fileSize;
    std::uint8_t buffer[kCheckReach];
    vyr::ByteRange fields;
    if (probe.position + kCabinetHeaderSize < looked)
        VYR_PASS_IF_FAILED(At(
            probe, probe.position + kCabinetHeaderSize,
            vyr::MutableByteRange(buffer).first(static_cast<std::size_t>(looked - probe.position - kCabinetHeaderSize)),
            fields));
    std::size_t at = 0;
    if ((flags & kCabinetReserve) != 0)
    {
        if (fields.size() < kCabinetReserveSizes)
            return vyr::sFalse;
        at = kCabinetReserveSizes + vyr::LoadLe<std::uint16_t>(fields, 0);
        folders.entrySize += fields[2];
        folders.blockReserve = fields[3];
    }
    const int names = ((flags & kCabinetPrevious) != 0 ? 2 : 0) + ((flags & kCabinetNext) != 0 ? 2 : 0);
    for (int index = 0; index < names; ++index)
    {
        const auto* const end = at < fields.size() ? std::find(fields.begin() + at, fields.end(), 0) : fields.end();
        if (end == fields.end())
        {
            unread = fileGoesOn;
            return Found(unread);
        }
        at = static_cast<std::size_t>(end - fields.begin()) + 1;
    }
    folders.start += at;
    return vyr::sOK;
}

/// Measured on mutations of every field of the header, of the fields that its flags add, of the folder's and the
/// file's entries, at every offset class, in plain files and in files that start as executables. Each reader takes a
/// cabinet with folders and files (7z, plain and -tcab, one of no folders too, anywhere, where the offset lies below
/// the size and names entries each of a file that goes on into the next cabinet, 0xFFFE), reads the fields that the
/// flags add behind the header (the reserve's sizes and the header's reserve, the names of the cabinets before and
/// after) and the folders behind them, and reads every file entry that the header counts, refusing the cabinet where
/// one runs past the end of the file, its name has no NUL there, or it names a folder that the cabinet lacks. Where it
/// refuses a file's data (a folder whose data lies past the file's end, a method it lacks, a checksum that fails, a
/// folder continued from a cabinet it does not have) it writes the file's name all the same, empty or zero-filled, so
/// the data counts for none but unar. They differ in where they look, where they read the file entries and which
/// continued folder they take:
/// - cabextract searches the whole file for a header like this and reads the file entries right after the folders,
///   whatever the file-list offset says, as long as that offset lies below the cabinet's size; 7z with -tcab finds the
///   header anywhere too and reads the entries where the offset names them, also in a cabinet whose size runs past the
///   file. Both read a cabinet whose reserved fields are set or whose version is another than 1.3; cabextract takes a
///   file of a folder that goes on into the next cabinet, 7z one that goes on from the cabinet before, into the next
///   or both, and reads the names that the flags add wherever their NULs put them, the folders' entries behind them.
/// - gcab takes a cabinet at the start of a file and reads the entries right after the folders, whatever the offset
///   and the size say, and the last one's name where the file ends it, without a NUL, after 1 to 255 bytes.
/// - bsdtar (from a file or a pipe) takes a cabinet at the start of any file, and in the first 384 KiB of one that
///   starts as an executable (kCabinetSfxEnd) where its first reserved field is zero, whatever its size says; it reads
///   the entries where the offset names them, behind the folders, and takes a file of any continued folder. It refuses
///   more than this (a folder of no data blocks, a file of more than 0x7FFF8000 bytes, files out of their folders'
///   order or not one behind the other in a folder), which counts here all the same.
/// - unar takes one at the start of any file whatever its size says, and in an executable of 20,000 bytes or more up
///   to kCabinetUnarSfxEnd where the offset lies below the size; it reads the entries where the offset names them,
///   takes a file of a folder that goes on from the cabinet before, and reads every folder's data blocks.
vyr::result_t DetectCabinet(const ArchiveProbe& probe)
{
    std::uint32_t cabinetSize = 0;
    std::uint32_t filesOffset = 0;
    std::uint16_t folders = 0;
    std::uint16_t files = 0;
    std::uint16_t flags = 0;
    bool reservedZero = false;
    bool cabextractOrSevenZip = false;
    const vyr::result_t read = MatchRecord<kCabinetHeaderSize>(probe, probe.position, [&](vyr::ByteRange header) {
        cabinetSize = vyr::LoadLe<std::uint32_t>(header, kCabinetSizeField);
        filesOffset = vyr::LoadLe<std::uint32_t>(header, kCabinetFilesOffsetField);
        folders = vyr::LoadLe<std::uint16_t>(header, kCabinetFoldersField);
        files = vyr::LoadLe<std::uint16_t>(header, kCabinetFilesField);
        flags = vyr::LoadLe<std::uint16_t>(header, kCabinetFlagsField);
        reservedZero = vyr::LoadLe<std::uint32_t>(header, kCabinetReservedField) == 0;
        cabextractOrSevenZip = CabextractOrSevenZipTakes(header, probe.position, probe.fileSize);
        return true;
    });
    if (read != vyr::sOK)
        return read;
    if (files == 0)
        return vyr::sFalse;
    CabinetFolders layout;
    bool unread = false;
    const vyr::result_t laid = FolderEntries(probe, flags, layout, unread);
    if (laid != vyr::sOK || unread)
        return laid;
    const std::uint64_t foldersEnd = layout.start + std::uint64_t{folders} * layout.entrySize;
    if (!vyr::RangeFits(probe.position, foldersEnd, probe.fileSize))
        return vyr::sFalse;
    const std::uint64_t afterFolders = probe.position + foldersEnd;
    const std::uint64_t named = probe.position + filesOffset;
    const bool atStart = probe.position == 0;
    const bool offsetBelowSize = filesOffset < cabinetSize;
    // A cabinet of no folders 7z alone takes, where the offset names its entries and each file's folder goes on into
    // the next cabinet; it writes each file's name, empty.
    const bool hasFolders = folders != 0;
    struct Reading
    {
        bool looks;
        std::uint64_t list;
        ContinuedFolders continued;
        /// Whether the reader reads every folder's data blocks too.
        bool everyFolder = false;
        /// Whether it takes the last file's name where the file's end cuts it short.
        bool nameToEnd = false;
    };
    const Reading readings[] = {
        // cabextract and 7z
        {cabextractOrSevenZip && offsetBelowSize && hasFolders, afterFolders, kTakesIntoNext},
        {cabextractOrSevenZip && offsetBelowSize, named, hasFolders ? kTakesEveryContinued : kTakesIntoNext},
        // gcab
        {atStart && hasFolders, afterFolders, kTakesNoContinued, false, true},
        // bsdtar
        {hasFolders && (atStart || (probe.executable && probe.position < kCabinetSfxEnd && reservedZero)) &&
             filesOffset >= foldersEnd,
         named, kTakesEveryContinued},
        // unar
        {hasFolders && (atStart || (probe.executable && probe.position < kCabinetUnarSfxEnd &&
                                    probe.fileSize >= kCabinetUnarSmallestSfx && offsetBelowSize)),
         named, kTakesFromPrevious, true},
    };
    for (const Reading& reading : readings)
    {
        if (!reading.looks)
            continue;
        vyr::result_t found = FileEntriesLie(probe, reading.list, files, folders, reading.continued, reading.nameToEnd);
        // Folders whose entries lie further than a check reads count unread.
        for (std::uint64_t index = 0; reading.everyFolder && found == vyr::sOK && index < folders &&
                                      layout.start + index * layout.entrySize < kCheckReach;
             ++index)
            found = DataBlocksLie(probe, layout, index);
        if (found != vyr::sFalse)
            return found;
    }
    return vyr::sFalse;
}

/// The most data blocks that the carry walks of a header's folders, together: a cabinet of more within 7z's search of
/// 8 MiB counts (an honest one of data blocks of 32 KiB holds far fewer).
constexpr std::uint64_t kCabinetLongestCarriedWalk = 65536;

/// A cabinet header that lies whole in covered bytes in front of a room, anywhere in any file (kCabextractSearchEnd):
/// 7z, plain and -tcab, and cabextract read the fields that the flags add, the folders' entries and the file entries
/// behind them or where the offset names them, and each folder's data blocks one behind the other by their sizes,
/// copying a stored block's bytes whatever they hold. So it reaches the room where any of those runs on into it, or a
/// folder's data starts there, and the forger writes the rest (measured with a stored folder of one block of 15 to
/// 4,015 bytes that runs into the room). A header whose file list offset does not lie below its size neither takes; one
/// whose everything ends in front of the room holds nothing of it.
bool CarryCabinet(const CarriedHeader& carried)
{
    // A header whose fixed part reaches into the room is the search's to judge, by its signature.
    if (carried.toRoom < kCabinetHeaderSize || carried.held.size() < kCabinetHeaderSize)
        return false;
    const std::uint64_t toRoom = carried.toRoom;
    const vyr::ByteRange held =
        carried.held.first(static_cast<std::size_t>(std::min<std::uint64_t>(carried.held.size(), toRoom)));
    const std::uint32_t cabinetSize = vyr::LoadLe<std::uint32_t>(held, kCabinetSizeField);
    const std::uint32_t filesOffset = vyr::LoadLe<std::uint32_t>(held, kCabinetFilesOffsetField);
    const std::uint16_t folders = vyr::LoadLe<std::uint16_t>(held, kCabinetFoldersField);
    const std::uint16_t files = vyr::LoadLe<std::uint16_t>(held, kCabinetFilesField);
    const std::uint16_t flags = vyr::LoadLe<std::uint16_t>(held, kCabinetFlagsField);
    if (files == 0 || filesOffset >= cabinetSize ||
        !CabextractOrSevenZipTakes(held, carried.position, carried.fileSize))
        return false;
    // The `length` bytes from `at`, held or read on through the file; none where they run on into the room.
    const auto bytesAt = [&](std::uint64_t at, std::uint64_t length) { return CoveredAt(carried, at, length); };
    // Where a NUL-ended text from `at` ends, behind its NUL; none where it runs on into the room.
    const auto textEnd = [&](std::uint64_t at) -> std::optional<std::uint64_t> {
        for (vyr::ByteRange text = CoveredFrom(carried, at, kCheckReach); !text.empty();
             text = CoveredFrom(carried, at, kCheckReach))
        {
            const auto* const end = std::find(text.begin(), text.end(), 0);
            if (!Spend(carried, static_cast<std::uint64_t>(end - text.begin())))
                return std::nullopt;
            at += static_cast<std::uint64_t>(end - text.begin());
            if (end != text.end())
                return at + 1;
        }
        return std::nullopt;
    };
    std::uint64_t at = kCabinetHeaderSize;
    std::uint64_t entrySize = kCabinetFolderEntrySize;
    std::uint64_t blockReserve = 0;
    if ((flags & kCabinetReserve) != 0)
    {
        const std::optional<vyr::ByteRange> sizes = bytesAt(at, kCabinetReserveSizes);
        if (!sizes)
            return true;
        entrySize += (*sizes)[2];
        blockReserve = (*sizes)[3];
        at += kCabinetReserveSizes + vyr::LoadLe<std::uint16_t>(*sizes);
    }
    const int names = ((flags & kCabinetPrevious) != 0 ? 2 : 0) + ((flags & kCabinetNext) != 0 ? 2 : 0);
    for (int index = 0; index < names; ++index)
    {
        const std::optional<std::uint64_t> end = textEnd(at);
        if (!end)
            return true;
        at = *end;
    }
    if (at + std::uint64_t{folders} * entrySize > toRoom)
        return true;
    const std::uint64_t foldersStart = at;
    for (std::uint64_t list : {foldersStart + std::uint64_t{folders} * entrySize, std::uint64_t{filesOffset}})
    {
        for (std::uint64_t index = 0; index < files; ++index)
        {
            if (list + kCabinetFileEntrySize > toRoom)
                return true;
            const std::optional<std::uint64_t> end = textEnd(list + kCabinetFileEntrySize);
            if (!end)
                return true;
            list = *end;
        }
    }
    std::uint64_t walked = 0;
    for (std::uint64_t folder = 0; folder < folders; ++folder)
    {
        const std::optional<vyr::ByteRange> entry = bytesAt(foldersStart + folder * entrySize, kCabinetFolderEntrySize);
        if (!entry)
            return true;
        std::uint64_t block = vyr::LoadLe<std::uint32_t>(*entry);
        const std::uint16_t blocks = vyr::LoadLe<std::uint16_t>(*entry, sizeof(std::uint32_t));
        for (std::uint16_t index = 0; index < blocks; ++index)
        {
            const std::optional<vyr::ByteRange> data =
                ++walked > kCabinetLongestCarriedWalk ? std::nullopt : bytesAt(block, kCabinetDataHeaderSize);
            if (!data || !Spend(carried, kCabinetDataHeaderSize))
                return true;
            block += kCabinetDataHeaderSize + blockReserve + vyr::LoadLe<std::uint16_t>(*data, kCabinetDataSizeField);
            if (block > toRoom)
                return true;
        }
    }
    return false;
}

/// cabextract looks for a cabinet at any byte of a file, and writes a member whose stored data runs from covered bytes
/// into the room from a header at 7, 9, 17 and 33 MiB into it alike, where 7z stops at 8 MiB, in a part and in a
/// signed image's overlay alike: a carried header counts however far in.
constexpr std::uint64_t kCabextractSearchEnd = UINT64_MAX;

/// bsdtar wants the first reserved field zero in an executable; no reader reads it at a file's start.
constexpr StreamSpan kCabinetOnlyRefusing = {kCabinetReservedField, kCabinetSizeField};

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet, 0, nullptr, HeaderBefore(kCabinetHeaderSize), 0, 0,
     CarryCabinet, UINT64_MAX, nullptr, kCabextractSearchEnd, kCabinetOnlyRefusing, false, true},
};

} // namespace

/// At a file's start 7z told -tcab, or no type, takes the header by its reserved fields (SevenZipTakesReservedFields),
/// a file-list offset of at most the cabinet's size and no flag but the three that add fields; where one of these is
/// otherwise it looks on through the file and opens the first cabinet that it takes "with offset", as it does a
/// cabinet that a signed cabinet stores, cut so that its data lies in the signature, where the signed cabinet's first
/// reserved field (outside the digest) is set. Measured on mutations of every field of gcab's cabinet signed by
/// osslsigncode: each bit, 0, 1 and the top values; one that it takes and then cannot read (files or folders counted
/// otherwise, an offset below the size that names no entries) ends its reading of the file, writing nothing.
bool SevenZipOpensCabinet(vyr::ByteRange header) noexcept
{
    constexpr std::uint16_t kFlagsThatAddFields = kCabinetPrevious | kCabinetNext | kCabinetReserve;
    return header.size() >= kCabinetHeaderSize &&
           std::ranges::equal(header.first(sizeof(kCabinetMagic)), kCabinetMagic) &&
           SevenZipTakesReservedFields(header) &&
           vyr::LoadLe<std::uint32_t>(header, kCabinetFilesOffsetField) <=
               vyr::LoadLe<std::uint32_t>(header, kCabinetSizeField) &&
           (vyr::LoadLe<std::uint16_t>(header, kCabinetFlagsField) & ~kFlagsThatAddFields) == 0;
}

constinit const ArchiveKind kCabinetKind = {
    "cabinet",
    "cabextract, 7z -tcab; gcab; bsdtar from a file and from a pipe; unar",
    "anywhere when its size lies beyond its file list; at the start of any file whatever its size says, in the first "
    "384 KiB of an executable (bsdtar) and up to 0x7FFE0 of one of 20,000 bytes or more (unar); the header, the "
    "fields that its flags add, its folders and its file entries with their names within the file; in covered bytes in "
    "front of a room of any file, however far in (cabextract; 7z in the first 8 MiB), where those or a folder's data "
    "blocks by their sizes run on into the room (CarryCabinet)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
