// Android logical partitions: the geometry of a super partition whose SHA-256 holds, as 7z takes it.
#include "uncovered_room/kinds/kinds.h"

#include "hash_calculator_holder.h"
#include "uncovered_room/probe_reading.h"

#include <crypto/hash_value.h>

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The geometry, 4096 bytes into the super partition (little-endian): its magic, its size of 52 bytes at 4, the
// SHA-256 of those bytes taken with its own field zeroed at 8, then the most bytes of metadata, the count of slots and
// the logical block size.
constexpr std::uint8_t kGeometryMagic[] = {'g', 'D', 'l', 'a'};
constexpr std::uint64_t kGeometryOffset = 4096;
constexpr std::size_t kGeometrySizeField = 4;
constexpr std::size_t kChecksumField = 8;
constexpr std::size_t kChecksumSize = 32;
constexpr std::uint32_t kGeometrySize = 52;

/// 7z, told no type, finds the geometry anywhere in a file that it does not recognise, reads the metadata that it
/// places behind it and writes each partition out as an image. Measured on mutations of every field: the magic, the
/// size of 52 and a SHA-256 that holds; the logical block size counts for nothing. The metadata's size and slots move
/// the metadata, whose own header and tables 7z checks by their SHA-256 too, further than a check reads: the geometry
/// counts without them, as no signature holds one by chance.
vyr::result_t DetectLogicalPartitions(const ArchiveProbe& probe)
{
    const auto geometry = Front(probe, kGeometrySize);
    if (!geometry || vyr::LoadLe<std::uint32_t>(*geometry, kGeometrySizeField) != kGeometrySize)
        return vyr::sFalse;
    std::array<std::uint8_t, kGeometrySize> zeroed{};
    std::copy(geometry->begin(), geometry->end(), zeroed.begin());
    std::fill_n(zeroed.begin() + kChecksumField, kChecksumSize, 0);
    const auto calculator = MakeHashCalculator(HashClassId::Sha256);
    HashValue value;
    VYR_PASS_IF_FAILED(calculator->UpdateRange(zeroed));
    VYR_PASS_IF_FAILED(calculator->Finalize(&value));
    return Found(value.digest.size() == kChecksumSize &&
                 std::equal(value.digest.begin(), value.digest.end(), geometry->begin() + kChecksumField));
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::LogicalPartitions, kGeometryMagic, DetectLogicalPartitions, kGeometryOffset},
};

} // namespace

constinit const ArchiveKind kLogicalPartitionsKind = {
    "Android logical partitions",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file, the geometry 4096 bytes into the super partition",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
