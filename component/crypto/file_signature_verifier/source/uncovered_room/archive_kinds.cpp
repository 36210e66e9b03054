#include "uncovered_room/archive_kinds.h"

#include "uncovered_room/kinds/kinds.h"

#include <vyr/checked_math.h>

#include <algorithm>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// The table of kinds. The search tries the tar pass first, then the kinds of every room, then, in a file that 7z does
/// not recognise, the rest, each in this order: where two kinds' headers lie in one window, the earlier one is named.
constexpr const ArchiveKind* kArchiveKinds[] = {
    &kTarKind,
    &kZipKind,
    &kCabinetKind,
    &kSevenZipKind,
    &kLhaKind,
    &kRarKind,
    &kArjKind,
    &kIso9660Kind,
    &kDiskImageKind,
    &kArcKind,
    &kNsisKind,
    &kCpioKind,
    &kCompressedStreamKind,
    &kSquashfsKind,
    &kWimKind,
    &kFatKind,
    &kCompoundFileKind,
    &kExtKind,
    &kXarKind,
    &kUdfKind,
    &kExecutableKind,
    &kCramfsKind,
    &kFirmwareVolumeKind,
    &kHfsPlusKind,
    &kLogicalPartitionsKind,
    &kHelpFileKind,
    &kUniversalBinaryKind,
    &kRpmKind,
    &kVirtualDiskKind,
    &kPartitionTableKind,
    &kBinHexKind,
    &kUuencodedKind,
    &kNtfsKind,
    &kPpmdKind,
};

} // namespace

std::uint64_t SevenZipSearchReach(bool /*executable*/) noexcept
{
    return kSevenZipSearchEnd;
}

vyr::range_t<const ArchiveKind* const> GetArchiveKinds() noexcept
{
    return kArchiveKinds;
}

std::optional<vyr::ByteRange> CoveredAt(const CarriedHeader& header, std::uint64_t at, std::uint64_t size)
{
    const auto end = vyr::CheckedAdd(at, size);
    if (!end || *end > header.toRoom)
        return std::nullopt;
    const std::uint64_t held = std::min<std::uint64_t>(header.held.size(), header.toRoom);
    if (*end <= held)
        return header.held.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
    if (!header.reading)
        return std::nullopt;
    const std::optional<vyr::ByteRange> read = header.reading->Read(at, size, size);
    if (!read || read->size() < size)
        return std::nullopt;
    return read->first(static_cast<std::size_t>(size));
}

std::optional<vyr::ByteRange> CoveredCopy(const CarriedHeader& header, std::uint64_t at, std::uint64_t size,
                                          vyr::Bytes& copy)
{
    if (const std::optional<vyr::ByteRange> bytes = CoveredAt(header, at, size); bytes || size <= kCarriedWindow)
        return bytes;
    const auto end = vyr::CheckedAdd(at, size);
    if (!end || *end > header.toRoom)
        return std::nullopt;
    // Grown as the pieces are read, which the checks' budget bounds, not by what the fields state.
    copy.clear();
    while (copy.size() < size)
    {
        const std::optional<vyr::ByteRange> piece =
            CoveredAt(header, at + copy.size(), std::min<std::uint64_t>(size - copy.size(), kCarriedWindow));
        if (!piece)
            return std::nullopt;
        copy.insert(copy.end(), piece->begin(), piece->end());
    }
    return vyr::ByteRange(copy);
}

vyr::ByteRange CoveredFrom(const CarriedHeader& header, std::uint64_t at, std::uint64_t most, std::uint64_t least)
{
    least = std::max<std::uint64_t>(least, 1);
    if (at >= header.toRoom || most < least)
        return {};
    const std::uint64_t held = std::min<std::uint64_t>(header.held.size(), header.toRoom);
    if (at < held && held - at >= least)
        return header.held.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(std::min(most, held - at)));
    if (!header.reading)
        return {};
    return header.reading->Read(at, least, most).value_or(vyr::ByteRange());
}

} // namespace filesystem_services::file_signature_verifier::detail
