// LHA: a header of level 0 to 3 whose checksum or CRC holds where its readers check one.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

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
/// The least size of a header of level 2 that 7z takes: it reads the extended headers by their own sizes, wherever the
/// stated size ends.
constexpr std::size_t kLha2LeastSize = 24;
constexpr std::size_t kLha3FixedSize = 32;
constexpr std::uint16_t kLha3WordSize = 4;
constexpr std::size_t kLha3HeaderSizeField = 24;
constexpr std::size_t kLha3FirstExtensionSizeField = 28;
constexpr std::uint8_t kLhaCrcExtension = 0;
constexpr std::size_t kLha3ExtensionLinkSize = 4;
/// The type and the CRC-16 of the extended header that holds it.
constexpr std::size_t kLhaCrcExtensionSize = 3;
/// Where readers look for a header, from the start of any file: 7z with -tlzh or none takes levels 0 to 2 where its
/// search finds the method (kSevenZipSearchEnd); lhasa takes every level up to 64 KiB and 7 bytes in, and bsdtar, in an
/// executable, up to 64 KiB.
constexpr std::uint64_t kLha3LastStart = 0x10007;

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

/// The fixed fields of a header that begins at `start` of the file, if they make one of a level that readers know. At
/// the start of a file any size but zero will do: unar and lsar list such a header whatever its size says.
std::optional<LhaHeader> ReadLhaHeader(vyr::ByteRange fields, std::uint64_t start)
{
    LhaHeader header{.level = fields[kLhaLevelField], .checksum = fields[kLhaChecksumField]};
    if (fields[kLhaMethodEndField] != '-')
        return std::nullopt;
    std::size_t least = kLhaFixedSize;
    if (header.level < kLhaLevel2)
    {
        header.size = fields[0] + kLhaSumFrom;
        if (start == 0)
            return fields[0] != 0 ? std::optional(header) : std::nullopt;
    }
    else if (header.level == kLhaLevel2)
    {
        header.size = vyr::LoadLe<std::uint16_t>(fields);
        if (start == 0)
            return header.size != 0 ? std::optional(header) : std::nullopt;
        least = kLha2LeastSize;
    }
    else if (header.level == kLhaLevel3 && fields.size() >= kLha3FixedSize && start <= kLha3LastStart &&
             vyr::LoadLe<std::uint16_t>(fields) == kLha3WordSize)
    {
        header.size = vyr::LoadLe<std::uint32_t>(fields, kLha3HeaderSizeField);
        header.firstExtension = vyr::LoadLe<std::uint32_t>(fields, kLha3FirstExtensionSizeField);
        least = start == 0 ? 0 : kLha3FixedSize;
    }
    else
    {
        return std::nullopt;
    }
    return header.size >= least ? std::optional(header) : std::nullopt;
}

/// lhasa finds an LHA header in the first 64 KiB of any file, 7z with -tlzh one of level 0 to 2 in the first 8 MiB,
/// bsdtar, from a file or a pipe, one in the first 64 KiB of a self-extracting executable, and unar and lsar one at
/// the start of any file. Each lists the files of an archive whose data runs past the end of the file, so only the
/// header needs to lie in it. At the start of a file unar and lsar check no checksum, CRC or size. Elsewhere a header
/// of level 0 or 1 needs its checksum; one of level 2 nothing more, as 7z checks no CRC and reads its extended headers
/// by their own sizes, past the file's end too; one of level 3 (lhasa, bsdtar) its CRC-16 where it carries one.
vyr::result_t DetectLha(const ArchiveProbe& probe)
{
    if (probe.position < kLhaMethodField)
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
    if (start == 0 || header->level == kLhaLevel2)
        return vyr::sOK;
    if (!vyr::RangeFits(start, header->size, probe.fileSize))
        return vyr::sFalse;
    if (header->level == kLhaLevel3)
        return HasLha3Header(probe, start, header->size, header->firstExtension);
    return HasLhaChecksum(probe, start, static_cast<std::uint8_t>(header->size - kLhaSumFrom), header->checksum);
}

// The header's size and checksum lie in front of its method.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Lha, kLhaMethodMagic, DetectLha, kLhaMethodField, SevenZipSearchReach, 0, kLhaMethodField},
    {UncoveredArchive::Lha, kLzsMethodMagic, DetectLha, kLhaMethodField, SevenZipSearchReach, 0, kLhaMethodField},
    {UncoveredArchive::Lha, kPmarcMethodMagic, DetectLha, kLhaMethodField, SevenZipSearchReach, 0, kLhaMethodField},
};

} // namespace

constinit const ArchiveKind kLhaKind = {
    "LHA",
    "lhasa, 7z with and without -tlzh, bsdtar from a file and a pipe, unar, lsar",
    "levels 0 to 2 whose method starts in the first 8 MiB of any file, level 3 in the first 64 KiB; the fixed fields "
    "within the file",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
