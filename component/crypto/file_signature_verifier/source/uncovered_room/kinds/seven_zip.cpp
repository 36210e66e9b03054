// 7z: a signature header whose start header's CRC holds, or which 7z recovers.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// 7z (7zFormat.txt: SignatureHeader): the signature, the version, and the start header with its CRC-32 before it.
constexpr std::uint8_t kSevenZipMagic[] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSevenZipHeaderSize = 32;
constexpr std::size_t kSevenZipVersionMajorField = 6;
constexpr std::size_t kSevenZipStartHeaderCrcField = 8;
constexpr std::size_t kSevenZipStartHeaderField = 12;
constexpr std::uint8_t kSevenZipVersionMajor = 0;
/// The start header's CRC and the start header itself, which 7z recovers when they are all zeros.
constexpr std::size_t kSevenZipRecoverableSize = kSevenZipHeaderSize - kSevenZipStartHeaderCrcField;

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

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::SevenZip, kSevenZipMagic, DetectSevenZip},
};

} // namespace

constinit const ArchiveKind kSevenZipKind = {
    "7z", "7z -t7z", "anywhere; the 32 bytes of the signature header within the file", KindScope::EveryRoom, kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
