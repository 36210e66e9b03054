#include "uncovered_room/archive_kinds.h"

#include "uncovered_room/kinds/kinds.h"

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

} // namespace filesystem_services::file_signature_verifier::detail
