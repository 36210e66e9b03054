// UDF: the first descriptor of a volume recognition sequence.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// UDF: the volume recognition sequence's first descriptor, "BEA01" of type 0 and version 1, whose next byte is zero.
// 7z finds it with no ISO 9660 descriptor in front of it.
constexpr std::uint8_t kUdfMagic[] = {0, 'B', 'E', 'A', '0', '1', 1};

vyr::result_t DetectUdf(const ArchiveProbe& probe)
{
    const auto header = Front(probe, sizeof kUdfMagic + 1);
    return Found(header && (*header)[sizeof kUdfMagic] == 0);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Udf, kUdfMagic, DetectUdf},
};

} // namespace

constinit const ArchiveKind kUdfKind = {
    "UDF",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
