// NSIS: an installer's first header, whose flags and header length 7z and unar take.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// NSIS: the first header: its flags, then its signature, the header's length and that of all the data behind it.
constexpr std::uint8_t kNsisMagic[] = {0xEF, 0xBE, 0xAD, 0xDE, 'N', 'u', 'l', 'l',
                                       's',  'o',  'f',  't',  'I', 'n', 's', 't'};
constexpr std::size_t kNsisMagicField = 4;
constexpr std::size_t kNsisHeaderLengthField = 20;
constexpr std::size_t kNsisDataLengthField = 24;
/// Behind the first header, the length of the header that follows it, whose top bit says that it is compressed.
constexpr std::size_t kNsisStoredLengthField = 28;
constexpr std::uint32_t kNsisCompressed = 0x80000000;
/// The flags of which 7z takes only the low four; unar takes any but the uninstaller's.
constexpr std::uint32_t kNsisKnownFlags = 0x0F;
constexpr std::uint32_t kNsisUninstallFlag = 0x02;
/// 7z, with -tnsis or without a type, finds the first header at any byte of any file, up to 8 MiB in.
constexpr std::uint64_t kNsisSearchEnd = 0x800000 + 1;
/// unar finds it at every 512th byte of the first 512 KiB of any file.
constexpr std::uint64_t kNsisUnarAlignment = 512;
constexpr std::uint64_t kNsisUnarEnd = 0x80000;

/// Measured on mutations of every field, at every offset class, in plain files and in files that start as
/// executables: 7z finds the first header wherever it lies in its search (kNsisSearchEnd) with a type or without, and
/// takes one whose flags are known; unar one that starts at a multiple of 512 bytes below 512 KiB, whatever its flags
/// but the uninstaller's. Both want a header length other than zero. Of a header stored as it is, 7z wants the
/// length that the first header states to be the stored one and the data's length to hold it; unar takes a stated
/// length up to the stored one, whatever the data's length (which of the shorter ones it takes depends on the
/// strings and entries that the header's blocks reach). A compressed header's length is what it decompresses to,
/// which a check does not learn: it counts whatever the lengths say.
vyr::result_t DetectNsis(const ArchiveProbe& probe)
{
    if (probe.position < kNsisMagicField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kNsisMagicField;
    const bool unar = start < kNsisUnarEnd && start % kNsisUnarAlignment == 0;
    return MatchRecord<kNsisStoredLengthField + sizeof(std::uint32_t)>(probe, start, [unar](vyr::ByteRange header) {
        const auto flags = vyr::LoadLe<std::uint32_t>(header, 0);
        const std::uint64_t stated = vyr::LoadLe<std::uint32_t>(header, kNsisHeaderLengthField);
        const std::uint64_t data = vyr::LoadLe<std::uint32_t>(header, kNsisDataLengthField);
        const std::uint64_t stored = vyr::LoadLe<std::uint32_t>(header, kNsisStoredLengthField);
        const bool compressed = (stored & kNsisCompressed) != 0;
        const bool sevenZip =
            (flags & ~kNsisKnownFlags) == 0 &&
            (compressed || (stated == stored && data >= kNsisStoredLengthField + sizeof(std::uint32_t) + stored));
        const bool byUnar = unar && (flags & kNsisUninstallFlag) == 0 && (compressed || stated <= stored);
        return stated != 0 && (sevenZip || byUnar);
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
