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
// The signature header's count of entries and length of data, behind its magic and four reserved bytes; each entry is
// 16 bytes, and the package's main header follows the data on the next multiple of 8 from the lead's start.
constexpr std::size_t kEntriesField = kLeadSize + 8;
constexpr std::size_t kDataLengthField = kLeadSize + 12;
constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kEntrySize = 16;
constexpr std::uint64_t kHeaderAlignment = 8;
constexpr std::uint8_t kOldestMajor = 3;
constexpr std::uint16_t kSourcePackage = 1;
constexpr std::uint16_t kHeaderSignature = 5;

/// 7z, told no type, finds the lead anywhere in a file that it does not recognise and writes the package's payload
/// out, decompressed (a cpio archive, which a payload compressed by LZMA hides from every other kind); bsdtar and unar
/// read a package at the start of a file. Measured on mutations of every field of the lead and the header's first
/// bytes: a major version of 3 or more, the signature header's magic and version, and for 7z a binary or a source
/// package with a signature of headers, where unar, at the start of a file, takes a package of any type (it writes the
/// payload out as a cpio archive of its own name) and bsdtar a signature of any type. The minor version, the
/// architecture, the name and the operating system count for nothing. 7z reads the main header where the signature
/// header's count of entries and length of data put it, and opens no package without that header's magic and version
/// there (its reserved bytes count for nothing).
vyr::result_t DetectRpm(const ArchiveProbe& probe)
{
    const auto lead = Front(probe, kDataLengthField + sizeof(std::uint32_t));
    if (!lead || (*lead)[kMajorField] < kOldestMajor ||
        !std::equal(std::begin(kHeaderMagic), std::end(kHeaderMagic), lead->begin() + kLeadSize))
        return vyr::sFalse;
    if (probe.position != 0 && (vyr::LoadBe<std::uint16_t>(*lead, kTypeField) > kSourcePackage ||
                                vyr::LoadBe<std::uint16_t>(*lead, kSignatureTypeField) != kHeaderSignature))
        return vyr::sFalse;
    const std::uint64_t signatureEnd = kLeadSize + kHeaderSize +
                                       kEntrySize * vyr::LoadBe<std::uint32_t>(*lead, kEntriesField) +
                                       vyr::LoadBe<std::uint32_t>(*lead, kDataLengthField);
    const std::uint64_t mainHeader = (signatureEnd + kHeaderAlignment - 1) / kHeaderAlignment * kHeaderAlignment;
    std::uint8_t buffer[sizeof kHeaderMagic];
    vyr::ByteRange magic;
    const vyr::result_t read = At(probe, probe.position + mainHeader, buffer, magic);
    if (read != vyr::sOK)
        return read;
    return Found(std::equal(std::begin(kHeaderMagic), std::end(kHeaderMagic), magic.begin()));
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The lead starts
// with its magic.
constexpr SignedArchiveDetector kDetectors[] = {
    // The lead and the signature header's fields.
    {UncoveredArchive::Rpm, kLeadMagic, DetectRpm, 0, SevenZipSearchReach,
     HeaderBefore(kDataLengthField + sizeof(std::uint32_t))},
};

} // namespace

constinit const ArchiveKind kRpmKind = {
    "RPM package",
    "7z, told no type, in a file that it does not recognise; bsdtar and unar at the start of a file",
    "the lead's magic starting in the first 8 MiB of such a file",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
