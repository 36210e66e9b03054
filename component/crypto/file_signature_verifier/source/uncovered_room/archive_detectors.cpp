#include "uncovered_room/archive_detectors.h"

#include <vyr/framework.h>

#include <libdeflate.h>

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Zip (APPNOTE.TXT 4.3.12 to 4.3.16, 4.4.16, 4.4.19)
constexpr std::uint8_t kZipEndRecordMagic[] = {'P', 'K', 5, 6};
constexpr std::uint8_t kZipLocalHeaderMagic[] = {'P', 'K', 3, 4};
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
constexpr std::size_t kZipEndRecordSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kLocalHeaderSize = 30;
/// A comment's length is a 16-bit field, so readers look for the end record no further from the end than this.
constexpr std::uint64_t kZipEndSearchSize = kZipEndRecordSize + 0xFFFF;
/// Fields that say "see the Zip64 end record".
constexpr std::uint16_t kZip64Count = 0xFFFF;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;
/// General purpose bit 3: the sizes follow the data.
constexpr std::uint16_t kZipDescriptorFlag = 0x0008;

// Cabinet (MS-CAB 2.2 CFHEADER, 2.5 CFFILE)
constexpr std::uint8_t kCabinetMagic[] = {'M', 'S', 'C', 'F'};
constexpr std::size_t kCabinetHeaderSize = 36;
constexpr std::size_t kCabinetFileEntrySize = 16;
constexpr std::uint8_t kCabinetVersionMinor = 3;
constexpr std::uint8_t kCabinetVersionMajor = 1;

// 7z (the format's documentation, 7zFormat.txt: SignatureHeader)
constexpr std::uint8_t kSevenZipMagic[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSevenZipHeaderSize = 32;
constexpr std::size_t kSevenZipStartHeaderOffset = 12;
constexpr std::uint8_t kSevenZipVersionMajor = 0;

// ISO 9660 (ECMA-119 8.1): type, "CD001", version.
constexpr std::string_view kIsoStandardId = "CD001";
constexpr std::uint8_t kIsoDescriptorVersion = 1;
constexpr std::uint8_t kIsoKnownTypes[] = {0, 1, 2, 3, 255};

/// sFalse when the bytes do not lie whole in the file.
vyr::result_t ReadRecord(const ArchiveProbe& probe, std::uint64_t position, vyr::MutableByteRange record)
{
    if (!vyr::RangeFits(position, record.size(), probe.fileSize))
        return vyr::sFalse;
    return ReadExact(probe.file, position, record);
}

vyr::result_t HasCentralHeaderAt(const ArchiveProbe& probe, std::uint64_t position)
{
    std::uint8_t header[kCentralHeaderSize];
    if (const vyr::result_t read = ReadRecord(probe, position, header); read != vyr::sOK)
        return read;
    return vyr::LoadLe<std::uint32_t>(header) == kCentralHeaderSignature ? vyr::sOK : vyr::sFalse;
}

struct CentralDirectory
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    /// Where the record that states them begins: the directory ends there unless bytes were put in front.
    std::uint64_t statedAt = 0;
};

/// Takes the directory from the Zip64 end record that a locator in front of the end record names, if there is one.
vyr::result_t ReadZip64Directory(const ArchiveProbe& probe, CentralDirectory& directory)
{
    if (probe.position < kZip64LocatorSize)
        return vyr::sFalse;
    std::uint8_t locator[kZip64LocatorSize];
    const std::uint64_t locatorPosition = probe.position - kZip64LocatorSize;
    if (const vyr::result_t read = ReadRecord(probe, locatorPosition, locator); read != vyr::sOK)
        return read;
    if (vyr::LoadLe<std::uint32_t>(locator) != kZip64LocatorSignature)
        return vyr::sFalse;

    // Where the locator says, or right in front of it when other bytes were put in front of the archive.
    const std::uint64_t stated = vyr::LoadLe<std::uint64_t>(locator, 8);
    for (const std::uint64_t position :
         {stated, locatorPosition - std::min<std::uint64_t>(locatorPosition, kZip64EndRecordSize)})
    {
        std::uint8_t record[kZip64EndRecordSize];
        const vyr::result_t read = ReadRecord(probe, position, record);
        VYR_PASS_IF_FAILED(read);
        if (read == vyr::sOK && vyr::LoadLe<std::uint32_t>(record) == kZip64EndRecordSignature)
        {
            directory = {vyr::LoadLe<std::uint64_t>(record, 48), vyr::LoadLe<std::uint64_t>(record, 40), position};
            return vyr::sOK;
        }
    }
    return vyr::sFalse;
}

/// unzip, Python's zipfile and Java look for the record in the file's last 64 KiB and 22 bytes, and take the central
/// directory where it says, or right in front of the record when other bytes were put in front of the archive.
vyr::result_t DetectZipEndRecord(const ArchiveProbe& probe)
{
    if (probe.fileSize - probe.position > kZipEndSearchSize)
        return vyr::sFalse;
    std::uint8_t record[kZipEndRecordSize];
    if (const vyr::result_t read = ReadRecord(probe, probe.position, record); read != vyr::sOK)
        return read;

    CentralDirectory directory{vyr::LoadLe<std::uint32_t>(record, 16), vyr::LoadLe<std::uint32_t>(record, 12),
                               probe.position};
    if (vyr::LoadLe<std::uint16_t>(record, 10) == kZip64Count || directory.size == kZip64Size ||
        directory.offset == kZip64Size)
        VYR_PASS_IF_FAILED(ReadZip64Directory(probe, directory));

    const vyr::result_t stated = HasCentralHeaderAt(probe, directory.offset);
    if (stated != vyr::sFalse || directory.size > directory.statedAt)
        return stated;
    return HasCentralHeaderAt(probe, directory.statedAt - directory.size);
}

/// Streaming readers (bsdtar from a pipe, Java's JarInputStream) take any local header whose name and data fit.
vyr::result_t DetectZipLocalHeader(const ArchiveProbe& probe)
{
    std::uint8_t header[kLocalHeaderSize];
    if (const vyr::result_t read = ReadRecord(probe, probe.position, header); read != vyr::sOK)
        return read;
    const auto flags = vyr::LoadLe<std::uint16_t>(header, 6);
    const auto nameSize = vyr::LoadLe<std::uint16_t>(header, 26);
    std::uint64_t size = kLocalHeaderSize + nameSize + vyr::LoadLe<std::uint16_t>(header, 28);
    if (!(flags & kZipDescriptorFlag))
        size += vyr::LoadLe<std::uint32_t>(header, 18);
    return nameSize != 0 && vyr::RangeFits(probe.position, size, probe.fileSize) ? vyr::sOK : vyr::sFalse;
}

/// cabextract searches the whole file for a header like this, with its files' entries inside the file.
vyr::result_t DetectCabinet(const ArchiveProbe& probe)
{
    std::uint8_t header[kCabinetHeaderSize];
    if (const vyr::result_t read = ReadRecord(probe, probe.position, header); read != vyr::sOK)
        return read;
    const auto cabinetSize = vyr::LoadLe<std::uint32_t>(header, 8);
    const auto filesOffset = vyr::LoadLe<std::uint32_t>(header, 16);
    const bool reservedZero = vyr::LoadLe<std::uint32_t>(header, 4) == 0 &&
                              vyr::LoadLe<std::uint32_t>(header, 12) == 0 &&
                              vyr::LoadLe<std::uint32_t>(header, 20) == 0;
    const bool versionKnown = header[24] == kCabinetVersionMinor && header[25] == kCabinetVersionMajor;
    const bool holdsFiles = vyr::LoadLe<std::uint16_t>(header, 26) != 0 && vyr::LoadLe<std::uint16_t>(header, 28) != 0;
    const bool fits =
        filesOffset >= kCabinetHeaderSize && filesOffset < cabinetSize &&
        vyr::RangeFits(probe.position, std::uint64_t{filesOffset} + kCabinetFileEntrySize, probe.fileSize);
    return reservedZero && versionKnown && holdsFiles && fits ? vyr::sOK : vyr::sFalse;
}

/// 7z finds the signature header anywhere with -t7z; its start header carries a CRC-32 of its own.
vyr::result_t DetectSevenZip(const ArchiveProbe& probe)
{
    std::uint8_t header[kSevenZipHeaderSize];
    if (const vyr::result_t read = ReadRecord(probe, probe.position, header); read != vyr::sOK)
        return read;
    const vyr::ByteRange startHeader = vyr::ByteRange(header).subspan(kSevenZipStartHeaderOffset);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, startHeader.data(), startHeader.size()));
    return header[6] == kSevenZipVersionMajor && vyr::LoadLe<std::uint32_t>(header, 8) == crc ? vyr::sOK : vyr::sFalse;
}

constexpr SignedArchiveDetector kSignedArchiveDetectors[] = {
    {UncoveredArchive::ZipEndRecord, kZipEndRecordMagic, DetectZipEndRecord, false},
    {UncoveredArchive::ZipLocalHeader, kZipLocalHeaderMagic, DetectZipLocalHeader, true},
    {UncoveredArchive::Cabinet, kCabinetMagic, DetectCabinet, false},
    {UncoveredArchive::SevenZip, kSevenZipMagic, DetectSevenZip, false},
};

} // namespace

vyr::range_t<const SignedArchiveDetector> GetSignedArchiveDetectors() noexcept
{
    return kSignedArchiveDetectors;
}

/// bsdtar prefers such a descriptor to zip and compound files, and 7z opens it too.
vyr::result_t DetectIso9660(IStreamReader& file)
{
    std::uint8_t id[kIsoDescriptorIdSize];
    const ArchiveProbe probe{file, file.GetSize(), kIsoDescriptorPosition};
    if (const vyr::result_t read = ReadRecord(probe, kIsoDescriptorPosition, id); read != vyr::sOK)
        return read;
    const bool typeKnown =
        std::find(std::begin(kIsoKnownTypes), std::end(kIsoKnownTypes), id[0]) != std::end(kIsoKnownTypes);
    return typeKnown && vyr::ByteRange(id).subspan(1, kIsoStandardId.size()) == vyr::AsBytes(kIsoStandardId) &&
                   id[6] == kIsoDescriptorVersion
               ? vyr::sOK
               : vyr::sFalse;
}

} // namespace filesystem_services::file_signature_verifier::detail
