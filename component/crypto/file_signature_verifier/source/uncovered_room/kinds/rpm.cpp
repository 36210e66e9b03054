// RPM packages: the lead and the signature header behind it, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The lead, 96 bytes (big-endian): the magic, the major version at 4, the package's type at 6, its name, the operating
// system at 76 and the signature's type at 78; the signature header behind it starts with its own magic and version.
constexpr std::uint8_t kLeadMagic[] = {0xED, 0xAB, 0xEE, 0xDB};
constexpr std::size_t kMajorField = 4;
constexpr std::size_t kTypeField = 6;
constexpr std::size_t kSignatureTypeField = 78;
constexpr std::size_t kLeadSize = 96;
constexpr std::uint8_t kHeaderMagic[] = {0x8E, 0xAD, 0xE8, 0x01};
constexpr std::uint8_t kOldestMajor = 3;
constexpr std::uint16_t kSourcePackage = 1;
constexpr std::uint16_t kHeaderSignature = 5;

/// 7z, told no type, finds the lead anywhere in a file that it does not recognise and writes the package's payload
/// out, decompressed (a cpio archive, which a payload compressed by LZMA hides from every other kind); bsdtar and unar
/// read a package at the start of a file. Measured on mutations of every field of the lead and the header's first
/// bytes: a major version of 3 or more, a binary or a source package, the signature header's magic and version, and
/// for 7z a signature of headers, where bsdtar takes a signature of any type. The minor version, the architecture,
/// the name and the operating system count for nothing; the header's counts move what the readers read.
vyr::result_t DetectRpm(const ArchiveProbe& probe)
{
    const auto lead = Front(probe, kLeadSize + sizeof kHeaderMagic);
    if (!lead || (*lead)[kMajorField] < kOldestMajor ||
        vyr::LoadBe<std::uint16_t>(*lead, kTypeField) > kSourcePackage ||
        !std::equal(std::begin(kHeaderMagic), std::end(kHeaderMagic), lead->begin() + kLeadSize))
        return vyr::sFalse;
    return Found(probe.position == 0 || vyr::LoadBe<std::uint16_t>(*lead, kSignatureTypeField) == kHeaderSignature);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Rpm, kLeadMagic, DetectRpm},
};

} // namespace

constinit const ArchiveKind kRpmKind = {
    "RPM package",
    "7z, told no type, in a file that it does not recognise; bsdtar and unar at the start of a file",
    "anywhere in such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
