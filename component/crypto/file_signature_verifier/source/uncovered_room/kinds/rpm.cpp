// RPM packages: the lead and the signature header behind it, as 7z takes them.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <lzma.h>
#include <vyr/holders.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string_view>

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
// A header's count of entries and length of data, behind its magic and four reserved bytes; each entry is 16 bytes,
// and the package's main header follows the signature header's data on the next multiple of 8 from the lead's start.
constexpr std::size_t kHeaderEntriesField = 8;
constexpr std::size_t kHeaderDataLengthField = 12;
constexpr std::size_t kEntriesField = kLeadSize + kHeaderEntriesField;
constexpr std::size_t kDataLengthField = kLeadSize + kHeaderDataLengthField;
constexpr std::uint64_t kHeaderSize = 16;
constexpr std::uint64_t kEntrySize = 16;
constexpr std::uint64_t kHeaderAlignment = 8;
constexpr std::uint8_t kOldestMajor = 3;
constexpr std::uint16_t kSourcePackage = 1;
constexpr std::uint16_t kHeaderSignature = 5;

/// Whether the lead and the signature header's first bytes, of `lead`, are a package that 7z takes, and at a file's
/// start (`atStart`) bsdtar or unar.
bool TakesLead(vyr::ByteRange lead, bool atStart) noexcept
{
    if (lead[kMajorField] < kOldestMajor ||
        !std::equal(std::begin(kHeaderMagic), std::end(kHeaderMagic), lead.begin() + kLeadSize))
        return false;
    return atStart || (vyr::LoadBe<std::uint16_t>(lead, kTypeField) <= kSourcePackage &&
                       vyr::LoadBe<std::uint16_t>(lead, kSignatureTypeField) == kHeaderSignature);
}

/// Where the main header starts: behind the signature header's entries and data, on the next multiple of 8.
std::uint64_t MainHeaderAt(vyr::ByteRange lead) noexcept
{
    const std::uint64_t signatureEnd = kLeadSize + kHeaderSize +
                                       kEntrySize * vyr::LoadBe<std::uint32_t>(lead, kEntriesField) +
                                       vyr::LoadBe<std::uint32_t>(lead, kDataLengthField);
    return (signatureEnd + kHeaderAlignment - 1) / kHeaderAlignment * kHeaderAlignment;
}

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
    if (!lead || !TakesLead(*lead, probe.position == 0))
        return vyr::sFalse;
    std::uint8_t buffer[sizeof kHeaderMagic];
    vyr::ByteRange magic;
    const vyr::result_t read = At(probe, probe.position + MainHeaderAt(*lead), buffer, magic);
    if (read != vyr::sOK)
        return read;
    return Found(std::equal(std::begin(kHeaderMagic), std::end(kHeaderMagic), magic.begin()));
}

// An entry of a header: its tag, type, offset into the header's data and count (32-bit each). The signature header's
// size tag, an integer of 32 bits, gives the main header's and the payload's bytes together.
constexpr std::size_t kEntryTypeField = 4;
constexpr std::size_t kEntryOffsetField = 8;
constexpr std::size_t kEntryCountField = 12;
constexpr std::uint32_t kSizeTag = 1000;
constexpr std::uint32_t kInt32Type = 4;

/// Where 7z ends the payload, from the main header's start: by the signature header's size tag, the first of type
/// INT32 and count 1 whose value lies in the header's data; none without one.
std::optional<std::uint64_t> PayloadEnd(vyr::ByteRange bytes, std::uint64_t mainHeader)
{
    const std::uint32_t entries = vyr::LoadBe<std::uint32_t>(bytes, kEntriesField);
    const std::uint32_t dataLength = vyr::LoadBe<std::uint32_t>(bytes, kDataLengthField);
    const std::uint64_t data = kLeadSize + kHeaderSize + kEntrySize * entries;
    for (std::uint64_t at = kLeadSize + kHeaderSize; at < data; at += kEntrySize)
    {
        const auto entry = static_cast<std::size_t>(at);
        const std::uint32_t offset = vyr::LoadBe<std::uint32_t>(bytes, entry + kEntryOffsetField);
        if (vyr::LoadBe<std::uint32_t>(bytes, entry) == kSizeTag &&
            vyr::LoadBe<std::uint32_t>(bytes, entry + kEntryTypeField) == kInt32Type &&
            vyr::LoadBe<std::uint32_t>(bytes, entry + kEntryCountField) == 1 &&
            std::uint64_t{offset} + sizeof(std::uint32_t) <= dataLength)
            return mainHeader + vyr::LoadBe<std::uint32_t>(bytes, static_cast<std::size_t>(data + offset));
    }
    return std::nullopt;
}

/// The first bytes of the payloads that bsdtar and unar, reading a package at a file's start, read on through as the
/// kinds of their compressors and of cpio follow them: gzip, bzip2, xz and zstd streams and cpio archives, the binary
/// ones of either byte order.
constexpr std::string_view kFollowedPayloads[] = {
    {"\x1F\x8B", 2},
    {"BZh", 3},
    {"\xFD"
     "7zXZ\0",
     6},
    {"\x28\xB5\x2F\xFD", 4},
    "070701",
    "070702",
    "070707",
    {"\xC7\x71", 2},
    {"\x71\xC7", 2},
};
constexpr std::size_t kLongestFollowedStart = 6;
/// What the decoder of an LZMA payload may take of memory: its dictionary, which rpmbuild's highest level makes 64 MiB;
/// a payload that wants more counts, as a reading past what the guard reads must.
constexpr std::uint64_t kLzmaMemoryLimit = std::uint64_t{128} << 20;
/// How many bytes the decoder writes at a time, and how many that it writes count as one looked at, as for a gzip
/// stream's blocks.
constexpr std::size_t kLzmaOutputChunk = 1 << 16;
constexpr std::uint64_t kDecodedBytesPerCheck = 64;

/// Whether a payload that no kind follows, decoded as the LZMA stream that bsdtar and unar take it for, ends within
/// `payload`: it ends at its end marker or its stated size, or at an error, where both stop; one that wants more bytes
/// runs on into the room. Where the checks' budget runs out it stops and ends.
bool LzmaPayloadEnds(const CarriedHeader& carried, vyr::ByteRange payload)
{
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (lzma_alone_decoder(&decoder, kLzmaMemoryLimit) != LZMA_OK)
        return false;
    const vyr::scope_guard ended([&decoder] { lzma_end(&decoder); });
    decoder.next_in = payload.data();
    decoder.avail_in = payload.size();
    std::array<std::uint8_t, kLzmaOutputChunk> out;
    for (;;)
    {
        decoder.next_out = out.data();
        decoder.avail_out = out.size();
        const std::size_t left = decoder.avail_in;
        const lzma_ret decoded = lzma_code(&decoder, LZMA_RUN);
        const std::size_t written = out.size() - decoder.avail_out;
        if (!Spend(carried, (left - decoder.avail_in) + written / kDecodedBytesPerCheck))
            return true;
        if (decoded == LZMA_MEMLIMIT_ERROR)
            return false;
        if (decoded != LZMA_OK)
            return true;
        if (decoder.avail_in == 0 && decoder.avail_out != 0)
            return false;
    }
}

/// A package whose lead and signature header lie whole in covered bytes in front of a room, which 7z takes
/// (DetectRpm): 7z, told -trpm in any file or no type in one that it does not recognise, reads the main header behind
/// the signature header and writes the payload behind the main header out, whatever it holds, up to where the
/// signature header's size tag ends it, past the file's end what there is; a package without one it opens only at the
/// file's start, writing the payload to the file's end (measured on rpmbuild's packages, their size tag made smaller,
/// larger, zero, of another type or count or gone, behind 0 and 4 KiB of a part, in a signed image's overlay, the room
/// over the main header, the payload's start or its middle). So the package reaches the room where its main header or
/// its payload, so ended, runs on into it. bsdtar and unar, at a file's start, read the payload as the stream that it
/// is, whatever the size tag says: the kinds of its compressor and of cpio follow one of kFollowedPayloads, and any
/// other they take for an LZMA stream, which no magic marks, and read on over the room where it runs on into it
/// (LzmaPayloadEnds; measured on rpmbuild's packages of each compressor, their size tag made smaller).
bool CarryRpm(const CarriedHeader& carried)
{
    const vyr::ByteRange bytes = CarriedBytes(carried);
    if (bytes.size() < kDataLengthField + sizeof(std::uint32_t) || !TakesLead(bytes, carried.position == 0))
        return false;
    const std::uint64_t mainHeader = MainHeaderAt(bytes);
    if (mainHeader + kHeaderSize > bytes.size())
        return true;
    const auto at = static_cast<std::size_t>(mainHeader);
    if (!std::equal(std::begin(kHeaderMagic), std::end(kHeaderMagic), bytes.begin() + at))
        return false;
    const std::uint64_t mainEnd = mainHeader + kHeaderSize +
                                  kEntrySize * vyr::LoadBe<std::uint32_t>(bytes, at + kHeaderEntriesField) +
                                  vyr::LoadBe<std::uint32_t>(bytes, at + kHeaderDataLengthField);
    if (mainEnd > carried.toRoom)
        return true;
    // The signature header's entries, which the size tag is looked for among.
    if (!Spend(carried, mainHeader - kLeadSize))
        return false;
    const std::optional<std::uint64_t> payloadEnd = PayloadEnd(bytes, mainHeader);
    const bool payloadReaches = payloadEnd && *payloadEnd > carried.toRoom;
    // Further into a file 7z opens no package without a size tag, and bsdtar and unar none.
    if (payloadReaches || carried.position != 0)
        return payloadReaches;
    if (!payloadEnd || mainEnd + kLongestFollowedStart > bytes.size())
        return true;
    const vyr::ByteRange payload = bytes.subspan(static_cast<std::size_t>(mainEnd));
    return std::none_of(std::begin(kFollowedPayloads), std::end(kFollowedPayloads),
                        [payload](std::string_view start) { return vyr::AsText(payload).starts_with(start); }) &&
           !LzmaPayloadEnds(carried, payload);
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. The lead starts
// with its magic. 7z told -trpm looks for it in the first 8 MiB of any file, a signed one among them.
constexpr SignedArchiveDetector kDetectors[] = {
    // The lead and the signature header's fields.
    {UncoveredArchive::Rpm, kLeadMagic, DetectRpm, 0, SevenZipSearchReach,
     HeaderBefore(kDataLengthField + sizeof(std::uint32_t)), 0, 0, CarryRpm, UINT64_MAX, nullptr, kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kRpmKind = {
    "RPM package",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file; bsdtar and unar at "
    "the start of a file",
    "the lead's magic starting in the first 8 MiB of any file; in covered bytes in front of a room in the first 8 MiB, "
    "where the main header, or the payload behind it up to the signature header's size, reaches into the room, and at "
    "a file's start where the payload has no size or is no stream that the kinds of its compressor or of cpio follow "
    "(CarryRpm)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
