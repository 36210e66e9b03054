// BinHex 4.0: the text that opens an encoded Macintosh file, as unar finds it in the first 512 KiB of any file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The line in front of the encoded data, as BinHex writes it up to its version: unar asks for all of these bytes and
// one more on the line, then a line that starts with ':' and whose encoded header's CRC holds.
constexpr std::uint8_t kBinHexMagic[] = {'(', 'T', 'h', 'i', 's', ' ', 'f', 'i', 'l', 'e', ' ', 'm', 'u', 's',
                                         't', ' ', 'b', 'e', ' ', 'c', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd',
                                         ' ', 'w', 'i', 't', 'h', ' ', 'B', 'i', 'n', 'H', 'e', 'x'};
/// unar reads the first 512 KiB of a file that it does not know otherwise and looks there for the text and the data.
constexpr std::uint64_t kBinHexSearchEnd = 0x80000;

std::uint64_t BinHexReach(bool /*executable*/)
{
    return kBinHexSearchEnd;
}

/// Measured on unar and lsar, in plain files, in MZ files and behind DER, for the text at every place up to 512 KiB:
/// they write the encoded file out wherever the text, the data's first line and its header's CRC lie in the first 512
/// KiB, whatever lies in front. The text alone is 40 bytes that no signature holds by chance, so it counts, whatever
/// follows it.
vyr::result_t DetectBinHex(const ArchiveProbe& /*probe*/)
{
    return vyr::sOK;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::BinHex, kBinHexMagic, DetectBinHex, 0, BinHexReach},
};

} // namespace

constinit const ArchiveKind kBinHexKind = {
    "BinHex 4.0", "unar, lsar", "starting in the first 512 KiB of any file", KindScope::EveryRoom, kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
