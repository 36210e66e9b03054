// Virtual disks: VHD, VHDX, VDI, VMDK, QCOW and Android sparse images, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Disk images. VHD: the footer's cookie, its format version 1.0 at 12 and the ones' complement of the sum of its
// other bytes at 64, which 7z checks, wherever the footer lies (a fixed disk's at its end, a dynamic one's copy at its
// start).
constexpr std::uint8_t kVhdMagic[] = {'c', 'o', 'n', 'e', 'c', 't', 'i', 'x'};
constexpr std::size_t kVhdFooterSize = 512;
constexpr std::size_t kVhdVersionField = 12;
constexpr std::uint32_t kVhdVersion = 0x00010000;
constexpr std::size_t kVhdChecksumField = 64;
// VDI: the signature at 64, a major version of 1 at 70 and a header size at 72 that is not zero.
constexpr std::uint8_t kVdiMagic[] = {0x7F, 0x10, 0xDA, 0xBE};
constexpr std::size_t kVdiMagicField = 64;
constexpr std::size_t kVdiMajorField = 6;
constexpr std::size_t kVdiHeaderSizeField = 8;
// VMDK: a sparse extent's header, of version 3 at most, with grains of a power of two sectors (64-bit, at 20).
constexpr std::uint8_t kVmdkMagic[] = {'K', 'D', 'M', 'V'};
constexpr std::size_t kVmdkVersionField = 4;
constexpr std::size_t kVmdkGrainField = 20;
constexpr std::uint32_t kVmdkLatestVersion = 3;
// QCOW: the magic and a (big-endian) version from 1 to 3.
constexpr std::uint8_t kQcowMagic[] = {'Q', 'F', 'I', 0xFB};
constexpr std::size_t kQcowVersionField = 4;
constexpr std::uint32_t kQcowLatestVersion = 3;
// VHDX: the file type identifier, and a header's signature 64 KiB or 128 KiB behind it; 7z takes none without.
constexpr std::uint8_t kVhdxMagic[] = {'v', 'h', 'd', 'x', 'f', 'i', 'l', 'e'};
constexpr std::uint8_t kVhdxHeaderMagic[] = {'h', 'e', 'a', 'd'};
constexpr std::uint64_t kVhdxHeaderOffsets[] = {64 * 1024, 128 * 1024};

// Android sparse image: the magic, a major version of 1, headers of 28 and 12 bytes (for the file and each chunk),
// blocks of a size that is a multiple of 4 and a count of blocks that is not zero.
constexpr std::uint8_t kSparseMagic[] = {0x3A, 0xFF, 0x26, 0xED};
constexpr std::size_t kSparseMajorField = 4;
constexpr std::size_t kSparseHeaderSizeField = 8;
constexpr std::size_t kSparseChunkHeaderSizeField = 10;
constexpr std::size_t kSparseBlockSizeField = 12;
constexpr std::size_t kSparseBlocksField = 16;
constexpr std::uint16_t kSparseHeaderSize = 28;
constexpr std::uint16_t kSparseChunkHeaderSize = 12;
constexpr std::uint32_t kSparseBlockAlignment = 4;

vyr::result_t DetectVhd(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kVhdFooterSize> read{};
    vyr::ByteRange footer;
    const vyr::result_t found = At(probe, probe.position, read, footer);
    if (found != vyr::sOK)
        return found;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < footer.size(); ++i)
        sum += (i >= kVhdChecksumField && i < kVhdChecksumField + sizeof(std::uint32_t)) ? 0U : footer[i];
    return Found(vyr::LoadBe<std::uint32_t>(footer, kVhdVersionField) == kVhdVersion &&
                 vyr::LoadBe<std::uint32_t>(footer, kVhdChecksumField) == ~sum);
}

vyr::result_t DetectVdi(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVdiHeaderSizeField + sizeof(std::uint32_t));
    return Found(header && vyr::LoadLe<std::uint16_t>(*header, kVdiMajorField) == 1 &&
                 vyr::LoadLe<std::uint32_t>(*header, kVdiHeaderSizeField) != 0);
}

vyr::result_t DetectVmdk(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kVmdkGrainField + sizeof(std::uint64_t));
    if (!header)
        return vyr::sFalse;
    const auto grain = vyr::LoadLe<std::uint64_t>(*header, kVmdkGrainField);
    return Found(vyr::LoadLe<std::uint32_t>(*header, kVmdkVersionField) <= kVmdkLatestVersion && grain != 0 &&
                 (grain & (grain - 1)) == 0);
}

vyr::result_t DetectQcow(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kQcowVersionField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto version = vyr::LoadBe<std::uint32_t>(*header, kQcowVersionField);
    return Found(version >= 1 && version <= kQcowLatestVersion);
}

vyr::result_t DetectVhdx(const ArchiveProbe& probe)
{
    for (const std::uint64_t offset : kVhdxHeaderOffsets)
    {
        std::array<std::uint8_t, sizeof kVhdxHeaderMagic> read{};
        vyr::ByteRange header;
        const vyr::result_t found = At(probe, probe.position + offset, read, header);
        if (vyr::FAILED(found))
            return found;
        if (found == vyr::sOK && header == vyr::ByteRange(kVhdxHeaderMagic))
            return vyr::sOK;
    }
    return vyr::sFalse;
}

vyr::result_t DetectSparse(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSparseBlocksField + sizeof(std::uint32_t));
    if (!header)
        return vyr::sFalse;
    const auto blockSize = vyr::LoadLe<std::uint32_t>(*header, kSparseBlockSizeField);
    return Found(vyr::LoadLe<std::uint16_t>(*header, kSparseMajorField) == 1 &&
                 vyr::LoadLe<std::uint16_t>(*header, kSparseHeaderSizeField) == kSparseHeaderSize &&
                 vyr::LoadLe<std::uint16_t>(*header, kSparseChunkHeaderSizeField) == kSparseChunkHeaderSize &&
                 blockSize != 0 && blockSize % kSparseBlockAlignment == 0 &&
                 vyr::LoadLe<std::uint32_t>(*header, kSparseBlocksField) != 0);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::VirtualDisk, kVhdMagic, DetectVhd},
    {UncoveredArchive::VirtualDisk, kVdiMagic, DetectVdi, kVdiMagicField},
    {UncoveredArchive::VirtualDisk, kVmdkMagic, DetectVmdk},
    {UncoveredArchive::VirtualDisk, kQcowMagic, DetectQcow},
    {UncoveredArchive::VirtualDisk, kVhdxMagic, DetectVhdx},
    {UncoveredArchive::VirtualDisk, kSparseMagic, DetectSparse},
};

} // namespace

constinit const ArchiveKind kVirtualDiskKind = {
    "virtual disk",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
