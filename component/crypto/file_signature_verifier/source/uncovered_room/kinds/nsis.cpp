// NSIS: an installer's first header, whose flags and header length 7z takes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// NSIS: the first header, whose flags (of which 7z takes only the low four) lie in front of its signature and whose
// header length, behind it, is not zero.
constexpr std::uint8_t kNsisMagic[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                       's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr std::size_t kNsisMagicField = 4;
constexpr std::size_t kNsisHeaderLengthField = 20;
constexpr std::uint32_t kNsisKnownFlags = 0x0F;
/// 7z, with -tnsis or without a type, finds the first header at any byte of any file, up to 8 MiB in.
constexpr std::uint64_t kNsisSearchEnd = 0x800000 + 1;

/// 7z finds the first header wherever it lies in its search (kNsisSearchEnd) with a type or without, and takes one
/// whose flags are known and whose header length is not zero.
vyr::result_t DetectNsis(const ArchiveProbe& probe)
{
    if (probe.position < kNsisMagicField)
        return vyr::sFalse;
    return MatchRecord<kNsisHeaderLengthField + sizeof(std::uint32_t)>(
        probe, probe.position - kNsisMagicField, [](vyr::ByteRange header) {
            return !(vyr::LoadLe<std::uint32_t>(header, 0) & ~kNsisKnownFlags) &&
                   vyr::LoadLe<std::uint32_t>(header, kNsisHeaderLengthField) != 0;
        });
}

std::uint64_t NsisReach(bool /*executable*/)
{
    return kNsisSearchEnd + kNsisMagicField;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Nsis, kNsisMagic, DetectNsis, kNsisMagicField, NsisReach},
};

} // namespace

constinit const ArchiveKind kNsisKind = {
    "NSIS", "7z -tnsis, 7z", "the signature in the first 8 MiB of any file", KindScope::EveryRoom, kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
