#include "uncovered_room/archive_detectors.h"

#include "format_processors/pe_format.h"

#include <vyr/framework.h>

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Zip (APPNOTE.TXT 4.3.7, 4.3.12 to 4.3.16)
constexpr std::uint8_t kZipEndRecordMagic[] = {'P', 'K', 5, 6};
constexpr std::uint8_t kZipLocalHeaderMagic[] = {'P', 'K', 3, 4};
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr std::size_t kCentralHeaderSize = 46;
/// End of central directory record: directory size and offset.
constexpr std::size_t kZipEndRecordSize = 22;
constexpr std::size_t kEndDirectorySizeField = 12;
constexpr std::size_t kEndDirectoryOffsetField = 16;
/// Zip64 end of central directory locator: the record's offset.
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kLocatorRecordOffsetField = 8;
/// Zip64 end of central directory record, without extensible data: directory size and offset.
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64DirectorySizeField = 40;
constexpr std::size_t kZip64DirectoryOffsetField = 48;
/// Local file header: name and extra field lengths.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalNameSizeField = 26;
constexpr std::size_t kLocalExtraSizeField = 28;

// Cabinet (MS-CAB 2.1 CFHEADER, 2.2 CFFOLDER, 2.4 CFFILE)
constexpr std::uint8_t kCabinetMagic[] = {'M', 'S', 'C', 'F'};
constexpr std::size_t kCabinetHeaderSize = 36;
constexpr std::size_t kCabinetSizeField = 8;
constexpr std::size_t kCabinetFilesOffsetField = 16;
constexpr std::size_t kCabinetFoldersField = 26;
constexpr std::size_t kCabinetFilesField = 28;
constexpr std::size_t kCabinetFolderEntrySize = 8;
constexpr std::size_t kCabinetFileEntrySize = 16;

// 7z (7zFormat.txt: SignatureHeader): the signature, the version, and the start header with its CRC-32 before it.
constexpr std::uint8_t kSevenZipMagic[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSevenZipHeaderSize = 32;
constexpr std::size_t kSevenZipVersionMajorField = 6;
constexpr std::size_t kSevenZipStartHeaderCrcField = 8;
constexpr std::size_t kSevenZipStartHeaderField = 12;
constexpr std::uint8_t kSevenZipVersionMajor = 0;
/// The start header's CRC and the start header itself, which 7z recovers when they are all zeros.
constexpr std::size_t kSevenZipRecoverableSize = kSevenZipHeaderSize - kSevenZipStartHeaderCrcField;

// LHA (the header levels of its documentation): at the start a size and, in levels 0 and 1, the header's checksum;
// then the method, the packed size, the original size, a time, an attribute and the level. Level 2 states the size
// of the whole header in its first two bytes, level 3 the size of a word there (4) and that of the header at 24; both
// may carry the header's CRC-16 in an extended header of type 0, and level 3 gives each extended header's size in
// four bytes.
constexpr std::uint8_t kLhaMethodMagic[] = {'-', 'l', 'h'};
constexpr std::uint8_t kLzsMethodMagic[] = {'-', 'l', 'z'};
constexpr std::uint8_t kPmarcMethodMagic[] = {'-', 'p', 'm'};
constexpr std::size_t kLhaMethodField = 2;
constexpr std::size_t kLhaMethodEndField = 6;
constexpr std::size_t kLhaChecksumField = 1;
constexpr std::size_t kLhaLevelField = 20;
/// Up to the level, and the name's length in levels 0 and 1.
constexpr std::size_t kLhaFixedSize = 22;
/// The header size of levels 0 and 1 counts from the method on, that of level 2 from the start.
constexpr std::size_t kLhaSumFrom = 2;
constexpr std::uint8_t kLhaLevel2 = 2;
constexpr std::uint8_t kLhaLevel3 = 3;
constexpr std::size_t kLha2FixedSize = 26;
constexpr std::size_t kLha3FixedSize = 32;
constexpr std::uint16_t kLha3WordSize = 4;
constexpr std::size_t kLha3HeaderSizeField = 24;
constexpr std::size_t kLha3FirstExtensionSizeField = 28;
constexpr std::uint8_t kLhaCrcExtension = 0;
constexpr std::size_t kLha3ExtensionLinkSize = 4;
/// The type and the CRC-16 of the extended header that holds it.
constexpr std::size_t kLhaCrcExtensionSize = 3;
/// Where readers look for a header, from the start of any file: 7z with -tlzh takes levels 0 to 2 up to 8 MiB in;
/// lhasa takes every level up to 64 KiB and 7 bytes in, and bsdtar, in an executable, up to 64 KiB.
constexpr std::uint64_t kLhaLastStart = 0x7FFFFE;
constexpr std::uint64_t kLha3LastStart = 0x10007;

// RAR (its technical notes): a signature whose version follows it, then the main archive header. In RAR 4 the
// signature is a block of its own, and each block starts with the low 16 bits of a CRC-32 of the rest, its type, flags
// and size. In RAR 5 each header starts with a CRC-32 of the rest, then its size and type as variable-length integers.
constexpr std::uint8_t kRarMagic[] = {'R', 'a', 'r', '!', 0x1A, 0x07};
constexpr std::uint8_t kRar4Version[] = {0x00};
constexpr std::uint8_t kRar5Version[] = {0x01, 0x00};
constexpr std::size_t kRar4BlockHeaderSize = 7;
constexpr std::size_t kRar4CrcField = 0;
constexpr std::size_t kRar4TypeField = 2;
constexpr std::size_t kRar4SizeField = 5;
constexpr std::uint8_t kRar4MainType = 0x73;
/// The fixed fields and the two reserved ones, below which 7z does not take the main header.
constexpr std::uint16_t kRar4MainHeaderSize = 13;
constexpr std::size_t kRar5CrcSize = 4;
constexpr std::uint64_t kRar5MainType = 1;
/// The largest header that 7z reads.
constexpr std::uint64_t kRar5LongestHeader = 1 << 21;
/// A variable-length integer carries seven bits a byte, so 64 bits take at most ten.
constexpr std::size_t kVintMaxSize = 10;
constexpr std::uint8_t kVintMore = 0x80;
constexpr std::uint8_t kVintBits = 0x7F;
constexpr unsigned kVintShift = 7;
/// bsdtar and unrar-free (libarchive) look for the signature in a self-extracting executable at every 16th byte from
/// 64 KiB on, RAR 4 below 128 KiB and RAR 5 up to 512 KiB, and there take any first header whose CRC holds, not
/// only a main archive header.
constexpr std::uint64_t kRarSfxStart = 0x10000;
constexpr std::uint64_t kRarSfxAlignment = 16;
constexpr std::uint64_t kRar4SfxEnd = 0x20000;
constexpr std::uint64_t kRar5SfxEnd = 0x80000 + 1;
/// unar takes a RAR 4 archive embedded in any file whose signature ends within its first 512 KiB, at any byte, and
/// lists the file blocks behind it whatever their CRCs say: right behind the signature, or behind a main archive
/// header.
constexpr std::uint64_t kRar4EmbeddedEnd = 0x80000;
constexpr std::uint8_t kRar4FileType = 0x74;

// ARJ (its technical notes): the header's magic and size, the basic header of that size, its CRC-32, then extended
// headers. The first is the archive's main header.
constexpr std::uint8_t kArjMagic[] = {0x60, 0xEA};
constexpr std::size_t kArjSizeField = 2;
constexpr std::size_t kArjBasicHeaderField = 4;
constexpr std::size_t kArjCrcSize = 4;
/// arj and 7z refuse a larger basic header.
constexpr std::uint16_t kArjLongestHeader = 2600;
/// arj searches the first 16 MiB of any file for a main header, passing over those whose CRC does not hold; 7z with
/// -tarj the first 8 MiB.
constexpr std::uint64_t kArjSearchEnd = 0x1000000;

// ARC: a marker byte, the method, a name of 13 bytes ended by a NUL unless it fills them, the packed size, a date, a
// time, a CRC-16, and but for the oldest method the original size; the next header starts with the marker too.
constexpr std::uint8_t kArcMarker[] = {0x1A};
constexpr std::size_t kArcMethodField = 1;
constexpr std::size_t kArcNameField = 2;
constexpr std::size_t kArcNameSize = 13;
constexpr std::size_t kArcPackedSizeField = 15;
constexpr std::size_t kArcOriginalSizeField = 25;
constexpr std::size_t kArcOldHeaderSize = 25;
constexpr std::size_t kArcHeaderSize = 29;
constexpr std::uint8_t kArcOldMethod = 1;
/// The methods that end an archive, or that unar does not take as a first header.
constexpr std::uint8_t kArcRefusedMethods[] = {0x00, 0x1F, 0x80};
/// unar takes an archive at the start of any file, and one whose first header lies whole in the first 512 KiB of a
/// file that starts as an executable does ("Self-extracting ARC").
constexpr std::uint64_t kArcSfxEnd = 0x80000;

// NSIS: the first header, whose flags (of which 7z takes only the low four) lie in front of its signature and whose
// header length, behind it, is not zero.
constexpr std::uint8_t kNsisMagic[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                       's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr std::size_t kNsisMagicField = 4;
constexpr std::size_t kNsisHeaderLengthField = 20;
constexpr std::uint32_t kNsisKnownFlags = 0x0F;
/// 7z, with -tnsis or without a type, finds the first header at any byte of any file, up to 8 MiB in.
constexpr std::uint64_t kNsisSearchEnd = 0x800000 + 1;

// ISO 9660 (ECMA-119 6.2.1, 8.1): a system area of 16 sectors of 2048 bytes, then volume descriptors, each a type,
// "CD001" and a version.
constexpr std::uint8_t kIsoStandardId[] = {'C', 'D', '0', '0', '1'};
constexpr std::size_t kIsoStandardIdField = 1;
constexpr std::size_t kIsoDescriptorIdSize = 7;
constexpr std::uint64_t kIsoSystemAreaSize = 16 * 2048;
/// Boot record, primary, supplementary, partition, terminator.
constexpr std::uint8_t kIsoKnownTypes[] = {0, 1, 2, 3, 255};

// UDIF disk image (the trailer of a DMG, big-endian): "koly", a version, the trailer's size, and further on the
// length of the property list that describes the image's partitions.
constexpr std::uint8_t kDiskImageMagic[] = {'k', 'o', 'l', 'y'};
constexpr std::size_t kDiskImageVersionField = 4;
constexpr std::size_t kDiskImageTrailerSizeField = 8;
constexpr std::uint32_t kDiskImageVersion = 4;
constexpr std::uint32_t kDiskImageTrailerSize = 512;
constexpr std::size_t kDiskImageTrailerFixedSize = 12;
constexpr std::size_t kDiskImagePropertyListLengthField = 0xE0;

// tar (POSIX ustar, IEEE Std 1003.1 pax "ustar Interchange Format"): a header of 512 bytes whose checksum field, octal
// text, is the sum of the header's bytes with the field itself taken as spaces; POSIX and GNU headers carry "ustar" at
// 257.
constexpr std::uint8_t kTarMagic[] = {'u', 's', 't', 'a', 'r'};
constexpr std::size_t kTarChecksumField = 148;
constexpr std::size_t kTarChecksumSize = 8;
constexpr unsigned kTarChecksumFieldSum = kTarChecksumSize * ' ';
/// A reader that sums the bytes as signed characters counts each from 0x80 up 256 lower.
constexpr std::uint8_t kTarSignedFrom = 0x80;
constexpr unsigned kTarSignedShift = 256;
constexpr unsigned kOctalBits = 3;
/// The first byte of a number in base 256, positive or negative, which Python's tarfile and unar read.
constexpr std::uint8_t kTarBase256Positive = 0x80;
constexpr std::uint8_t kTarBase256Negative = 0xFF;
/// Python's int() skips the ASCII separators from here to the space as white space.
constexpr std::uint8_t kPythonSpacesFrom = 0x1C;

/// A read of the file outside the search's view counts as a page of bytes looked at.
constexpr std::uint64_t kOutOfViewCost = 4096;

/// Hands the `buffer.size()` bytes of the file at `position` to `use`: from the view when they lie there, else read
/// into `buffer`. sFalse when they do not lie whole in the file.
template <class Use>
vyr::result_t WithBytes(const ArchiveProbe& probe, std::uint64_t position, vyr::MutableByteRange buffer, const Use& use)
{
    const std::size_t size = buffer.size();
    if (!vyr::RangeFits(position, size, probe.fileSize))
        return vyr::sFalse;
    std::uint64_t cost = size;
    vyr::result_t result = vyr::sFalse;
    if (position >= probe.viewOffset && vyr::RangeFits(position - probe.viewOffset, size, probe.view.size()))
    {
        result = use(probe.view.subspan(static_cast<std::size_t>(position - probe.viewOffset), size));
    }
    else
    {
        cost += kOutOfViewCost;
        result = ReadExact(probe.file, position, buffer);
        if (vyr::SUCCEEDED(result))
            result = use(vyr::ByteRange(buffer));
    }
    if (probe.spent)
        *probe.spent += cost;
    return result;
}

/// Reads `Size` bytes at `position` and asks `accepts` about them: sFalse when they do not lie whole in the file.
template <std::size_t Size, class Test>
vyr::result_t MatchRecord(const ArchiveProbe& probe, std::uint64_t position, const Test& accepts)
{
    std::uint8_t record[Size];
    return WithBytes(probe, position, record,
                     [&accepts](vyr::ByteRange bytes) { return accepts(bytes) ? vyr::sOK : vyr::sFalse; });
}

/// Hands the `size` bytes at `position` that a checksum of a structure from `start` covers to `use`; sOK without a
/// look when they reach further than a check does (kCheckReach), sFalse when they do not lie whole in the file.
template <class Use>
vyr::result_t WithSummedBytes(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t position,
                              std::uint64_t size, const Use& use)
{
    if (!vyr::RangeFits(position, size, probe.fileSize))
        return vyr::sFalse;
    if (position < start || position - start + size > kCheckReach)
        return vyr::sOK;
    std::uint8_t buffer[kCheckReach];
    return WithBytes(probe, position, vyr::MutableByteRange(buffer).first(static_cast<std::size_t>(size)), use);
}

/// Whether the CRC-32 of `size` bytes at `position`, kept to `mask`, is `expected`, as far as a check from `start`
/// reaches.
vyr::result_t HasCrc32(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t position, std::uint64_t size,
                       std::uint32_t mask, std::uint32_t expected)
{
    return WithSummedBytes(probe, start, position, size, [mask, expected](vyr::ByteRange bytes) {
        const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
        return (crc & mask) == expected ? vyr::sOK : vyr::sFalse;
    });
}

vyr::result_t HasCentralHeaderAt(const ArchiveProbe& probe, std::uint64_t position)
{
    return MatchRecord<kCentralHeaderSize>(probe, position, [](vyr::ByteRange header) {
        return vyr::LoadLe<std::uint32_t>(header) == kCentralHeaderSignature;
    });
}

struct CentralDirectory
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    /// Where the record that states them begins: the directory ends there unless bytes were put in front.
    std::uint64_t statedAt = 0;
};

/// Readers take the directory where the record says, or right in front of the record when other bytes were put in
/// front of the archive.
vyr::result_t HasCentralDirectory(const ArchiveProbe& probe, const CentralDirectory& directory)
{
    const vyr::result_t stated = HasCentralHeaderAt(probe, directory.offset);
    if (stated != vyr::sFalse || directory.size > directory.statedAt)
        return stated;
    return HasCentralHeaderAt(probe, directory.statedAt - directory.size);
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
                         vyr::LoadLe<std::uint64_t>(record, kZip64DirectorySizeField), position};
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
/// corrected offset puts the first record. So only the directory decides.
vyr::result_t DetectZipEndRecord(const ArchiveProbe& probe)
{
    if (probe.fileSize - probe.position > kZipEndSearchSize)
        return vyr::sFalse;
    CentralDirectory directory;
    const vyr::result_t read = MatchRecord<kZipEndRecordSize>(probe, probe.position, [&](vyr::ByteRange record) {
        directory = {vyr::LoadLe<std::uint32_t>(record, kEndDirectoryOffsetField),
                     vyr::LoadLe<std::uint32_t>(record, kEndDirectorySizeField), probe.position};
        return true;
    });
    const vyr::result_t held = read == vyr::sOK ? HasCentralDirectory(probe, directory) : read;
    return held == vyr::sFalse ? HasZip64CentralDirectory(probe) : held;
}

/// 7z with -tzip, and plain 7z in a file that it does not recognise, take a local header anywhere in any file, with no
/// directory, and list its entry whatever its version, flags, method, sizes and CRC, with an empty name too (the entry
/// then takes the archive's name); all they need is the header, its name and its extra field within the file, and data
/// that runs past the file is still handed out as far as it goes. Streaming readers (bsdtar
/// from a pipe, Java's JarInputStream) walk a zip-based format's room and take a header whose name and data fit, a
/// narrower rule that this one covers.
vyr::result_t DetectZipLocalHeader(const ArchiveProbe& probe)
{
    return MatchRecord<kLocalHeaderSize>(probe, probe.position, [&probe](vyr::ByteRange header) {
        const std::uint64_t size = kLocalHeaderSize + vyr::LoadLe<std::uint16_t>(header, kLocalNameSizeField) +
                                   vyr::LoadLe<std::uint16_t>(header, kLocalExtraSizeField);
        return vyr::RangeFits(probe.position, size, probe.fileSize);
    });
}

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

/// 7z finds the signature header anywhere with -t7z; its start header carries a CRC-32 of its own. When that CRC and
/// the start header are all zeros, 7z recovers the archive, looking for its header from the end of the file (it does so
/// when only zeros follow that header), so such a signature header counts too, wherever it lies.
vyr::result_t DetectSevenZip(const ArchiveProbe& probe)
{
    return MatchRecord<kSevenZipHeaderSize>(probe, probe.position, [](vyr::ByteRange header) {
        const vyr::ByteRange startHeader = header.subspan(kSevenZipStartHeaderField);
        const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, startHeader.data(), startHeader.size()));
        const vyr::ByteRange recoverable = header.subspan(kSevenZipStartHeaderCrcField, kSevenZipRecoverableSize);
        const bool zeroed =
            std::all_of(recoverable.begin(), recoverable.end(), [](std::uint8_t byte) { return byte == 0; });
        return header[kSevenZipVersionMajorField] == kSevenZipVersionMajor &&
               (zeroed || vyr::LoadLe<std::uint32_t>(header, kSevenZipStartHeaderCrcField) == crc);
    });
}

/// The CRC-16 of LHA (polynomial 0xA001, reflected, from zero), which its headers of level 2 and 3 may carry.
std::uint16_t LhaCrc16(vyr::ByteRange bytes, std::uint16_t crc = 0)
{
    static constexpr auto kTable = [] {
        constexpr std::uint16_t kPolynomial = 0xA001;
        std::array<std::uint16_t, 256> table{};
        for (std::size_t value = 0; value < table.size(); ++value)
        {
            auto entry = static_cast<std::uint16_t>(value);
            for (int bit = 0; bit < 8; ++bit)
                entry = static_cast<std::uint16_t>((entry & 1) ? (entry >> 1) ^ kPolynomial : entry >> 1);
            table[value] = entry;
        }
        return table;
    }();
    for (const std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ byte) & UINT8_MAX]);
    return crc;
}

/// Whether the bytes that the checksum of a header of level 0 or 1 covers add up to it.
vyr::result_t HasLhaChecksum(const ArchiveProbe& probe, std::uint64_t start, std::uint8_t summed, std::uint8_t checksum)
{
    return WithSummedBytes(probe, start, start + kLhaSumFrom, summed, [checksum](vyr::ByteRange bytes) {
        const auto sum = static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0U));
        return sum == checksum ? vyr::sOK : vyr::sFalse;
    });
}

/// A header of level 3 whose extended headers lie within it, and whose CRC-16, where one of them holds it, matches
/// the header with that field zeroed (lhasa and bsdtar check it there; bsdtar also wants it, lhasa not).
vyr::result_t HasLha3Header(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t headerSize,
                            std::uint64_t firstExtension)
{
    return WithSummedBytes(probe, start, start, headerSize, [&](vyr::ByteRange header) {
        std::array<std::uint8_t, kCheckReach> copy{};
        const vyr::MutableByteRange zeroed = vyr::MutableByteRange(copy).first(header.size());
        std::copy(header.begin(), header.end(), zeroed.begin());
        std::optional<std::uint16_t> stated;
        std::uint64_t at = kLha3FixedSize;
        for (std::uint64_t size = firstExtension; size != 0;)
        {
            if (size < 1 + kLha3ExtensionLinkSize || !vyr::RangeFits(at, size, header.size()))
                return vyr::sFalse;
            if (header[static_cast<std::size_t>(at)] == kLhaCrcExtension && size >= kLhaCrcExtensionSize)
            {
                const auto field = static_cast<std::size_t>(at + 1);
                stated = vyr::LoadLe<std::uint16_t>(header, field);
                vyr::StoreLe<std::uint16_t>(zeroed, field, 0);
            }
            at += size;
            size = vyr::LoadLe<std::uint32_t>(header, static_cast<std::size_t>(at - kLha3ExtensionLinkSize));
        }
        return !stated || LhaCrc16(zeroed) == *stated ? vyr::sOK : vyr::sFalse;
    });
}

struct LhaHeader
{
    std::uint8_t level = 0;
    std::uint64_t size = 0;
    /// Of levels 0 and 1.
    std::uint8_t checksum = 0;
    /// Of level 3.
    std::uint64_t firstExtension = 0;
};

/// The fixed fields of a header that begins at `start` of the file, if they make one of a level that readers know.
std::optional<LhaHeader> ReadLhaHeader(vyr::ByteRange fields, std::uint64_t start)
{
    LhaHeader header{.level = fields[kLhaLevelField], .checksum = fields[kLhaChecksumField]};
    if (fields[kLhaMethodEndField] != '-')
        return std::nullopt;
    std::size_t least = kLhaFixedSize;
    if (header.level < kLhaLevel2)
    {
        header.size = fields[0] + kLhaSumFrom;
    }
    else if (header.level == kLhaLevel2)
    {
        header.size = vyr::LoadLe<std::uint16_t>(fields);
        least = kLha2FixedSize;
    }
    else if (header.level == kLhaLevel3 && fields.size() >= kLha3FixedSize && start <= kLha3LastStart &&
             vyr::LoadLe<std::uint16_t>(fields) == kLha3WordSize)
    {
        header.size = vyr::LoadLe<std::uint32_t>(fields, kLha3HeaderSizeField);
        header.firstExtension = vyr::LoadLe<std::uint32_t>(fields, kLha3FirstExtensionSizeField);
        least = kLha3FixedSize;
    }
    else
    {
        return std::nullopt;
    }
    return header.size >= least ? std::optional(header) : std::nullopt;
}

/// lhasa finds an LHA header in the first 64 KiB of any file, 7z with -tlzh one of level 0 to 2 in the first 8 MiB,
/// bsdtar, from a file or a pipe, one in the first 64 KiB of a self-extracting executable. Each lists the files of
/// an archive whose data runs past the end of the file, so only the header needs to lie in it. A header of level 0
/// or 1 needs its checksum; one of level 2 nothing more, as 7z checks no CRC; one of level 3 (lhasa, bsdtar) its
/// CRC-16 where it carries one.
vyr::result_t DetectLha(const ArchiveProbe& probe)
{
    if (probe.position < kLhaMethodField || probe.position - kLhaMethodField > kLhaLastStart)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kLhaMethodField;
    if (!vyr::RangeFits(start, kLhaFixedSize, probe.fileSize))
        return vyr::sFalse;
    std::uint8_t front[kLha3FixedSize];
    const vyr::MutableByteRange buffer = vyr::MutableByteRange(front).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof front, probe.fileSize - start)));
    std::optional<LhaHeader> header;
    const vyr::result_t read = WithBytes(probe, start, buffer, [&header, start](vyr::ByteRange fields) {
        header = ReadLhaHeader(fields, start);
        return header ? vyr::sOK : vyr::sFalse;
    });
    if (read != vyr::sOK)
        return read;
    if (!vyr::RangeFits(start, header->size, probe.fileSize))
        return vyr::sFalse;
    if (header->level == kLhaLevel2)
        return vyr::sOK;
    if (header->level == kLhaLevel3)
        return HasLha3Header(probe, start, header->size, header->firstExtension);
    return HasLhaChecksum(probe, start, static_cast<std::uint8_t>(header->size - kLhaSumFrom), header->checksum);
}

/// Where bsdtar and unrar-free look for a RAR signature in a self-extracting executable, below `end`.
bool InRarSfxWindow(const ArchiveProbe& probe, std::uint64_t end)
{
    return probe.executable && probe.position >= kRarSfxStart && probe.position < end &&
           probe.position % kRarSfxAlignment == 0;
}

/// RAR 4: the first block after the signature block, of at least a block's fixed size, whose CRC holds over the size
/// it states; for 7z a main archive header, of at least its fixed size.
vyr::result_t HasRar4Header(const ArchiveProbe& probe, std::uint64_t position, bool mainOnly)
{
    std::uint16_t size = 0;
    std::uint16_t crc = 0;
    const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
        crc = vyr::LoadLe<std::uint16_t>(header, kRar4CrcField);
        if (mainOnly)
            return header[kRar4TypeField] == kRar4MainType && size >= kRar4MainHeaderSize;
        return size >= kRar4BlockHeaderSize;
    });
    if (read != vyr::sOK)
        return read;
    return HasCrc32(probe, probe.position, position + kRar4TypeField, size - kRar4TypeField, UINT16_MAX, crc);
}

/// RAR 4 as unar takes it: a file block at `position`, or behind a main archive header there, whatever their CRCs.
vyr::result_t HasRar4FileBlock(const ArchiveProbe& probe, std::uint64_t position)
{
    for (bool mainSeen = false;;)
    {
        std::uint8_t type = 0;
        std::uint16_t size = 0;
        const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
            type = header[kRar4TypeField];
            size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
            return size >= kRar4BlockHeaderSize;
        });
        if (read != vyr::sOK)
            return read;
        if (type == kRar4FileType)
            return vyr::sOK;
        if (type != kRar4MainType || std::exchange(mainSeen, true))
            return vyr::sFalse;
        position += size;
    }
}

/// A variable-length integer of RAR 5 at the front of `bytes`: its value and how many bytes it takes, or none when it
/// does not end within them.
std::optional<std::pair<std::uint64_t, std::size_t>> ReadVint(vyr::ByteRange bytes)
{
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < std::min(bytes.size(), kVintMaxSize); ++index)
    {
        value |= static_cast<std::uint64_t>(bytes[index] & kVintBits) << (kVintShift * index);
        if (!(bytes[index] & kVintMore))
            return std::pair{value, index + 1};
    }
    return std::nullopt;
}

/// RAR 5: the first header after the signature, whose size lies within the file and 7z's limit and whose CRC-32
/// holds over its size and data; for 7z a main archive header.
vyr::result_t HasRar5Header(const ArchiveProbe& probe, std::uint64_t position, bool mainOnly)
{
    if (!vyr::RangeFits(position, kRar5CrcSize, probe.fileSize))
        return vyr::sFalse;
    // The CRC, the size and the type, as far as the file goes.
    std::uint8_t front[kRar5CrcSize + 2 * kVintMaxSize];
    const vyr::MutableByteRange buffer = vyr::MutableByteRange(front).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof front, probe.fileSize - position)));
    std::uint32_t crc = 0;
    std::uint64_t summed = 0;
    const vyr::result_t read = WithBytes(probe, position, buffer, [&](vyr::ByteRange header) {
        crc = vyr::LoadLe<std::uint32_t>(header);
        const auto size = ReadVint(header.subspan(kRar5CrcSize));
        if (!size || size->first > kRar5LongestHeader)
            return vyr::sFalse;
        const auto type = ReadVint(header.subspan(kRar5CrcSize + size->second));
        if (!type || type->second > size->first || (mainOnly && type->first != kRar5MainType))
            return vyr::sFalse;
        summed = size->second + size->first;
        return vyr::sOK;
    });
    if (read != vyr::sOK)
        return read;
    return HasCrc32(probe, probe.position, position + kRar5CrcSize, summed, UINT32_MAX, crc);
}

/// 7z with -trar or -trar5 finds a RAR archive in the first 8 MiB of any file, at any byte, when its main archive
/// header's CRC holds; bsdtar and unrar-free, from a file or a pipe, one in a self-extracting executable, with any
/// first header whose CRC holds; unar a RAR 4 archive in the first 512 KiB of any file, with a file block whatever its
/// CRC (kRar4EmbeddedEnd). The detector looks wherever the room lies, in any file.
vyr::result_t DetectRar(const ArchiveProbe& probe)
{
    const std::uint64_t versionAt = probe.position + sizeof kRarMagic;
    std::uint8_t version[sizeof kRar5Version] = {};
    const vyr::result_t read = MatchRecord<sizeof version>(probe, versionAt, [&version](vyr::ByteRange bytes) {
        std::copy(bytes.begin(), bytes.end(), version);
        return true;
    });
    if (read != vyr::sOK)
        return read;
    if (vyr::ByteRange(version).first(sizeof kRar4Version) == vyr::ByteRange(kRar4Version))
    {
        const std::uint64_t blocks = versionAt + sizeof kRar4Version;
        if (blocks <= kRar4EmbeddedEnd)
        {
            if (const vyr::result_t embedded = HasRar4FileBlock(probe, blocks); embedded != vyr::sFalse)
                return embedded;
        }
        return HasRar4Header(probe, blocks, !InRarSfxWindow(probe, kRar4SfxEnd));
    }
    if (vyr::ByteRange(version) == vyr::ByteRange(kRar5Version))
        return HasRar5Header(probe, versionAt + sizeof kRar5Version, !InRarSfxWindow(probe, kRar5SfxEnd));
    return vyr::sFalse;
}

/// 7z with -tiso, and plain 7z, find an image anywhere in a file by a volume descriptor's standard identifier, one that
/// lies at least a system area into the file, of a known type and whatever its version (0 and 2 as well as 1).
/// bsdtar, from a file or a pipe, takes only a descriptor at 32768, of version 1, and prefers it to zip and compound
/// files; that one counts here too.
vyr::result_t DetectIso9660(const ArchiveProbe& probe)
{
    if (probe.position < kIsoSystemAreaSize + kIsoStandardIdField)
        return vyr::sFalse;
    return MatchRecord<kIsoDescriptorIdSize>(probe, probe.position - kIsoStandardIdField, [](vyr::ByteRange id) {
        return std::find(std::begin(kIsoKnownTypes), std::end(kIsoKnownTypes), id[0]) != std::end(kIsoKnownTypes);
    });
}

/// Plain `7z x`, and 7z with -tdmg, open a UDIF disk image by its trailer, even in a Mach-O image or a file that is
/// only a signature: a trailer that lies last in the file, or one that its search finds in the first 8 MiB with any
/// bytes behind it. It takes a trailer of version 4 and of 512 bytes whose property list is not empty, so such a
/// trailer counts wherever it lies.
vyr::result_t DetectDiskImage(const ArchiveProbe& probe)
{
    const vyr::result_t fixed =
        MatchRecord<kDiskImageTrailerFixedSize>(probe, probe.position, [](vyr::ByteRange trailer) {
            return vyr::LoadBe<std::uint32_t>(trailer, kDiskImageVersionField) == kDiskImageVersion &&
                   vyr::LoadBe<std::uint32_t>(trailer, kDiskImageTrailerSizeField) == kDiskImageTrailerSize;
        });
    if (fixed != vyr::sOK)
        return fixed;
    return MatchRecord<sizeof(std::uint64_t)>(
        probe, probe.position + kDiskImagePropertyListLengthField,
        [](vyr::ByteRange length) { return vyr::LoadBe<std::uint64_t>(length) != 0; });
}

/// The value of a tar checksum field as bsdtar and 7z read it: spaces, then octal digits ended by a space, a NUL or the
/// field's end. Neither takes a field that starts with a NUL, or digits followed by another byte.
std::optional<unsigned> ReadTarChecksum(vyr::ByteRange field)
{
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    const auto* const digits = digit;
    unsigned value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | static_cast<unsigned>(*digit - '0');
    if (digit == digits || (digit != field.end() && *digit != ' ' && *digit != 0))
        return std::nullopt;
    return value;
}

/// The sums of a run of bytes that moves forward through a window: what is added and removed is each byte once, so
/// following every candidate of a window costs no more than the window's size.
class RunningByteSum
{
public:
    explicit RunningByteSum(vyr::ByteRange window) : window_(window) {}

    /// Moves the run to `size` bytes from `begin`, which never moves back.
    void MoveTo(std::size_t begin, std::size_t size)
    {
        if (begin >= end_)
        {
            begin_ = end_ = begin;
            sum_ = high_ = 0;
        }
        // Plain loops, which the compiler vectorises: a byte from 0x80 up is one whose top bit is set.
        for (; end_ < begin + size; ++end_)
        {
            sum_ += window_[end_];
            high_ += window_[end_] >> kHighBitShift;
        }
        for (; begin_ < begin; ++begin_)
        {
            sum_ -= window_[begin_];
            high_ -= window_[begin_] >> kHighBitShift;
        }
    }

    [[nodiscard]] unsigned Sum() const noexcept { return sum_; }
    [[nodiscard]] unsigned High() const noexcept { return high_; }

private:
    static constexpr unsigned kHighBitShift = 7;
    static_assert(kTarSignedFrom == 1U << kHighBitShift);

    vyr::ByteRange window_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    unsigned sum_ = 0;
    unsigned high_ = 0;
};

/// The checksum field of a tar header, when it reads as one.
std::optional<unsigned> ReadTarHeaderChecksum(vyr::ByteRange header)
{
    return ReadTarChecksum(header.subspan(kTarChecksumField, kTarChecksumSize));
}

/// Whether `checksum` is that of the header at the front of `header`, summed as unsigned or as signed bytes (every
/// reader takes both), given the sums of the whole header.
bool HoldsTarChecksum(vyr::ByteRange header, std::int64_t checksum, unsigned sum, unsigned high)
{
    for (const std::uint8_t byte : header.subspan(kTarChecksumField, kTarChecksumSize))
    {
        sum -= byte;
        high -= byte >= kTarSignedFrom ? 1 : 0;
    }
    sum += kTarChecksumFieldSum;
    return checksum == std::int64_t{sum} || checksum == std::int64_t{sum} - std::int64_t{high} * kTarSignedShift;
}

/// What a checksum field says to each reader that takes a header at the start of a file: none where it refuses it.
using TarChecksums = std::array<std::optional<std::int64_t>, 4>;

/// White space as C's isspace has it in the C locale, which GNU tar and unar skip in front of digits.
bool IsCSpace(std::uint8_t byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

/// The value of a base-256 field (a first byte of 0x80 for a positive value, 0xFF for a negative one), which Python's
/// tarfile and unar read: none for another first byte.
std::optional<std::int64_t> ReadTarBase256(vyr::ByteRange field)
{
    if (field[0] != kTarBase256Positive && field[0] != kTarBase256Negative)
        return std::nullopt;
    std::int64_t value = 0;
    for (const std::uint8_t byte : field.subspan(1))
        value = value * kTarSignedShift + byte;
    if (field[0] == kTarBase256Negative)
        value -= std::int64_t{1} << (CHAR_BIT * (field.size() - 1));
    return value;
}

/// GNU tar 1.34: one leading NUL, white space, then octal digits (none read as 0) ended by the field's end, a NUL or
/// white space.
std::optional<std::int64_t> ReadGnuTarChecksum(vyr::ByteRange field)
{
    const auto* digit = field.begin() + (field[0] == 0 ? 1 : 0);
    digit = std::find_if(digit, field.end(), [](std::uint8_t byte) { return !IsCSpace(byte); });
    if (digit == field.end())
        return std::nullopt;
    std::int64_t value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | (*digit - '0');
    if (digit != field.end() && *digit != 0 && !IsCSpace(*digit))
        return std::nullopt;
    return value;
}

/// Python's tarfile: base-256, or else the text up to the first NUL, in ASCII, as Python's int() reads it in base 8:
/// white space around (C's, and the separators 0x1C to 0x1F), a sign, a prefix 0o, and single underscores between the
/// digits or behind the prefix; an empty text is 0.
std::optional<std::int64_t> ReadPythonTarChecksum(vyr::ByteRange field)
{
    if (const auto value = ReadTarBase256(field))
        return value;
    const auto isSpace = [](std::uint8_t byte) { return IsCSpace(byte) || (byte >= kPythonSpacesFrom && byte < ' '); };
    vyr::ByteRange text =
        field.first(static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin()));
    if (std::any_of(text.begin(), text.end(), [](std::uint8_t byte) { return byte >= kTarSignedFrom; }))
        return std::nullopt;
    while (!text.empty() && isSpace(text.front()))
        text = text.subspan(1);
    while (!text.empty() && isSpace(text.back()))
        text = text.first(text.size() - 1);
    if (text.empty())
        return 0;
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+')
        text = text.subspan(1);
    // The prefix counts as a digit that an underscore may follow.
    bool afterDigit = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O'))
    {
        text = text.subspan(2);
        afterDigit = true;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        const std::uint8_t byte = text[index];
        if (byte == '_' && afterDigit && index + 1 < text.size() && text[index + 1] != '_')
        {
            afterDigit = false;
            continue;
        }
        if (byte < '0' || byte > '7')
            return std::nullopt;
        value = (value << kOctalBits) | (byte - '0');
        afterDigit = digits = true;
    }
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

/// unar: base-256, or else as C's strtol reads the field in base 8: white space, a sign and octal digits, whatever
/// follows them.
std::optional<std::int64_t> ReadUnarTarChecksum(vyr::ByteRange field)
{
    if (const auto value = ReadTarBase256(field))
        return value;
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return !IsCSpace(byte); });
    const bool negative = digit != field.end() && *digit == '-';
    if (digit != field.end() && (*digit == '-' || *digit == '+'))
        ++digit;
    std::int64_t value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | (*digit - '0');
    return negative ? -value : value;
}

TarChecksums ReadTarChecksumsAtStart(vyr::ByteRange field)
{
    const std::optional<unsigned> common = ReadTarChecksum(field);
    return {common ? std::optional<std::int64_t>(*common) : std::nullopt, ReadGnuTarChecksum(field),
            ReadPythonTarChecksum(field), ReadUnarTarChecksum(field)};
}

/// arj lists an archive from the first main header in the first 16 MiB of any file whose size is within its limit
/// and whose CRC-32 holds, whatever its type; 7z with -tarj wants the type of a main header as well.
vyr::result_t DetectArj(const ArchiveProbe& probe)
{
    if (probe.position >= kArjSearchEnd)
        return vyr::sFalse;
    std::uint16_t size = 0;
    const vyr::result_t read = MatchRecord<kArjBasicHeaderField>(probe, probe.position, [&size](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kArjSizeField);
        return size != 0 && size <= kArjLongestHeader;
    });
    if (read != vyr::sOK)
        return read;
    const std::uint64_t basicHeader = probe.position + kArjBasicHeaderField;
    std::uint32_t crc = 0;
    const vyr::result_t stated = MatchRecord<kArjCrcSize>(probe, basicHeader + size, [&crc](vyr::ByteRange field) {
        crc = vyr::LoadLe<std::uint32_t>(field);
        return true;
    });
    if (stated != vyr::sOK)
        return stated;
    return HasCrc32(probe, probe.position, basicHeader, size, UINT32_MAX, crc);
}

/// unar lists an ARC archive from a first header at the start of any file, or anywhere in the first 512 KiB of a file
/// that starts as an executable does, whatever its CRC: one of a method that does not end an archive, whose name
/// starts with a byte that is not a control character and holds none up to its end, whose packed data lies in the
/// file and is followed by the file's end or by another header's marker, and whose original size, where the header
/// states one, is not below the packed size.
vyr::result_t DetectArc(const ArchiveProbe& probe)
{
    if (probe.position != 0 && !probe.executable)
        return vyr::sFalse;
    std::uint8_t method = 0;
    std::uint32_t packed = 0;
    const vyr::result_t read = MatchRecord<kArcOldHeaderSize>(probe, probe.position, [&](vyr::ByteRange header) {
        method = header[kArcMethodField];
        packed = vyr::LoadLe<std::uint32_t>(header, kArcPackedSizeField);
        const vyr::ByteRange name = header.subspan(kArcNameField, kArcNameSize);
        const auto* const nameEnd = std::find(name.begin(), name.end(), 0);
        return std::find(std::begin(kArcRefusedMethods), std::end(kArcRefusedMethods), method) ==
                   std::end(kArcRefusedMethods) &&
               nameEnd != name.begin() &&
               std::none_of(name.begin(), nameEnd, [](std::uint8_t byte) { return byte < ' '; });
    });
    if (read != vyr::sOK)
        return read;
    const std::size_t headerSize = method == kArcOldMethod ? kArcOldHeaderSize : kArcHeaderSize;
    if (probe.position != 0 && probe.position + headerSize > kArcSfxEnd)
        return vyr::sFalse;
    if (method != kArcOldMethod)
    {
        const vyr::result_t sized = MatchRecord<sizeof(std::uint32_t)>(
            probe, probe.position + kArcOriginalSizeField,
            [packed](vyr::ByteRange original) { return vyr::LoadLe<std::uint32_t>(original) >= packed; });
        if (sized != vyr::sOK)
            return sized;
    }
    const std::uint64_t next = probe.position + headerSize + packed;
    if (next == probe.fileSize)
        return vyr::sOK;
    return MatchRecord<sizeof kArcMarker>(probe, next,
                                          [](vyr::ByteRange marker) { return marker[0] == kArcMarker[0]; });
}

/// Where unar looks for an ARC archive's first header.
std::uint64_t ArcReach(bool executable)
{
    return executable ? kArcSfxEnd : 1;
}

/// 7z finds the first header wherever it lies in its search (kNsisSearchEnd) with a type or without, and takes one
/// whose flags are known and whose header length is not zero.
vyr::result_t DetectNsis(const ArchiveProbe& probe)
{
    if (probe.position < kNsisMagicField)
        return vyr::sFalse;
    return MatchRecord<kNsisHeaderLengthField + sizeof(std::uint32_t)>(
        probe, probe.position - kNsisMagicField, [](vyr::ByteRange header) {
            return !(vyr::LoadLe<std::uint32_t>(header, 0) & ~kNsisKnownFlags) &&
                   vyr::LoadLe<std::uint32_t>(header, kNsisHeaderLengthField) != 0;
        });
}

std::uint64_t NsisReach(bool /*executable*/)
{
    return kNsisSearchEnd + kNsisMagicField;
}

constexpr SignedArchiveDetector kSignedArchiveDetectors[] = {
    {UncoveredArchive::ZipEndRecord, kZipEndRecordMagic, DetectZipEndRecord},
    {UncoveredArchive::ZipLocalHeader, kZipLocalHeaderMagic, DetectZipLocalHeader},
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet},
    {UncoveredArchive::SevenZip, kSevenZipMagic, DetectSevenZip},
    {UncoveredArchive::Lha, kLhaMethodMagic, DetectLha, kLhaMethodField},
    {UncoveredArchive::Lha, kLzsMethodMagic, DetectLha, kLhaMethodField},
    {UncoveredArchive::Lha, kPmarcMethodMagic, DetectLha, kLhaMethodField},
    {UncoveredArchive::Rar, kRarMagic, DetectRar},
    {UncoveredArchive::Arj, kArjMagic, DetectArj},
    {UncoveredArchive::Iso9660, kIsoStandardId, DetectIso9660, kIsoStandardIdField},
    {UncoveredArchive::DiskImage, kDiskImageMagic, DetectDiskImage},
    {UncoveredArchive::Arc, kArcMarker, DetectArc, 0, ArcReach},
    {UncoveredArchive::Nsis, kNsisMagic, DetectNsis, kNsisMagicField, NsisReach},
};

} // namespace

vyr::range_t<const SignedArchiveDetector> GetSignedArchiveDetectors() noexcept
{
    return kSignedArchiveDetectors;
}

vyr::result_t StartsAsExecutable(IStreamReader& file, bool& executable)
{
    const ArchiveProbe probe{file, file.GetSize(), 0};
    const vyr::result_t read = MatchRecord<sizeof pe::kDosMagic>(
        probe, 0, [](vyr::ByteRange start) { return vyr::LoadLe<std::uint16_t>(start) == pe::kDosMagic; });
    executable = read == vyr::sOK;
    return vyr::FAILED(read) ? read : vyr::sOK;
}

/// bsdtar, from a file or a pipe, 7z, GNU tar, Python's tarfile and unar take a tar header at the start of a file
/// whatever its magic, each with its own reading of the checksum field (ReadTarChecksumsAtStart), and bsdtar and 7z
/// prefer it to a zip whose local header the header's name field holds.
vyr::result_t HasTarHeaderAtStart(IStreamReader& file, std::uint64_t fileSize)
{
    const ArchiveProbe probe{file, fileSize, 0};
    return MatchRecord<kTarHeaderSize>(probe, 0, [](vyr::ByteRange header) {
        unsigned sum = 0;
        unsigned high = 0;
        for (const std::uint8_t byte : header)
        {
            sum += byte;
            high += byte >= kTarSignedFrom ? 1 : 0;
        }
        const TarChecksums checksums = ReadTarChecksumsAtStart(header.subspan(kTarChecksumField, kTarChecksumSize));
        return std::any_of(checksums.begin(), checksums.end(), [&](const std::optional<std::int64_t>& checksum) {
            return checksum && HoldsTarChecksum(header, *checksum, sum, high);
        });
    });
}

/// 7z with -ttar, and plain 7z in a file that it does not recognise, search the first 8 MiB of a file for "ustar" and
/// take the header around it whose checksum holds, at any offset, with no alignment.
std::optional<std::uint64_t> FindTarMagicHeader(const RoomWindow& window)
{
    // A "ustar" in front of this one would put its header in front of the file.
    const std::uint64_t from = std::max<std::uint64_t>(window.positions.begin, kTarMagicField);
    if (from >= window.positions.end)
        return std::nullopt;
    const vyr::ByteRange bytes = window.bytes;
    const auto searchEnd = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size(), window.positions.end - window.offset + sizeof kTarMagic - 1));
    RunningByteSum sums(bytes);
    for (const std::uint8_t* hit = bytes.begin() + (from - window.offset);; ++hit)
    {
        hit = FindMagic(hit, bytes.begin() + searchEnd, kTarMagic);
        const auto magic = static_cast<std::size_t>(hit - bytes.begin());
        const std::size_t header = magic - kTarMagicField;
        if (magic == searchEnd || header + kTarHeaderSize > bytes.size())
            return std::nullopt;
        // The field first: most candidates end there, and those that do not are summed in passing.
        const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
        const std::optional<unsigned> checksum = ReadTarHeaderChecksum(candidate);
        if (!checksum)
            continue;
        sums.MoveTo(header, kTarHeaderSize);
        if (HoldsTarChecksum(candidate, *checksum, sums.Sum(), sums.High()))
            return window.offset + header;
    }
}

/// The first byte in [from, end) that is an octal digit, or `end`: eight bytes at a time, since room holds few digits.
const std::uint8_t* FindOctalDigit(const std::uint8_t* from, const std::uint8_t* end) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = kOnes * kTarSignedFrom;
    constexpr std::uint64_t kDigitZeros = kOnes * '0';
    // A byte is a digit when it differs from '0' in its three low bits only.
    constexpr std::uint64_t kAboveDigit = kOnes * 0xF8;
    for (; end - from >= static_cast<std::ptrdiff_t>(sizeof(std::uint64_t)); from += sizeof(std::uint64_t))
    {
        std::uint64_t word = 0;
        std::memcpy(&word, from, sizeof word);
        const std::uint64_t rest = (word ^ kDigitZeros) & kAboveDigit;
        if (((rest - kOnes) & ~rest & kHighBits) != 0)
            break;
    }
    return std::find_if(from, end, [](std::uint8_t byte) { return byte >= '0' && byte <= '7'; });
}

/// GNU cpio, reading a file on its standard input, takes a tar header at any byte whose checksum holds, whatever its
/// magic, name, size or type, and writes its member out. Its checksum field is spaces and octal digits up to a NUL or
/// the field's end, a reading that ReadTarChecksum takes too; the digits are found first, eight bytes at a time, and
/// only the headers whose field holds one are read, each once, with the sums of the header moved forward through the
/// window.
std::optional<std::uint64_t> FindTarHeaderAnywhere(const RoomWindow& window, std::uint64_t from)
{
    const vyr::ByteRange bytes = window.bytes;
    if (bytes.size() < kTarHeaderSize || from < window.offset)
        return std::nullopt;
    // Headers start in [next, last) and lie whole in the window.
    auto next = static_cast<std::size_t>(from - window.offset);
    const std::size_t last = bytes.size() - kTarHeaderSize + 1;
    constexpr std::size_t kFieldEnd = kTarChecksumField + kTarChecksumSize;
    RunningByteSum sums(bytes);
    while (next < last)
    {
        const std::uint8_t* const fieldsEnd = bytes.begin() + (last - 1 + kFieldEnd);
        const std::uint8_t* const digit = FindOctalDigit(bytes.begin() + next + kTarChecksumField, fieldsEnd);
        if (digit == fieldsEnd)
            return std::nullopt;
        // The headers whose checksum field holds this digit.
        const auto at = static_cast<std::size_t>(digit - bytes.begin());
        const std::size_t end = std::min(last, at - kTarChecksumField + 1);
        for (std::size_t header = std::max(next, at + 1 - std::min(at + 1, kFieldEnd)); header < end; ++header)
        {
            const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
            // GNU cpio sums the bytes as unsigned, so the field's own spaces are the least that a checksum can be.
            const std::optional<unsigned> checksum = ReadTarHeaderChecksum(candidate);
            if (!checksum || *checksum < kTarChecksumFieldSum)
                continue;
            sums.MoveTo(header, kTarHeaderSize);
            if (HoldsTarChecksum(candidate, *checksum, sums.Sum(), sums.High()))
                return window.offset + header;
        }
        next = end;
    }
    return std::nullopt;
}

} // namespace filesystem_services::file_signature_verifier::detail
