#include "uncovered_room/archive_detectors.h"

#include "format_processors/pe_format.h"

#include <vyr/framework.h>

#include <libdeflate.h>

#include <algorithm>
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
/// Local file header: flags, compressed size, name and extra field lengths.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalFlagsField = 6;
constexpr std::size_t kLocalCompressedSizeField = 18;
constexpr std::size_t kLocalNameSizeField = 26;
constexpr std::size_t kLocalExtraSizeField = 28;
/// General purpose bit 3: the sizes follow the data.
constexpr std::uint16_t kZipDescriptorFlag = 0x0008;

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
// then the method, the packed size, the original size, a time, an attribute and the level.
constexpr std::uint8_t kLhaMethodMagic[] = {'-', 'l', 'h'};
constexpr std::uint8_t kLzsMethodMagic[] = {'-', 'l', 'z'};
constexpr std::size_t kLhaMethodField = 2;
constexpr std::size_t kLhaMethodEndField = 6;
constexpr std::size_t kLhaChecksumField = 1;
constexpr std::size_t kLhaPackedSizeField = 7;
constexpr std::size_t kLhaLevelField = 20;
/// Up to the level, and the name's length in levels 0 and 1.
constexpr std::size_t kLhaFixedSize = 22;
/// The header size of levels 0 and 1 counts from the method on, that of level 2 from the start.
constexpr std::size_t kLhaSumFrom = 2;
constexpr std::uint8_t kLhaLastLevel = 2;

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
/// The fixed fields and the two reserved ones, below which neither 7z nor bsdtar takes the header.
constexpr std::uint16_t kRar4MainHeaderSize = 13;
constexpr std::size_t kRar5CrcSize = 4;
constexpr std::uint64_t kRar5MainType = 1;
/// A variable-length integer carries seven bits a byte, so 64 bits take at most ten.
constexpr std::size_t kVintMaxSize = 10;
constexpr std::uint8_t kVintMore = 0x80;
constexpr std::uint8_t kVintBits = 0x7F;
constexpr unsigned kVintShift = 7;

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
constexpr std::size_t kTarHeaderSize = 512;
constexpr std::size_t kTarMagicField = 257;
constexpr std::size_t kTarChecksumField = 148;
constexpr std::size_t kTarChecksumSize = 8;
constexpr unsigned kTarChecksumFieldSum = kTarChecksumSize * ' ';
/// A reader that sums the bytes as signed characters counts each from 0x80 up 256 lower.
constexpr std::uint8_t kTarSignedFrom = 0x80;
constexpr unsigned kTarSignedShift = 256;
constexpr unsigned kOctalBits = 3;

/// Reads `Size` bytes at `position` and asks `accepts` about them: sFalse when they do not lie whole in the file.
template <std::size_t Size, class Test>
vyr::result_t MatchRecord(const ArchiveProbe& probe, std::uint64_t position, const Test& accepts)
{
    if (!vyr::RangeFits(position, Size, probe.fileSize))
        return vyr::sFalse;
    std::uint8_t record[Size];
    VYR_PASS_IF_FAILED(ReadExact(probe.file, position, record));
    return accepts(vyr::ByteRange(record)) ? vyr::sOK : vyr::sFalse;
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

/// 7z with -tzip, and plain 7z in a file that it does not recognise, take a local header anywhere in any file when no
/// end record leads them to a directory, and list its entry whatever its version, flags, method, sizes and CRC, with an
/// empty name too (the entry then takes the archive's name); all they need is the header, its name and its extra field
/// within the file, and a data that runs past the file is still handed out as far as it goes. Streaming readers (bsdtar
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

/// 7z finds the signature header anywhere with -t7z; its start header carries a CRC-32 of its own. When that CRC and the
/// start header are all zeros, 7z recovers the archive, looking for its header from the end of the file (it does so
/// when only zeros follow that header), so such a signature header counts too, wherever it lies.
vyr::result_t DetectSevenZip(const ArchiveProbe& probe)
{
    return MatchRecord<kSevenZipHeaderSize>(probe, probe.position, [](vyr::ByteRange header) {
        const vyr::ByteRange startHeader = header.subspan(kSevenZipStartHeaderField);
        const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, startHeader.data(), startHeader.size()));
        const vyr::ByteRange recoverable = header.subspan(kSevenZipStartHeaderCrcField, kSevenZipRecoverableSize);
        const bool zeroed = std::all_of(recoverable.begin(), recoverable.end(), [](std::uint8_t byte) { return byte == 0; });
        return header[kSevenZipVersionMajorField] == kSevenZipVersionMajor &&
               (zeroed || vyr::LoadLe<std::uint32_t>(header, kSevenZipStartHeaderCrcField) == crc);
    });
}

/// A self-extracting executable, in which bsdtar looks past the start.
vyr::result_t IsExecutable(const ArchiveProbe& probe)
{
    return MatchRecord<sizeof pe::kDosMagic>(
        probe, 0, [](vyr::ByteRange start) { return vyr::LoadLe<std::uint16_t>(start) == pe::kDosMagic; });
}

/// Whether the bytes that the checksum of a header of level 0 or 1 covers add up to it.
vyr::result_t HasLhaChecksum(const ArchiveProbe& probe, std::uint64_t start, std::uint8_t headerSize,
                             std::uint8_t checksum)
{
    std::uint8_t header[UINT8_MAX];
    const vyr::MutableByteRange summed = vyr::MutableByteRange(header).first(headerSize);
    if (!vyr::RangeFits(start + kLhaSumFrom, summed.size(), probe.fileSize))
        return vyr::sFalse;
    VYR_PASS_IF_FAILED(ReadExact(probe.file, start + kLhaSumFrom, summed));
    const auto sum = static_cast<std::uint8_t>(std::accumulate(summed.begin(), summed.end(), 0U));
    return sum == checksum ? vyr::sOK : vyr::sFalse;
}

/// bsdtar, from a file or a pipe, looks for an LHA header in the first part of a self-extracting executable, and takes
/// one of level 0 or 1 whose checksum holds, or one of level 2, whose packed data fits in the file.
vyr::result_t DetectLha(const ArchiveProbe& probe)
{
    if (probe.position < kLhaMethodField)
        return vyr::sFalse;
    const vyr::result_t executable = IsExecutable(probe);
    if (executable != vyr::sOK)
        return executable;

    const std::uint64_t start = probe.position - kLhaMethodField;
    std::uint64_t headerSize = 0;
    std::uint8_t level = 0;
    std::uint8_t checksum = 0;
    const vyr::result_t read = MatchRecord<kLhaFixedSize>(probe, start, [&](vyr::ByteRange header) {
        level = header[kLhaLevelField];
        checksum = header[kLhaChecksumField];
        headerSize = level < kLhaLastLevel ? header[0] + kLhaSumFrom : vyr::LoadLe<std::uint16_t>(header);
        const std::uint64_t packed = vyr::LoadLe<std::uint32_t>(header, kLhaPackedSizeField);
        return header[kLhaMethodEndField] == '-' && level <= kLhaLastLevel && headerSize >= kLhaFixedSize &&
               vyr::RangeFits(start, headerSize + packed, probe.fileSize);
    });
    if (read != vyr::sOK || level == kLhaLastLevel)
        return read;
    return HasLhaChecksum(probe, start, static_cast<std::uint8_t>(headerSize - kLhaSumFrom), checksum);
}

/// Whether the CRC-32 of `size` bytes of the file from `position`, kept to `mask`, is `expected`.
vyr::result_t HasCrc32(const ArchiveProbe& probe, std::uint64_t position, std::uint64_t size, std::uint32_t mask,
                       std::uint32_t expected)
{
    if (!vyr::RangeFits(position, size, probe.fileSize))
        return vyr::sFalse;
    std::uint32_t crc = 0;
    VYR_PASS_IF_FAILED(ForEachWindow(probe.file, position, size, [&crc](vyr::ByteRange window) {
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, window.data(), window.size()));
        return vyr::sOK;
    }));
    return (crc & mask) == expected ? vyr::sOK : vyr::sFalse;
}

/// RAR 4: the main archive header right after the signature block, of its type and at least its fixed size, whose
/// CRC holds over the size it states.
vyr::result_t HasRar4MainHeader(const ArchiveProbe& probe, std::uint64_t position)
{
    std::uint16_t size = 0;
    std::uint16_t crc = 0;
    const vyr::result_t read = MatchRecord<kRar4BlockHeaderSize>(probe, position, [&](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kRar4SizeField);
        crc = vyr::LoadLe<std::uint16_t>(header, kRar4CrcField);
        return header[kRar4TypeField] == kRar4MainType && size >= kRar4MainHeaderSize;
    });
    if (read != vyr::sOK)
        return read;
    return HasCrc32(probe, position + kRar4TypeField, size - kRar4TypeField, UINT16_MAX, crc);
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

/// RAR 5: the main archive header right after the signature, whose size lies within the file and whose CRC-32
/// holds over its size and data.
vyr::result_t HasRar5MainHeader(const ArchiveProbe& probe, std::uint64_t position)
{
    if (!vyr::RangeFits(position, kRar5CrcSize, probe.fileSize))
        return vyr::sFalse;
    // The CRC, the size and the type, as far as the file goes.
    std::uint8_t front[kRar5CrcSize + 2 * kVintMaxSize];
    const vyr::MutableByteRange header = vyr::MutableByteRange(front).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof front, probe.fileSize - position)));
    VYR_PASS_IF_FAILED(ReadExact(probe.file, position, header));
    const auto size = ReadVint(vyr::ByteRange(header).subspan(kRar5CrcSize));
    if (!size || size->first > probe.fileSize)
        return vyr::sFalse;
    const std::size_t dataAt = kRar5CrcSize + size->second;
    const auto type = ReadVint(vyr::ByteRange(header).subspan(dataAt));
    if (!type || type->first != kRar5MainType || type->second > size->first)
        return vyr::sFalse;
    return HasCrc32(probe, position + kRar5CrcSize, size->second + size->first, UINT32_MAX,
                    vyr::LoadLe<std::uint32_t>(header));
}

/// 7z with -trar or -trar5 finds a RAR archive megabytes into any file, and bsdtar, from a file or a pipe, one from
/// 64 KiB on in a self-extracting executable; both take it only when its main archive header's CRC holds, so the
/// detector looks wherever the room lies, in any file.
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
        return HasRar4MainHeader(probe, versionAt + sizeof kRar4Version);
    if (vyr::ByteRange(version) == vyr::ByteRange(kRar5Version))
        return HasRar5MainHeader(probe, versionAt + sizeof kRar5Version);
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
    const vyr::result_t fixed = MatchRecord<kDiskImageTrailerFixedSize>(probe, probe.position, [](vyr::ByteRange trailer) {
        return vyr::LoadBe<std::uint32_t>(trailer, kDiskImageVersionField) == kDiskImageVersion &&
               vyr::LoadBe<std::uint32_t>(trailer, kDiskImageTrailerSizeField) == kDiskImageTrailerSize;
    });
    if (fixed != vyr::sOK)
        return fixed;
    return MatchRecord<sizeof(std::uint64_t)>(probe, probe.position + kDiskImagePropertyListLengthField,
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
        for (; end_ < begin + size; ++end_)
            Count(window_[end_], 1);
        for (; begin_ < begin; ++begin_)
            Count(window_[begin_], -1);
    }

    [[nodiscard]] unsigned Sum() const noexcept { return sum_; }
    [[nodiscard]] unsigned High() const noexcept { return high_; }

private:
    void Count(std::uint8_t byte, int sign) noexcept
    {
        sum_ += static_cast<unsigned>(sign * byte);
        high_ += static_cast<unsigned>(sign * (byte >= kTarSignedFrom ? 1 : 0));
    }

    vyr::ByteRange window_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    unsigned sum_ = 0;
    unsigned high_ = 0;
};

/// Whether the checksum of the header at the front of `header` holds, summed as unsigned or as signed bytes (bsdtar and
/// 7z take both), given the sums of the whole header.
bool HoldsTarChecksum(vyr::ByteRange header, unsigned sum, unsigned high)
{
    const vyr::ByteRange field = header.subspan(kTarChecksumField, kTarChecksumSize);
    const std::optional<unsigned> checksum = ReadTarChecksum(field);
    if (!checksum)
        return false;
    for (const std::uint8_t byte : field)
    {
        sum -= byte;
        high -= byte >= kTarSignedFrom ? 1 : 0;
    }
    sum += kTarChecksumFieldSum;
    return *checksum == sum || *checksum + high * kTarSignedShift == sum;
}

/// bsdtar, from a file or a pipe, and 7z take a tar header at the start of a file whatever its magic, and prefer it to
/// a zip whose local header the header's name field holds.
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
        return HoldsTarChecksum(header, sum, high);
    });
}

/// 7z with -ttar, and plain 7z in a file that it does not recognise, search the first 8 MiB of a file for "ustar" and
/// take the header around it whose checksum holds, at any offset, with no alignment.
vyr::result_t FindTarMagicHeader(IStreamReader& file, std::uint64_t fileSize, StreamSpan range,
                                 std::optional<std::uint64_t>& found)
{
    vyr::WindowBytes window;
    for (std::uint64_t from = std::max<std::uint64_t>(range.begin, kTarMagicField); from < range.end;
         from += kHashWindowSize)
    {
        // The headers around the magic that may start in [from, to), as far as they lie in the file.
        const std::uint64_t to = std::min<std::uint64_t>(from + kHashWindowSize, range.end);
        const std::uint64_t windowStart = from - kTarMagicField;
        const std::uint64_t windowEnd = std::min(fileSize, to - kTarMagicField + kTarHeaderSize - 1);
        if (windowEnd < windowStart + kTarHeaderSize)
            return vyr::sOK;
        window.resize(windowEnd - windowStart);
        VYR_PASS_IF_FAILED(ReadExact(file, windowStart, window));

        const vyr::ByteRange bytes(window);
        const std::size_t magicEnd = to - windowStart;
        RunningByteSum sums(bytes);
        for (const std::uint8_t* hit = bytes.begin() + kTarMagicField;; ++hit)
        {
            hit = std::search(hit, bytes.end(), std::begin(kTarMagic), std::end(kTarMagic));
            const auto magic = static_cast<std::size_t>(hit - bytes.begin());
            const std::size_t header = magic - kTarMagicField;
            if (hit == bytes.end() || magic >= magicEnd || header + kTarHeaderSize > bytes.size())
                break;
            sums.MoveTo(header, kTarHeaderSize);
            if (HoldsTarChecksum(bytes.subspan(header, kTarHeaderSize), sums.Sum(), sums.High()))
            {
                found = windowStart + header;
                return vyr::sOK;
            }
        }
    }
    return vyr::sOK;
}

constexpr SignedArchiveDetector kSignedArchiveDetectors[] = {
    {UncoveredArchive::ZipEndRecord, kZipEndRecordMagic, DetectZipEndRecord},
    {UncoveredArchive::ZipLocalHeader, kZipLocalHeaderMagic, DetectZipLocalHeader},
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet},
    {UncoveredArchive::SevenZip, kSevenZipMagic, DetectSevenZip},
    {UncoveredArchive::Lha, kLhaMethodMagic, DetectLha, kLhaMethodField},
    {UncoveredArchive::Lha, kLzsMethodMagic, DetectLha, kLhaMethodField},
    {UncoveredArchive::Rar, kRarMagic, DetectRar},
    {UncoveredArchive::Iso9660, kIsoStandardId, DetectIso9660, kIsoStandardIdField},
    {UncoveredArchive::DiskImage, kDiskImageMagic, DetectDiskImage},
};

} // namespace

vyr::range_t<const SignedArchiveDetector> GetSignedArchiveDetectors() noexcept
{
    return kSignedArchiveDetectors;
}

vyr::result_t FindTarHeader(IStreamReader& file, StreamSpan range, std::optional<std::uint64_t>& found)
{
    found.reset();
    const std::uint64_t fileSize = file.GetSize();
    if (range.begin < kTarHeaderSize)
    {
        const vyr::result_t atStart = HasTarHeaderAtStart(file, fileSize);
        VYR_PASS_IF_FAILED(atStart);
        if (atStart == vyr::sOK)
        {
            found = 0;
            return vyr::sOK;
        }
    }
    return FindTarMagicHeader(file, fileSize, range, found);
}

} // namespace filesystem_services::file_signature_verifier::detail
