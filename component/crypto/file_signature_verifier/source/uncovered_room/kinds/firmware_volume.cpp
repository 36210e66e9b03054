// UEFI firmware volumes: a volume header of a firmware file system, as 7z takes it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// A firmware volume's header: 16 bytes of zero vector, the GUID of its file system at 16, the volume's length at 32
// and "_FVH" at 40. 7z, told no type, finds the GUID of either file system that it reads anywhere in a file that it
// does not recognise, and writes out the sections of the volume's files; of the header it wants the GUID, "_FVH", a
// 16-bit checksum that holds and a length within the file. The GUID and "_FVH" alone are 20 bytes that no signature
// holds by chance, so they count, whatever the checksum.
constexpr std::uint8_t kFirmwareFileSystem2[] = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                                                 0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
constexpr std::uint8_t kFirmwareFileSystem1[] = {0xD9, 0x54, 0x93, 0x7A, 0x68, 0x04, 0x4A, 0x44,
                                                 0x81, 0xCE, 0x0B, 0xF6, 0x17, 0xD8, 0x90, 0xDF};
constexpr std::size_t kFileSystemField = 16;
constexpr std::size_t kVolumeSignatureField = 40;
constexpr std::array<std::uint8_t, 4> kVolumeSignature = {'_', 'F', 'V', 'H'};

vyr::result_t DetectFirmwareVolume(const ArchiveProbe& probe)
{
    constexpr std::size_t signatureAt = kVolumeSignatureField - kFileSystemField;
    const auto header = Front(probe, signatureAt + kVolumeSignature.size());
    if (!header)
        return vyr::sFalse;
    return Found(std::equal(kVolumeSignature.begin(), kVolumeSignature.end(), header->begin() + signatureAt));
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::FirmwareVolume, kFirmwareFileSystem2, DetectFirmwareVolume, kFileSystemField},
    {UncoveredArchive::FirmwareVolume, kFirmwareFileSystem1, DetectFirmwareVolume, kFileSystemField},
};

} // namespace

constinit const ArchiveKind kFirmwareVolumeKind = {
    "UEFI firmware volume",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
