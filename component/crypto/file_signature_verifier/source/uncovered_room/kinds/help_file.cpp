// Compiled HTML help: the ITSF header, as 7z takes it.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (little-endian): "ITSF", version 3 and a header of 96 bytes, which 7z takes as the signature, then a
// field at 12 that help compilers write as 1.
constexpr std::uint8_t kItsfMagic[] = {'I', 'T', 'S', 'F', 3, 0, 0, 0, 0x60, 0, 0, 0};
constexpr std::size_t kUnknownField = 12;
constexpr std::uint32_t kLargestUnknown = 1;

/// 7z, told no type, finds the header anywhere in a file that it does not recognise and writes out the files of its
/// directory. Measured on mutations of every field of the header: the signature as above and the field at 12 at most
/// 1; the time, the language and the two GUIDs count for nothing. The offsets of the header section and the directory
/// move what 7z reads.
vyr::result_t DetectHelpFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kUnknownField + sizeof(std::uint32_t));
    return Found(header && vyr::LoadLe<std::uint32_t>(*header, kUnknownField) <= kLargestUnknown);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::HelpFile, kItsfMagic, DetectHelpFile},
};

} // namespace

constinit const ArchiveKind kHelpFileKind = {
    "compiled HTML help",
    "7z, told no type, in a file that it does not recognise",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
