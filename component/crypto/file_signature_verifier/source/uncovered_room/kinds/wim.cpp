// WIM: the header's magic.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// WIM: the header's magic of eight bytes.
constexpr std::uint8_t kWimMagic[] = {'M', 'S', 'W', 'I', 'M', 0, 0, 0};

vyr::result_t DetectWim(const ArchiveProbe& probe)
{
    return Found(Front(probe, sizeof kWimMagic).has_value());
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Wim, kWimMagic, DetectWim},
};

} // namespace

constinit const ArchiveKind kWimKind = {
    "WIM",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
