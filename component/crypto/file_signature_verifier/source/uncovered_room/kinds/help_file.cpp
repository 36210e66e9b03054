// Compiled help: the ITSF header of compiled HTML help, as 7z takes it, and the ITOLITLS header of Help 2 files.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The header (little-endian): "ITSF", version 3 and a header of 96 bytes, which 7z takes as the signature, then a
// field at 12 that help compilers write as 1.
constexpr std::uint8_t kItsfMagic[] = {'I', 'T', 'S', 'F', 3, 0, 0, 0, 0x60, 0, 0, 0};
constexpr std::size_t kUnknownField = 12;
constexpr std::uint32_t kLargestUnknown = 1;
// The header section's length, of 24 bytes at least, and the directory's offset: 7z reads the directory only right
// behind the header section's 24 bytes, which follow the header of 96 bytes.
constexpr std::size_t kSectionLengthField = 0x40;
constexpr std::uint64_t kShortestSection = 0x18;
constexpr std::size_t kDirectoryOffsetField = 0x48;
constexpr std::uint64_t kDirectoryOffset = 0x78;

/// 7z, told no type, finds the header anywhere in a file that it does not recognise and writes out the files of its
/// directory. Measured on mutations of every field of the header: the signature as above and the field at 12 at most
/// 1, the header section's length and the directory's offset as above (the directory's offset whatever the section's
/// length); the time, the language and the two
/// GUIDs count for nothing. Whether 7z reads the header section where its offset names it turns on where the header
/// lies and how large the file is (it takes offsets from 2^63 up anywhere, and from 2^60 up at a file's start), and the
/// directory's length it measures against the directory's own header, so those count for nothing here.
vyr::result_t DetectHelpFile(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kDirectoryOffsetField + sizeof(std::uint64_t));
    return Found(header && vyr::LoadLe<std::uint32_t>(*header, kUnknownField) <= kLargestUnknown &&
                 vyr::LoadLe<std::uint64_t>(*header, kSectionLengthField) >= kShortestSection &&
                 vyr::LoadLe<std::uint64_t>(*header, kDirectoryOffsetField) == kDirectoryOffset);
}

// The directory behind the header section: "ITSP", its header's length at 8, the size of its chunks at 16 and their
// count at 44; its listing chunks ("PMGL") hold, from byte 20 up to the free space that their field at 4 states at
// their end, an entry for each file: the name's length, the name, its section, its offset in the section and its
// length, each a number of 7-bit groups, the highest first, each but the last with the top bit set. Section 0 holds
// its files as they are, from the offset that the header states at 0x58; the others lie compressed in files of it.
constexpr std::uint8_t kDirectoryMagic[] = {'I', 'T', 'S', 'P'};
constexpr std::size_t kDirectoryHeaderLengthField = 8;
constexpr std::size_t kChunkSizeField = 16;
constexpr std::size_t kChunkCountField = 44;
constexpr std::uint32_t kDirectoryHeaderLength = 0x54;
constexpr std::size_t kContentOffsetField = 0x58;
constexpr std::size_t kHeaderRead = kContentOffsetField + sizeof(std::uint64_t);
constexpr std::uint8_t kListingMagic[] = {'P', 'M', 'G', 'L'};
constexpr std::size_t kListingFreeSpaceField = 4;
constexpr std::size_t kListingEntries = 20;
constexpr std::uint64_t kStoredSection = 0;
/// The most 7-bit groups of a 64-bit number.
constexpr std::size_t kLongestNumber = 10;

/// A number of 7-bit groups at `at` of `chunk`, moved past it; none where it does not end within the chunk.
std::optional<std::uint64_t> ReadNumber(vyr::ByteRange chunk, std::size_t& at) noexcept
{
    std::uint64_t value = 0;
    for (std::size_t groups = 0; groups < kLongestNumber && at < chunk.size(); ++groups)
    {
        const std::uint8_t byte = chunk[at++];
        value = value << 7 | (byte & 0x7F);
        if ((byte & 0x80) == 0)
            return value;
    }
    return std::nullopt;
}

/// Whether a listing chunk names a file of section 0 whose bytes, at `content` from the header's start, reach `toRoom`
/// or past it; an entry that does not read as one counts, as what 7z makes of it is not known.
bool ListingReaches(vyr::ByteRange chunk, std::uint64_t content, std::uint64_t toRoom) noexcept
{
    const auto free = vyr::LoadLe<std::uint32_t>(chunk, kListingFreeSpaceField);
    if (free > chunk.size() - kListingEntries)
        return true;
    const vyr::ByteRange entries = chunk.first(chunk.size() - free);
    for (std::size_t at = kListingEntries; at < entries.size();)
    {
        const std::optional<std::uint64_t> nameLength = ReadNumber(entries, at);
        if (!nameLength || *nameLength > entries.size() - at)
            return true;
        at += static_cast<std::size_t>(*nameLength);
        const std::optional<std::uint64_t> section = ReadNumber(entries, at);
        const std::optional<std::uint64_t> offset = section ? ReadNumber(entries, at) : std::nullopt;
        const std::optional<std::uint64_t> length = offset ? ReadNumber(entries, at) : std::nullopt;
        if (!length)
            return true;
        if (*section != kStoredSection || *length == 0)
            continue;
        const std::optional<std::uint64_t> begin = vyr::CheckedAdd(content, *offset);
        const std::optional<std::uint64_t> end = begin ? vyr::CheckedAdd(*begin, *length) : std::nullopt;
        if (!end || *end > toRoom)
            return true;
    }
    return false;
}

/// A header that lies whole in covered bytes in front of a room, which 7z takes (DetectHelpFile): 7z reads the
/// directory's chunks right behind the header section, as many as the directory states, and writes each file that
/// they list, those of section 0 from their place in the file, and those of the compressed section from its files in
/// section 0 (its content, reset table and control data among them). So the help file reaches the room where the
/// directory runs on into it, or a file of section 0 does (measured on chmcmd's help files, the room over a file of
/// section 0 from 200 bytes in, which 7z, told no type and -tchm, writes, and behind whole files, from which it writes
/// nothing of the room). What 7z makes of a directory header of another length, which chmcmd does not write, is not
/// known: it counts.
bool CarryHelpFile(const CarriedHeader& carried)
{
    const vyr::ByteRange covered = CarriedBytes(carried);
    constexpr std::size_t kFieldsTaken = kDirectoryOffsetField + sizeof(std::uint64_t);
    if (covered.size() < kFieldsTaken || !std::equal(std::begin(kItsfMagic), std::end(kItsfMagic), covered.begin()) ||
        vyr::LoadLe<std::uint32_t>(covered, kUnknownField) > kLargestUnknown ||
        vyr::LoadLe<std::uint64_t>(covered, kSectionLengthField) < kShortestSection ||
        vyr::LoadLe<std::uint64_t>(covered, kDirectoryOffsetField) != kDirectoryOffset)
        return false;
    // The content section's offset that the room holds is the forger's.
    if (covered.size() < kHeaderRead)
        return true;
    const std::uint64_t directory = kDirectoryOffset;
    if (directory + kDirectoryHeaderLength > covered.size())
        return true;
    const vyr::ByteRange header = covered.subspan(static_cast<std::size_t>(directory), kDirectoryHeaderLength);
    if (!std::equal(std::begin(kDirectoryMagic), std::end(kDirectoryMagic), header.begin()))
        return false;
    if (vyr::LoadLe<std::uint32_t>(header, kDirectoryHeaderLengthField) != kDirectoryHeaderLength)
        return true;
    const std::uint32_t chunkSize = vyr::LoadLe<std::uint32_t>(header, kChunkSizeField);
    const std::uint32_t chunks = vyr::LoadLe<std::uint32_t>(header, kChunkCountField);
    const std::uint64_t first = directory + kDirectoryHeaderLength;
    const std::uint64_t end = first + std::uint64_t{chunkSize} * chunks;
    if (end > carried.toRoom)
        return true;
    // Chunks too small to hold a listing's header, which chmcmd does not write, count as the directory's length does.
    if (chunkSize < kListingEntries)
        return chunks != 0;
    if (!Spend(carried, end - first))
        return false;
    const std::uint64_t content = vyr::LoadLe<std::uint64_t>(covered, kContentOffsetField);
    for (std::uint64_t chunk = first; chunk < end; chunk += chunkSize)
    {
        const std::optional<vyr::ByteRange> bytes = CoveredAt(carried, chunk, chunkSize);
        if (!bytes || (std::equal(std::begin(kListingMagic), std::end(kListingMagic), bytes->begin()) &&
                       ListingReaches(*bytes, content, carried.toRoom)))
            return true;
    }
    return false;
}

// Help 2 and LIT files: "ITOLITLS", version 1 and a header of 40 bytes, which 7z takes as the signature.
constexpr std::uint8_t kItolitlsMagic[] = {'I', 'T', 'O', 'L', 'I', 'T', 'L', 'S', 1, 0, 0, 0, 0x28, 0, 0, 0};

/// 7z, told no type, tries the header at any byte of a file that it does not recognise, as it tries the others that
/// it knows there. It opened no file of this form that could be made here (a LIT file that calibre writes it refuses
/// even at a file's start), so what else it asks for is not known, and the signature alone counts: its sixteen bytes
/// lie in no signature by chance.
vyr::result_t DetectHelpTwo(const ArchiveProbe& /*probe*/)
{
    return vyr::sOK;
}

// Every field that 7z reads lies behind the signature, or at offsets that fields there give, so a header whose
// signature lies in covered bytes holds there what its signer wrote: it needs no reach behind the room. Both headers
// start with their signature.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::HelpFile, kItsfMagic, DetectHelpFile, 0, SevenZipSearchReach,
     HeaderBefore(kDirectoryOffsetField + sizeof(std::uint64_t)), 0, 0, CarryHelpFile, UINT64_MAX, nullptr,
     kSevenZipSearchEnd, StreamSpan{}, false, true},
    // What 7z takes of this form is not known, how far it looks for it either.
    {UncoveredArchive::HelpFile, kItolitlsMagic, DetectHelpTwo},
};

} // namespace

constinit const ArchiveKind kHelpFileKind = {
    "compiled HTML help, Help 2",
    "7z, told no type, in a file that it does not recognise, and told the kind's type in any file",
    "compiled HTML help starting in the first 8 MiB of any file, Help 2 anywhere in it, as how far 7z looks for it is "
    "not known; compiled HTML help whole in covered bytes in front of a room in the first 8 MiB, where its directory "
    "or a file of its section 0 reaches into the room (CarryHelpFile)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
