// Zip: an end record whose central directory readers find, and a local header that 7z takes anywhere.
#include "uncovered_room/kinds/zip.h"

#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/kinds/raw_lzma.h"
#include "uncovered_room/probe_reading.h"
#include "uncovered_room/room_windows.h"

#include <libdeflate.h>
#include <lzma.h>
#include <vyr/holders.h>

#include <algorithm>
#include <array>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// Zip (APPNOTE.TXT 4.3.7, 4.3.12 to 4.3.16)
constexpr std::uint8_t kZipEndRecordMagic[] = {'P', 'K', 5, 6};
constexpr std::uint8_t kZipLocalHeaderMagic[] = {'P', 'K', 3, 4};
// The markers that a split archive's first part starts with, in front of its first local header: bsdtar walks on from
// them as from a local header.
constexpr std::uint8_t kZipSplitMarker[] = {'P', 'K', 7, 8};
constexpr std::uint8_t kZipSpannedMarker[] = {'P', 'K', '0', '0'};
/// The first bytes of every record's signature, and the signatures at which bsdtar and unrar-free, looking for the next
/// local header, stop: a central header's, an end record's and a Zip64 end record's.
constexpr std::uint8_t kZipRecordStart[] = {'P', 'K'};
constexpr std::uint8_t kZipWalkEnds[][4] = {{'P', 'K', 1, 2}, {'P', 'K', 5, 6}, {'P', 'K', 6, 6}};
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50;
/// Central file header: its fixed fields.
constexpr std::size_t kCentralHeaderSize = 46;
/// End of central directory record: directory size and offset.
constexpr std::size_t kZipEndRecordSize = 22;
constexpr std::size_t kEndDirectorySizeField = 12;
constexpr std::size_t kEndDirectoryOffsetField = 16;
/// Zip64 end of central directory locator: the record's offset.
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kLocatorRecordOffsetField = 8;
/// Zip64 end of central directory record, without extensible data: directory size and offset.
constexpr std::size_t kZip64EndRecordSize = 56;
constexpr std::size_t kZip64DirectorySizeField = 40;
constexpr std::size_t kZip64DirectoryOffsetField = 48;
/// Local file header: flags, method, compressed size, name and extra field lengths.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kLocalFlagsField = 6;
constexpr std::size_t kLocalMethodField = 8;
constexpr std::size_t kLocalCompressedSizeField = 18;
constexpr std::size_t kLocalOriginalSizeField = 22;
constexpr std::uint16_t kLocalDescriptorFlag = 0x0008;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kBzip2 = 12;
constexpr std::uint16_t kLzma = 14;
/// A compressed size that a zip64 extra field states instead: the extra field's subfield of id 1, behind the id and
/// length that lead each subfield.
constexpr std::uint32_t kZip64Size = UINT32_MAX;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kExtraHeaderSize = 4;
/// The data descriptor behind an entry's data, at most: its signature, CRC and sizes of 8 bytes.
constexpr std::uint64_t kLongestDataDescriptor = 24;
/// Its sizes, with its signature or without, its sizes of 4 or 8 bytes each.
constexpr std::uint64_t kDataDescriptorSizes[] = {12, 16, 20, 24};
/// The descriptor with its signature and sizes of 4 bytes: its CRC and compressed size behind the signature.
constexpr std::uint8_t kDataDescriptorMagic[] = {'P', 'K', 7, 8};
constexpr std::uint64_t kSignedDataDescriptorSize = 16;
constexpr std::size_t kDescriptorCrcField = 4;
constexpr std::size_t kDescriptorCompressedSizeField = 8;
constexpr std::uint16_t kStored = 0;
/// An LZMA member's data (APPNOTE.TXT 5.8.8): the version of the coder that wrote it, the size of the properties behind
/// it, which 7z asks to be 5 (it writes nothing of a member whose size is 4, 6 or 0), the properties, then the raw
/// LZMA stream.
constexpr std::uint64_t kLzmaHeaderSize = 4;
constexpr std::size_t kLzmaPropertiesSizeField = 2;
constexpr std::uint16_t kLzmaPropertiesSize = 5;
/// What the search for a descriptor's signature over an entry's data costs: an eighth of each byte passed over,
/// as reading it does, memchr passing over it about as fast, and a byte more for each place where the signature's
/// anchor lies, which it compares. So the walk of an entry that holds a compressed stream (a .gz or .bz2 file that
/// bsdtar, or zip writing to a pipe, stores) costs a small part of what the stream's own walk from its magic costs over
/// the same bytes, and both lie within the budget that the bytes add, while data made of the anchor costs what a
/// comparison at each byte does.
constexpr std::uint64_t kSearchedBytesPerCheck = 8;
/// The methods of which 7z writes a member's data out (stored, the old ones of PKWARE, deflate, deflate64, bzip2, LZMA,
/// zstd, xz, JPEG, WavPack, PPMd, AES); of another it writes nothing.
constexpr std::uint16_t kDecodedMethods[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12, 14, 18, 19, 93, 94, 95, 96, 97, 98, 99};
constexpr std::size_t kLocalNameSizeField = 26;
constexpr std::size_t kLocalExtraSizeField = 28;
/// The methods of which 7z takes a lone local header wherever it lies; one of a method above them only where the
/// record behind its data, or the local header in front, leads it there (TakenBySevenZipWalk).
constexpr std::uint16_t kSevenZipLoneMethods = 256;

/// The fields of a local header that say where its name, its extra field and its data lie.
struct LocalHeader
{
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t compressed = 0;
    /// The fixed fields and the name.
    std::uint64_t named = 0;
    std::uint64_t extra = 0;
};

LocalHeader ParseLocalHeader(vyr::ByteRange header)
{
    return {vyr::LoadLe<std::uint16_t>(header, kLocalFlagsField), vyr::LoadLe<std::uint16_t>(header, kLocalMethodField),
            vyr::LoadLe<std::uint32_t>(header, kLocalCompressedSizeField),
            kLocalHeaderSize + vyr::LoadLe<std::uint16_t>(header, kLocalNameSizeField),
            vyr::LoadLe<std::uint16_t>(header, kLocalExtraSizeField)};
}

/// Where the data of a local header at `position` ends by its compressed size; none where a data descriptor or the
/// Zip64 extra field states it instead, whose end 7z finds by reading on.
std::optional<std::uint64_t> LocalDataEnd(std::uint64_t position, const LocalHeader& header)
{
    if ((header.flags & kLocalDescriptorFlag) != 0 || header.compressed == kZip64Size)
        return std::nullopt;
    return position + header.named + header.extra + header.compressed;
}

struct CentralDirectory
{
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    /// Where the record that states them begins: the directory ends there unless bytes were put in front.
    std::uint64_t statedAt = 0;
};

/// A central header at `position`: readers list its entry by it alone. unzip -l, Python's zipfile (namelist) and
/// `jar tf` list the entry's name, size and CRC from the directory, and `jar xf` makes a file of that name before it
/// reads the entry's local header, whether or not one is where the central header says; so the directory counts
/// whatever its local headers are.
vyr::result_t HasEntryAt(const ArchiveProbe& probe, std::uint64_t position)
{
    return MatchRecord<kCentralHeaderSize>(probe, position, [](vyr::ByteRange header) {
        return vyr::LoadLe<std::uint32_t>(header) == kCentralHeaderSignature;
    });
}

/// Readers take the directory where the record says, or right in front of the record when other bytes were put in
/// front of the archive.
vyr::result_t HasCentralDirectory(const ArchiveProbe& probe, const CentralDirectory& directory)
{
    const vyr::result_t stated = HasEntryAt(probe, directory.offset);
    if (stated != vyr::sFalse || directory.size > directory.statedAt)
        return stated;
    return HasEntryAt(probe, directory.statedAt - directory.size);
}

/// The directory of a Zip64 end record that a locator in front of the end record names. Readers differ in where they
/// take that record (where the locator says, or right in front of it), and some take it even when the end record's
/// own fields do not ask for it, so each place counts, whatever those fields say.
vyr::result_t HasZip64CentralDirectory(const ArchiveProbe& probe)
{
    if (probe.position < kZip64LocatorSize)
        return vyr::sFalse;
    const std::uint64_t locatorPosition = probe.position - kZip64LocatorSize;
    std::uint64_t stated = 0;
    const vyr::result_t located =
        MatchRecord<kZip64LocatorSize>(probe, locatorPosition, [&stated](vyr::ByteRange locator) {
            stated = vyr::LoadLe<std::uint64_t>(locator, kLocatorRecordOffsetField);
            return vyr::LoadLe<std::uint32_t>(locator) == kZip64LocatorSignature;
        });
    if (located != vyr::sOK)
        return located;

    const std::uint64_t inFront = locatorPosition - std::min<std::uint64_t>(locatorPosition, kZip64EndRecordSize);
    for (const std::uint64_t position : {stated, inFront})
    {
        CentralDirectory directory;
        const vyr::result_t found = MatchRecord<kZip64EndRecordSize>(probe, position, [&](vyr::ByteRange record) {
            directory = {vyr::LoadLe<std::uint64_t>(record, kZip64DirectoryOffsetField),
                         vyr::LoadLe<std::uint64_t>(record, kZip64DirectorySizeField), position};
            return vyr::LoadLe<std::uint32_t>(record) == kZip64EndRecordSignature;
        });
        const vyr::result_t held = found == vyr::sOK ? HasCentralDirectory(probe, directory) : found;
        if (held != vyr::sFalse)
            return held;
    }
    return vyr::sFalse;
}

/// Python's zipfile, Java's zip readers and unzip each look for the record in the file's tail (kZipEndSearchSize says
/// how far). They take the directory where the record says (unzip), or right in front of the record (Python and Java
/// always, unzip when nothing is found where the record says, as it makes up for bytes put in front of the archive).
/// Python and unzip take any comment length; Java one that ends the file, or else wants a local header where the
/// corrected offset puts the first record. So the directory decides (HasEntryAt); the disk numbers, the counts and the
/// comment length are read by none of them so as to refuse it.
vyr::result_t DetectZipEndRecord(const ArchiveProbe& probe)
{
    if (probe.fileSize - probe.position > kZipEndSearchSize)
        return vyr::sFalse;
    CentralDirectory directory;
    const vyr::result_t read = MatchRecord<kZipEndRecordSize>(probe, probe.position, [&](vyr::ByteRange record) {
        directory = {vyr::LoadLe<std::uint32_t>(record, kEndDirectoryOffsetField),
                     vyr::LoadLe<std::uint32_t>(record, kEndDirectorySizeField), probe.position};
        return true;
    });
    const vyr::result_t held = read == vyr::sOK ? HasCentralDirectory(probe, directory) : read;
    return held == vyr::sFalse ? HasZip64CentralDirectory(probe) : held;
}

/// Whether a local header's record lies at `end`, as 7z reads on there: a central header's signature, or a local header
/// whose name and extra field lie in the file.
vyr::result_t HasRecordAt(const ArchiveProbe& probe, std::uint64_t end)
{
    std::uint32_t signature = 0;
    const vyr::result_t read = MatchRecord<sizeof signature>(probe, end, [&signature](vyr::ByteRange record) {
        signature = vyr::LoadLe<std::uint32_t>(record);
        return true;
    });
    if (read != vyr::sOK)
        return read;
    if (signature == kCentralHeaderSignature)
        return vyr::sOK;
    if (signature != vyr::LoadLe<std::uint32_t>(vyr::ByteRange(kZipLocalHeaderMagic)))
        return vyr::sFalse;
    return MatchRecord<kLocalHeaderSize>(probe, end, [&probe, end](vyr::ByteRange record) {
        const LocalHeader header = ParseLocalHeader(record);
        return vyr::RangeFits(end, header.named + header.extra, probe.fileSize);
    });
}

/// 7z passes over a lone local header of a method above kSevenZipLoneMethods, but takes it where the record behind its
/// data is one that it reads on to (HasRecordAt), or where the data of a local header in front ends at it, as it walks
/// from header to header. Where the header's data end is stated elsewhere (a data descriptor, which 7z looks for
/// behind the data, or the Zip64 field) it counts; so does one that a header in front may end at, found by one pass
/// over the file (ZipLocalEnds), as that header may lie in covered bytes.
vyr::result_t TakenBySevenZipWalk(const ArchiveProbe& probe, const LocalHeader& header)
{
    const std::optional<std::uint64_t> end = LocalDataEnd(probe.position, header);
    if (!end)
        return vyr::sOK;
    const vyr::result_t behind = HasRecordAt(probe, *end);
    if (behind != vyr::sFalse || !probe.zipEnds)
        return behind == vyr::sFalse ? vyr::sOK : behind;
    bool ends = false;
    VYR_PASS_IF_FAILED(probe.zipEnds->EndsAt(probe.position, ends));
    return Found(ends);
}

/// 7z with -tzip, and plain 7z in a file that it does not recognise, take a local header anywhere in any file, with no
/// directory, and list its entry whatever its version, flags, sizes and CRC, with an empty name too (the entry then
/// takes the archive's name), where the header, its name and its extra field lie within the file and its method is
/// one of kSevenZipLoneMethods, or where its walk leads to it (TakenBySevenZipWalk); data that runs past the file is
/// still handed out as far as it goes. bsdtar (from a file or a pipe) and unar take a lone local header at the start of
/// a file whatever its method, and one that their walk of the local headers from a file's first byte comes to (bsdtar
/// passing over any bytes in front of it), so any in a file that starts with a local header's signature or with a
/// split or spanned archive's marker, behind which bsdtar looks for a local header however far; unar takes
/// one there whose extra field runs past the end of the file too, and writes the entry empty. Java's JarInputStream
/// walks a zip-based format's room and takes a header whose name and data fit, a narrower rule. Whether 7z walks the
/// local headers of a file whose end record names a directory that it reads turns on that directory, so a local
/// header counts whatever lies behind it.
vyr::result_t DetectZipLocalHeader(const ArchiveProbe& probe)
{
    LocalHeader header;
    const vyr::result_t read = MatchRecord<kLocalHeaderSize>(probe, probe.position, [&header](vyr::ByteRange record) {
        header = ParseLocalHeader(record);
        return true;
    });
    if (read != vyr::sOK)
        return read;
    if (!vyr::RangeFits(probe.position, header.named, probe.fileSize))
        return vyr::sFalse;
    const bool whole = vyr::RangeFits(probe.position, header.named + header.extra, probe.fileSize);
    if (whole && header.method <= kSevenZipLoneMethods)
        return vyr::sOK;
    // bsdtar and unar take the header of any method, unar one whose extra field runs past the end of the file too, at
    // the file's start, or where their walk of the local headers from there comes to it.
    const vyr::result_t walked =
        probe.position == 0 ? vyr::sOK : MatchRecord<sizeof kZipLocalHeaderMagic>(probe, 0, [](vyr::ByteRange start) {
            return std::ranges::equal(start, kZipLocalHeaderMagic) || std::ranges::equal(start, kZipSplitMarker) ||
                   std::ranges::equal(start, kZipSpannedMarker);
        });
    if (walked != vyr::sFalse || !whole)
        return walked;
    return TakenBySevenZipWalk(probe, header);
}

/// The compressed size that a Zip64 extra field (id 1) in the extra field `extra` states, behind the original size
/// where the header's original size is kZip64Size too; none where the field is not there.
std::optional<std::uint64_t> Zip64CompressedSize(vyr::ByteRange extra, bool originalToo)
{
    for (std::size_t at = 0; at + kExtraHeaderSize <= extra.size();)
    {
        const std::uint16_t id = vyr::LoadLe<std::uint16_t>(extra, at);
        const std::size_t size = vyr::LoadLe<std::uint16_t>(extra, at + sizeof id);
        at += kExtraHeaderSize;
        if (id == kZip64ExtraId)
        {
            const std::size_t field = originalToo ? sizeof(std::uint64_t) : 0;
            if (size < field + sizeof(std::uint64_t) || at + field + sizeof(std::uint64_t) > extra.size())
                return std::nullopt;
            return vyr::LoadLe<std::uint64_t>(extra, at + field);
        }
        at += size;
    }
    return std::nullopt;
}

/// The first data descriptor's signature at or behind `at` bytes from a carried header's start: where it starts in
/// covered bytes; it carries where the covered bytes end first, and neither where the budget runs out, which counts
/// the room as crowded. The search costs what kSearchedBytesPerCheck says, and a stretch that an earlier search passed
/// over (DescriptorSearches) a check.
MemberWalk NextDescriptorSignature(const CarriedHeader& carried, std::uint64_t at)
{
    const auto searched = [&carried](std::uint64_t passed, std::uint64_t met) {
        return Spend(carried, passed / kSearchedBytesPerCheck + met);
    };
    // What the search found, kept for those that come to the same bytes: the room, or a signature at `end`.
    const std::uint64_t from = carried.position + at;
    const auto found = [&carried, from](std::uint64_t end) {
        if (carried.descriptorSearches)
            carried.descriptorSearches->Record(from, carried.position + end);
        return end >= carried.toRoom ? MemberWalk{true} : MemberWalk{false, end};
    };
    for (;;)
    {
        std::uint64_t most = kCarriedWindow;
        if (const std::optional<StreamSpan> stretch =
                carried.descriptorSearches ? carried.descriptorSearches->After(carried.position + at) : std::nullopt)
        {
            if (stretch->begin <= carried.position + at)
                return searched(0, 1) ? found(std::min(stretch->end - carried.position, carried.toRoom)) : MemberWalk{};
            // Up to the stretch, and a signature that starts in front of it.
            most = std::min(most, stretch->begin - carried.position - at + sizeof kDataDescriptorMagic - 1);
        }
        const vyr::ByteRange bytes = CoveredFrom(carried, at, most, sizeof kDataDescriptorMagic);
        if (bytes.empty())
            return at + sizeof kDataDescriptorMagic > carried.toRoom ? found(carried.toRoom) : MemberWalk{true};
        std::uint64_t met = 0;
        const std::uint8_t* const hit =
            FindMagic(bytes.data(), bytes.data() + bytes.size(), kDataDescriptorMagic, &met);
        if (hit == bytes.data() + bytes.size())
        {
            // A signature that starts in the window's last bytes is looked at again from its start.
            const std::uint64_t passed = bytes.size() - (sizeof kDataDescriptorMagic - 1);
            if (!searched(passed, met))
                return {};
            at += passed;
            continue;
        }
        const std::uint64_t descriptor = at + static_cast<std::uint64_t>(hit - bytes.data());
        if (!searched(descriptor - at + 1, met))
            return {};
        return found(descriptor);
    }
}

/// Where 7z ends a member of any method behind a data descriptor, its data `data` bytes from a carried header's start,
/// as it walks the local headers: behind the first descriptor signature whose compressed size is its distance from the
/// data and behind which a local or a central header's signature lies, whatever its CRC says and whatever lies between
/// the end of the data's stream and the descriptor; the sizes are of 8 bytes where the local header states its sizes
/// in a Zip64 field (`zip64`), else of 4 (measured on stored, deflated, bzip2, LZMA and xz members behind descriptors
/// of a wrong size, CRC or signature, of sizes of the other width, with bytes in front, and behind others). It carries
/// where no such descriptor lies in covered bytes, and neither where the budget runs out.
MemberWalk SevenZipDescribedEnd(const CarriedHeader& carried, std::uint64_t data, bool zip64)
{
    const std::uint64_t size = zip64 ? kLongestDataDescriptor : kSignedDataDescriptorSize;
    for (std::uint64_t at = data;;)
    {
        const MemberWalk sighted = NextDescriptorSignature(carried, at);
        if (!sighted.end)
            return sighted;
        const std::uint64_t descriptor = *sighted.end;
        const std::optional<vyr::ByteRange> fields = CoveredAt(carried, descriptor, size + sizeof kZipLocalHeaderMagic);
        if (!fields)
            return {true};
        const std::uint64_t stated = zip64 ? vyr::LoadLe<std::uint64_t>(*fields, kDescriptorCompressedSizeField)
                                           : vyr::LoadLe<std::uint32_t>(*fields, kDescriptorCompressedSizeField);
        const vyr::ByteRange next = fields->subspan(static_cast<std::size_t>(size), sizeof kZipLocalHeaderMagic);
        if (stated == descriptor - data && (std::ranges::equal(next, kZipLocalHeaderMagic) ||
                                            vyr::LoadLe<std::uint32_t>(next) == kCentralHeaderSignature))
            return {false, descriptor + size};
        at = descriptor + 1;
    }
}

/// The data of a stored member behind a data descriptor that starts `data` bytes from a carried header's start, as its
/// readers find its end (measured on members that bsdtar and zip write): 7z copies it up to the first descriptor
/// signature whose compressed size is its distance from the data and behind which a local or a central header's
/// signature lies, whatever its CRC and the local header's sizes say, and up to the end of the file where none does;
/// from a file's first byte bsdtar copies it by the local header's compressed size `stated` where that is not 0, and
/// bsdtar and unrar-free otherwise up to the first descriptor signature whose CRC is that of the data in front of it.
/// So the member ends in covered bytes, behind that descriptor, where all of them end it at one descriptor there; where
/// they part, one of them reads on.
MemberWalk StoredMember(const CarriedHeader& carried, std::uint64_t data, std::uint64_t stated)
{
    const bool fromStart = carried.position == 0;
    std::uint32_t crc = 0;
    std::uint64_t summed = data;
    for (std::uint64_t at = data;;)
    {
        const MemberWalk sighted = NextDescriptorSignature(carried, at);
        if (!sighted.end)
            return sighted;
        const std::uint64_t descriptor = *sighted.end;
        const std::uint64_t distance = descriptor - data;
        const std::optional<vyr::ByteRange> fields =
            CoveredAt(carried, descriptor, kSignedDataDescriptorSize + sizeof kZipLocalHeaderMagic);
        if (!fields)
            return {true};
        const vyr::ByteRange next = fields->subspan(kSignedDataDescriptorSize, sizeof kZipLocalHeaderMagic);
        const bool sevenZipEnds = vyr::LoadLe<std::uint32_t>(*fields, kDescriptorCompressedSizeField) == distance &&
                                  (std::ranges::equal(next, kZipLocalHeaderMagic) ||
                                   vyr::LoadLe<std::uint32_t>(next) == kCentralHeaderSignature);
        const std::uint32_t stored = vyr::LoadLe<std::uint32_t>(*fields, kDescriptorCrcField);
        bool crcEnds = false;
        if (fromStart)
        {
            for (; summed < descriptor;)
            {
                const vyr::ByteRange run = CoveredFrom(carried, summed, descriptor - summed);
                if (run.empty() || !Spend(carried, run.size()))
                    return {true};
                crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, run.data(), run.size()));
                summed += run.size();
            }
            crcEnds = crc == stored;
        }
        if (sevenZipEnds && (!fromStart || (crcEnds && (stated == 0 || stated == distance))))
            return {false, descriptor + kSignedDataDescriptorSize};
        if (sevenZipEnds || crcEnds)
            return {true};
        at = descriptor + 1;
    }
}

/// An LZMA member's data that starts `at` bytes from a carried header's start, as 7z decodes it behind a data
/// descriptor that it does not find: whatever the flag that says whether an end marker ends the stream, up to that
/// marker (measured with the flag set and clear, as Python's zipfile and 7z -so write members to a pipe). Where it
/// ends in covered bytes; it carries where it runs on into the room, or where liblzma refuses its properties (7z
/// decodes some that liblzma refuses, lc + lp above 4, which no coder at hand writes) or fails on it further than its
/// dictionary; neither where the budget runs out. Where liblzma fails on data in covered bytes before it has written
/// as much as the dictionary that the properties state, 7z fails at the same byte, whatever follows (measured on
/// Python's zipfile's members with each bit of their data flipped, and on such a member in a cabinet's MSZIP blocks,
/// read as they lie): it writes nothing further, and reads no header behind it.
MemberWalk LzmaMember(const CarriedHeader& carried, std::uint64_t at)
{
    const std::optional<vyr::ByteRange> header = CoveredAt(carried, at, kLzmaHeaderSize + kLzmaPropertiesSize);
    if (!header)
        return {true};
    if (vyr::LoadLe<std::uint16_t>(*header, kLzmaPropertiesSizeField) != kLzmaPropertiesSize)
        return {true};
    if (!Spend(carried, kDecoderCost))
        return {};
    const std::uint64_t dictionary = vyr::LoadLe<std::uint32_t>(*header, kLzmaHeaderSize + 1);
    // A stream that reaches back further than the walk's dictionary counts, as its walk fails there.
    lzma_stream decoder = LZMA_STREAM_INIT;
    if (StartRawLzma(decoder, LZMA_FILTER_LZMA1, header->subspan(kLzmaHeaderSize, kLzmaPropertiesSize),
                     kLongestLzmaDictionary) != LzmaStart::Started)
        return {true};
    const vyr::scope_guard ended([&decoder] { lzma_end(&decoder); });
    std::array<std::uint8_t, kDecodedChunk> out;
    for (at += kLzmaHeaderSize + kLzmaPropertiesSize;;)
    {
        const vyr::ByteRange window = CoveredFrom(carried, at, kCarriedWindow);
        if (window.empty())
            return {true};
        decoder.next_in = window.data();
        decoder.avail_in = window.size();
        while (decoder.avail_in != 0)
        {
            const std::size_t left = decoder.avail_in;
            decoder.next_out = out.data();
            decoder.avail_out = out.size();
            const lzma_ret decoded = lzma_code(&decoder, LZMA_RUN);
            const std::size_t read = left - decoder.avail_in;
            at += read;
            if (!Spend(carried, read + (out.size() - decoder.avail_out) / kDecodedBytesPerCheck))
                return {};
            if (decoded == LZMA_STREAM_END)
                return {false, at};
            if (decoded == LZMA_DATA_ERROR && decoder.total_out <= std::min(dictionary, kLongestLzmaDictionary))
                return {};
            if (decoded != LZMA_OK)
                return {true};
        }
    }
}

/// Where bsdtar and unrar-free, reading a file from its first byte, read on behind a member's stream that ends `end`
/// bytes from a carried header's start, behind a data descriptor.
MemberWalk BsdtarDescribedEnd(const CarriedHeader& carried, std::uint64_t end)
{
    // The descriptor, with its signature or without, its sizes of 4 or 8 bytes: the next local header lies behind it.
    // bsdtar takes a descriptor of 16 or 24 bytes where its signature lies at the stream's end, and of 12 or 20 where
    // none does (measured on a signed descriptor whose original size spells a local header's signature: it reads the
    // header behind its 16 bytes). A header behind a size that the signature rules out, or behind more than one size,
    // is one that some reader may take and another pass over, so it counts.
    const std::optional<vyr::ByteRange> signature = CoveredAt(carried, end, sizeof kDataDescriptorMagic);
    const bool signedDescriptor = signature && std::ranges::equal(*signature, kDataDescriptorMagic);
    std::optional<std::uint64_t> behind;
    for (const std::uint64_t size : kDataDescriptorSizes)
    {
        const std::optional<vyr::ByteRange> next = CoveredAt(carried, end + size, sizeof kZipLocalHeaderMagic);
        if (!next || !std::ranges::equal(*next, kZipLocalHeaderMagic))
            continue;
        const bool ofSignature = size == kSignedDataDescriptorSize || size == kLongestDataDescriptor;
        if (behind || ofSignature != signedDescriptor)
            return {true};
        behind = end + size;
    }
    if (behind)
        return {false, *behind};
    // They pass over whatever follows the descriptor (NextZipEntry), which starts with the signature that a split
    // archive's marker has, or with its CRC.
    return {false, end + kDataDescriptorSizes[0] + (signedDescriptor ? sizeof kZipSplitMarker : 0)};
}

/// The local header `start` bytes from a carried header's start, and its entry, as 7z reads them: the name and extra
/// field, then the data by its compressed size (or the Zip64 field's), but behind a data descriptor (flag 8): stored
/// data up to the descriptor that StoredMember finds, and data of any other method up to the descriptor that
/// SevenZipDescribedEnd finds, which 7z decodes no further; where none lies in covered bytes, deflated data it inflates
/// up to the stream's end (DeflateMember), bzip2 data it decodes by its blocks up to the stream's end (Bzip2Member),
/// LZMA data it decodes up to the stream's end marker (LzmaMember), and reads nothing behind them, and data of another
/// method it decodes as far as its own stream says, which the walk does not follow. From a file's first byte bsdtar
/// and unrar-free end such a stream there and read the descriptor behind it (BsdtarDescribedEnd). So the entry reaches
/// the room where its name, extra field or data runs on into it by those; of an entry of a method that 7z does not
/// decode it writes nothing, but walks on past its data. The streams are decoded on through the file up to the room,
/// however long: zip writing to a pipe puts each member behind a data descriptor.
MemberWalk ZipEntry(const CarriedHeader& carried, std::uint64_t start)
{
    const std::optional<vyr::ByteRange> fixed = CoveredAt(carried, start, kLocalHeaderSize);
    if (!fixed)
        return {true};
    const LocalHeader header = ParseLocalHeader(*fixed);
    // The view lasts only until the next read, which the extra field's may be.
    const bool zip64Original = vyr::LoadLe<std::uint32_t>(*fixed, kLocalOriginalSizeField) == kZip64Size;
    const bool decoded = std::ranges::find(kDecodedMethods, header.method) != std::end(kDecodedMethods);
    const std::uint64_t data = start + header.named + header.extra;
    // The forger writes the name, the extra field or the data where they lie in the room; an empty member's name is
    // covered, and the header behind it the room's, where the search finds it.
    if (data > carried.toRoom)
        return {decoded};
    std::uint64_t compressed = header.compressed;
    if (compressed == kZip64Size)
    {
        const std::optional<vyr::ByteRange> extra = CoveredAt(carried, start + header.named, header.extra);
        if (!extra)
            return {decoded};
        const std::optional<std::uint64_t> stated = Zip64CompressedSize(*extra, zip64Original);
        if (!stated)
            return {decoded};
        compressed = *stated;
    }
    if (!(header.flags & kLocalDescriptorFlag))
    {
        if (compressed > carried.toRoom - data)
            return {decoded};
        return {false, data + compressed};
    }
    if (header.method == kStored)
        return StoredMember(carried, data, compressed);
    const MemberWalk sevenZip = SevenZipDescribedEnd(carried, data, header.compressed == kZip64Size);
    if (!sevenZip.carries && !sevenZip.end)
        return {};
    // 7z gives the decoder the data up to that descriptor, in covered bytes, and reads the next local header behind
    // it; where it finds none there, it decodes the stream as far as the stream goes and reads nothing behind it. From
    // a file's first byte bsdtar and unrar-free read on by the stream's own end.
    if (sevenZip.end && carried.position != 0)
        return sevenZip;
    if (header.method != kDeflated && header.method != kBzip2 && header.method != kLzma)
        return {decoded};
    const MemberWalk stream = header.method == kDeflated ? DeflateMember(carried, data, 0)
                              : header.method == kBzip2  ? Bzip2Member(carried, data)
                                                         : LzmaMember(carried, data);
    if (stream.carries || !stream.end)
        return {stream.carries};
    if (carried.position != 0)
        return {};
    if (*stream.end + kLongestDataDescriptor > carried.toRoom)
        return {true};
    const MemberWalk fromStart = BsdtarDescribedEnd(carried, *stream.end);
    // Where 7z reads the next header elsewhere than bsdtar and unrar-free do, one of them reads on.
    if (sevenZip.end && fromStart.end != sevenZip.end)
        return {true};
    return fromStart;
}

/// Where readers look for the next local header behind an entry that ends `at` bytes from a carried header's start:
/// 7z right there; bsdtar (from a file and from a pipe) and unrar-free, walking a file from its first byte, pass over
/// any bytes up to a local header's signature, and stop at a central header's, an end record's or a Zip64 end
/// record's (measured on entries behind zip's own). A header whose signature reaches into the room the search judges by
/// it; one whose signature lies in covered bytes and the rest of its fixed part in the room, the forger's, counts.
MemberWalk NextZipEntry(const CarriedHeader& carried, std::uint64_t at)
{
    const bool passesOver = carried.position == 0;
    for (;;)
    {
        const std::optional<vyr::ByteRange> signature = CoveredAt(carried, at, sizeof kZipLocalHeaderMagic);
        if (!signature || !Spend(carried, sizeof kZipLocalHeaderMagic))
            return {};
        if (std::ranges::equal(*signature, kZipLocalHeaderMagic))
            return at + kLocalHeaderSize > carried.toRoom ? MemberWalk{true} : MemberWalk{false, at};
        if (!passesOver || std::ranges::any_of(kZipWalkEnds, [&signature](vyr::ByteRange end) {
                return std::ranges::equal(*signature, end);
            }))
            return {};
        // The next "PK" behind `at`; one that starts in a window's last byte is looked at again from its start.
        const vyr::ByteRange bytes = CoveredFrom(carried, at + 1, kCarriedWindow);
        const std::uint8_t* const end = bytes.data() + bytes.size();
        const std::uint8_t* const hit = FindMagic(bytes.data(), end, kZipRecordStart);
        const std::uint64_t passed = hit != end ? static_cast<std::uint64_t>(hit - bytes.data())
                                                : bytes.size() - std::min<std::size_t>(bytes.size(), 1);
        if (!Spend(carried, passed))
            return {};
        at += 1 + passed;
    }
}

/// A local header that lies whole in covered bytes in front of a room, in the first 8 MiB of any file: 7z, walking the
/// local headers, reads each entry (ZipEntry) and the next local header behind it (NextZipEntry), as bsdtar and
/// unrar-free do from a file's first byte. So the header reaches the room where an entry that the walk comes to runs
/// on into it.
bool CarryZipLocalHeader(const CarriedHeader& carried)
{
    // A header whose fixed part reaches into the room is the search's to judge, by its signature (a zip-based
    // format's signature leaves each header's fields uncovered but for its signature).
    if (carried.toRoom < kLocalHeaderSize || carried.held.size() < kLocalHeaderSize)
        return false;
    return WalkMembers(
        carried, [&carried](std::uint64_t at) { return ZipEntry(carried, at); },
        [&carried](std::uint64_t at) { return NextZipEntry(carried, at); });
}

// A zip record counts by its signature alone, which no covered byte in front of the room reaches (`before` 0): a
// zip-based format leaves each of its own records' fields uncovered behind the signature, which its walk checks, and no
// reader takes a foreign one whose signature lies in covered bytes. Measured on signed JARs whose stored entry's data
// ends with a local header, a central header or an end record, whole or its fields in the next record and its extra
// field, and the last entry's data in front of the central directory: 7z told no type and -tzip, bsdtar from a file
// and from a pipe, lsar, unzip, Python's zipfile and jar list none of them. bsdtar from a pipe passes over bytes that
// no record accounts for up to a local header's signature, but the next that it comes to is the file's own.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::ZipEndRecord, kZipEndRecordMagic, DetectZipEndRecord},
    {UncoveredArchive::ZipLocalHeader, kZipLocalHeaderMagic, DetectZipLocalHeader, 0, nullptr, 0, 0, 0,
     CarryZipLocalHeader, UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

vyr::result_t ZipLocalEnds::FindEnds()
{
    const vyr::result_t walked = ForEachRoomWindow(
        file_, fileSize_, StreamSpan{0, fileSize_}, kLocalHeaderSize - 1, [this](const RoomWindow& window) {
            const vyr::ByteRange held = window.bytes;
            const std::uint8_t* const positions = held.data() + (window.positions.end - window.offset);
            const std::uint8_t* const searched =
                std::min<const std::uint8_t*>(held.end(), positions + sizeof kZipLocalHeaderMagic - 1);
            for (const std::uint8_t* hit = held.data();; ++hit)
            {
                hit = FindMagic(hit, searched, kZipLocalHeaderMagic);
                if (hit >= positions)
                    break;
                const auto at = static_cast<std::size_t>(hit - held.data());
                if (held.size() - at < kLocalHeaderSize)
                    break;
                const LocalHeader header = ParseLocalHeader(held.subspan(at, kLocalHeaderSize));
                const std::optional<std::uint64_t> end = LocalDataEnd(window.offset + at, header);
                if (!end || ends_.size() == kMostEnds)
                {
                    everyPlaceFrom_ = window.offset + at;
                    return vyr::sFalse;
                }
                ends_.push_back(*end);
            }
            return vyr::sOK;
        });
    if (walked != vyr::sFalse)
        VYR_PASS_IF_FAILED(walked);
    std::ranges::sort(ends_);
    return vyr::sOK;
}

vyr::result_t ZipLocalEnds::EndsAt(std::uint64_t position, bool& ends)
{
    if (!found_)
    {
        VYR_PASS_IF_FAILED(FindEnds());
        found_ = true;
    }
    ends = position > everyPlaceFrom_ || std::ranges::binary_search(ends_, position);
    return vyr::sOK;
}

constinit const ArchiveKind kZipKind = {
    "zip",
    "Python's zipfile, Java's zip readers, unzip, bsdtar, 7z, unar; 7z -tzip for a local header",
    "end record: within kZipEndSearchSize of the end of the file, and a central header where it states its directory "
    "or right in front of it, anywhere in the file; local header: anywhere, its name and extra field within the file "
    "(of a method above 256 only where a central or local header lies behind its data or a local header's data ends "
    "at it), or its name alone at the start of a file or in a file that starts with a local header; in covered bytes "
    "in front of a room in the first 8 MiB of any file, where its name, extra field or data, or those of an entry "
    "that the walk of the local headers behind it comes to, run on into the room (CarryZipLocalHeader)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
