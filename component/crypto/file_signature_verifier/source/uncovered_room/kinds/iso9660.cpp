// ISO 9660: a volume descriptor of a known type, at least a system area into the file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ISO 9660 (ECMA-119 6.2.1, 8.1): a system area of 16 sectors of 2048 bytes, then volume descriptors, each a type,
// "CD001" and a version.
constexpr std::uint8_t kIsoStandardId[] = {'C', 'D', '0', '0', '1'};
constexpr std::size_t kIsoStandardIdField = 1;
constexpr std::size_t kIsoDescriptorIdSize = 7;
constexpr std::uint64_t kIsoSystemAreaSize = 16 * 2048;
/// Boot record, primary, supplementary, partition, terminator.
constexpr std::uint8_t kIsoKnownTypes[] = {0, 1, 2, 3, 255};

/// 7z with -tiso, and plain 7z, find an image anywhere in a file by a volume descriptor's standard identifier, one that
/// lies at least a system area into the file, of a known type and whatever its version (0 and 2 as well as 1).
/// bsdtar, from a file or a pipe, takes only a descriptor at 32768, of version 1, and prefers it to zip and compound
/// files; that one counts here too.
vyr::result_t DetectIso9660(const ArchiveProbe& probe)
{
    if (probe.position < kIsoSystemAreaSize + kIsoStandardIdField)
        return vyr::sFalse;
    return MatchRecord<kIsoDescriptorIdSize>(probe, probe.position - kIsoStandardIdField, [](vyr::ByteRange id) {
        return std::find(std::begin(kIsoKnownTypes), std::end(kIsoKnownTypes), id[0]) != std::end(kIsoKnownTypes);
    });
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Iso9660, kIsoStandardId, DetectIso9660, kIsoStandardIdField},
};

} // namespace

constinit const ArchiveKind kIso9660Kind = {
    "ISO 9660", "7z -tiso, bsdtar", "at least 32 KiB into any file", KindScope::EveryRoom, kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
