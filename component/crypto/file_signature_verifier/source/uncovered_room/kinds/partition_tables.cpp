// Partition tables: a GPT header whose CRC-32 holds.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// GPT: the header in the second sector of 512 bytes, its signature and revision 1.0, a size of 92 to 512 bytes at 12
// and the CRC-32 of those bytes, taken with its own field zeroed, at 16; 7z checks it.
constexpr std::uint8_t kGptMagic[] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T', 0, 0, 1, 0};
constexpr std::size_t kGptHeaderOffset = 512;
constexpr std::size_t kGptHeaderSizeField = 12;
constexpr std::size_t kGptCrcField = 16;
constexpr std::uint32_t kGptShortestHeader = 92;
constexpr std::uint32_t kGptLongestHeader = 512;

vyr::result_t DetectGpt(const ArchiveProbe& probe)
{
    const auto fields = Front(probe, kGptCrcField + sizeof(std::uint32_t));
    if (!fields)
        return vyr::sFalse;
    const auto size = vyr::LoadLe<std::uint32_t>(*fields, kGptHeaderSizeField);
    if (size < kGptShortestHeader || size > kGptLongestHeader)
        return vyr::sFalse;
    const auto header = Front(probe, size);
    if (!header)
        return vyr::sFalse;
    std::array<std::uint8_t, kGptLongestHeader> copy{};
    std::copy(header->begin(), header->end(), copy.begin());
    std::fill_n(copy.begin() + kGptCrcField, sizeof(std::uint32_t), 0);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, copy.data(), size));
    return Found(vyr::LoadLe<std::uint32_t>(*fields, kGptCrcField) == crc);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::PartitionTable, kGptMagic, DetectGpt, kGptHeaderOffset},
};

} // namespace

constinit const ArchiveKind kPartitionTableKind = {
    "partition table",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file, the header 512 bytes in front of nothing",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
