// ISO 9660: a volume descriptor of a known type, at least a system area into the file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ISO 9660 (ECMA-119 6.2.1, 8.1, 8.4): a system area of 16 sectors of 2048 bytes, then volume descriptors, each a type,
// "CD001" and a version; a primary or supplementary one states its logical block size at 128, little-endian first.
constexpr std::uint8_t kIsoStandardId[] = {'C', 'D', '0', '0', '1'};
constexpr std::size_t kIsoStandardIdField = 1;
constexpr std::size_t kIsoVersionField = 6;
constexpr std::size_t kIsoDescriptorIdSize = 7;
constexpr std::size_t kIsoBlockSizeField = 128;
constexpr std::uint64_t kIsoSectorSize = 2048;
constexpr std::uint64_t kIsoSystemAreaSize = 16 * kIsoSectorSize;
constexpr std::uint16_t kIsoBlockSize = 2048;
constexpr std::uint8_t kIsoPrimaryType = 1;
constexpr std::uint8_t kIsoSupplementaryType = 2;
/// 7z takes versions 0 to 2; bsdtar and unar version 1 alone.
constexpr std::uint8_t kIsoLatestVersion = 2;
// The root directory's record (ECMA-119 9.1) at 156 of the descriptor: its extent, a sector of the image, at 2 and
// its size in bytes at 10, each little-endian first.
constexpr std::size_t kIsoRootExtentField = 156 + 2;
constexpr std::size_t kIsoRootSizeField = 156 + 10;
constexpr std::size_t kIsoRootFieldsRead = kIsoRootSizeField + sizeof(std::uint32_t) - kIsoRootExtentField;

/// 7z with -tiso, plain 7z and unar find an image anywhere in a file by a volume descriptor's standard identifier,
/// one that lies at least a system area into the file; bsdtar, from a file or a pipe, only one at 32768 of a file that
/// does not start as an executable. Each reads the descriptors from the image's sector 16 and wants a primary one
/// there (7z a supplementary one too), of version 1 (7z 0 to 2), with a logical block size of 2048 in its
/// little-endian half, whatever the big-endian half says, and another descriptor in the next sector (7z and bsdtar
/// read on to the set terminator, unar takes a descriptor of any type there). A boot record, a partition descriptor or
/// a set terminator alone, a descriptor of another type or version, or one with no descriptor behind it, opens
/// nothing. Each reads the root directory where its record's little-endian halves place it (7z wants the big-endian
/// ones the same): none takes a root of no bytes, or one that starts past the end of the file. What lies there, and
/// how much of it the size takes in, decides the rest (7z reads a record that starts within the size whole, bsdtar
/// and unar none that ends past it), so a root in the file counts whatever it holds: the image starts at least its
/// extent's sectors in front of it.
vyr::result_t DetectIso9660(const ArchiveProbe& probe)
{
    if (probe.position < kIsoSystemAreaSize + kIsoStandardIdField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kIsoStandardIdField;
    const vyr::result_t descriptor = MatchRecord<kIsoDescriptorIdSize>(probe, start, [](vyr::ByteRange id) {
        return (id[0] == kIsoPrimaryType || id[0] == kIsoSupplementaryType) &&
               id[kIsoVersionField] <= kIsoLatestVersion;
    });
    if (descriptor != vyr::sOK)
        return descriptor;
    const vyr::result_t blocks =
        MatchRecord<sizeof(kIsoBlockSize)>(probe, start + kIsoBlockSizeField, [](vyr::ByteRange size) {
            return vyr::LoadLe<std::uint16_t>(size) == kIsoBlockSize;
        });
    if (blocks != vyr::sOK)
        return blocks;
    const vyr::result_t root =
        MatchRecord<kIsoRootFieldsRead>(probe, start + kIsoRootExtentField, [&probe](vyr::ByteRange record) {
            const std::uint64_t extent = vyr::LoadLe<std::uint32_t>(record);
            return extent * kIsoSectorSize < probe.fileSize &&
                   vyr::LoadLe<std::uint32_t>(record, kIsoRootSizeField - kIsoRootExtentField) != 0;
        });
    if (root != vyr::sOK)
        return root;
    return MatchRecord<sizeof(kIsoStandardId)>(probe, probe.position + kIsoSectorSize, [](vyr::ByteRange id) {
        return std::equal(id.begin(), id.end(), std::begin(kIsoStandardId));
    });
}

// The descriptor's type lies in front of its standard identifier. Its other fields lie behind it: a descriptor whose
// identifier covered bytes hold holds there what the signer wrote.
constexpr SignedArchiveDetector kDetectors[] = {
    // The descriptor as far as its root directory's size.
    {UncoveredArchive::Iso9660, kIsoStandardId, DetectIso9660, kIsoStandardIdField, nullptr,
     HeaderBefore(kIsoRootSizeField + sizeof(std::uint32_t) - kIsoStandardIdField), kIsoStandardIdField},
};

} // namespace

constinit const ArchiveKind kIso9660Kind = {
    "ISO 9660",
    "7z -tiso, plain 7z, unar, bsdtar",
    "a primary or supplementary descriptor at least 32 KiB into any file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
