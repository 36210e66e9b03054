// LHA: a header of level 0 to 3 whose checksum or CRC holds where its readers check one.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// LHA (the header levels of its documentation): at the start a size and, in levels 0 and 1, the header's checksum;
// then the method, the packed size, the original size, a time, an attribute and the level. Level 2 states the size
// of the whole header in its first two bytes, level 3 the size of a word there (4) and that of the header at 24; both
// may carry the header's CRC-16 in an extended header of type 0, and level 3 gives each extended header's size in
// four bytes.
constexpr std::uint8_t kLhaMethodMagic[] = {'-', 'l', 'h'};
constexpr std::uint8_t kLzsMethodMagic[] = {'-', 'l', 'z'};
constexpr std::uint8_t kPmarcMethodMagic[] = {'-', 'p', 'm'};
/// 7z opens a header at the start of a file whatever letters follow its method's "-l".
constexpr std::uint8_t kAnyLMethodMagic[] = {'-', 'l'};
constexpr std::size_t kLhaMethodField = 2;
constexpr std::size_t kLhaMethodLetterField = 4;
constexpr std::size_t kLhaMethodKindField = 5;
constexpr std::size_t kLhaMethodEndField = 6;
constexpr std::size_t kLhaChecksumField = 1;
constexpr std::size_t kLhaPackedSizeField = 7;
constexpr std::size_t kLhaLevelField = 20;
constexpr std::size_t kLhaNameLengthField = 21;
/// Up to the level, and the name's length in levels 0 and 1.
constexpr std::size_t kLhaFixedSize = 22;
/// The header size of levels 0 and 1 counts from the method on, that of level 2 from the start.
constexpr std::size_t kLhaSumFrom = 2;
constexpr std::uint8_t kLhaLevel1 = 1;
constexpr std::uint8_t kLhaLevel2 = 2;
constexpr std::uint8_t kLhaLevel3 = 3;
/// The least size of a header of level 2 that 7z takes: it reads the extended headers by their own sizes, wherever the
/// stated size ends.
constexpr std::size_t kLha2LeastSize = 24;
constexpr std::size_t kLha3FixedSize = 32;
constexpr std::uint16_t kLha3WordSize = 4;
constexpr std::size_t kLha3HeaderSizeField = 24;
constexpr std::size_t kLha3FirstExtensionSizeField = 28;
constexpr std::uint8_t kLhaCrcExtension = 0;
constexpr std::size_t kLha3ExtensionLinkSize = 4;
/// Level 1's extended headers follow the fixed part, each ending with the size of the next in two bytes; a size of 0
/// ends them, and none of its readers takes one of fewer bytes than its type and that size.
constexpr std::size_t kLha1ExtensionLinkSize = 2;
constexpr std::uint64_t kLha1LeastExtension = 1 + kLha1ExtensionLinkSize;
/// The data's CRC-16 and the system's byte lie between a name of level 1 and the first extended header's size.
constexpr std::uint64_t kLha1LinkBehindName = 3;
/// The type and the CRC-16 of the extended header that holds it.
constexpr std::size_t kLhaCrcExtensionSize = 3;
/// The extended headers that name what a member writes: its file's name and its folder's.
constexpr std::uint8_t kLhaNameExtension = 1;
constexpr std::uint8_t kLhaFolderExtension = 2;
/// The data's CRC-16 behind a name of level 0, which lhasa and 7z want within the header and bsdtar wants there or
/// not at all.
constexpr std::uint64_t kLha0CrcSize = 2;
/// Where level 2 states the size of its first extended header.
constexpr std::size_t kLha2FirstExtensionSizeField = 24;
/// Where readers look for a header, from the start of any file: 7z with -tlzh or none takes levels 0 to 2 where its
/// search finds the method (kSevenZipSearchEnd); lhasa takes every level up to 64 KiB and 7 bytes in, and bsdtar, in an
/// executable, up to 64 KiB (taken as far as lhasa's).
constexpr std::uint64_t kLhasaLastStart = 0x10007;
/// The furthest that 7z's signature of any "-l" method may start: at the start of a file alone.
constexpr std::uint64_t kAnyLMethodReach = kLhaMethodField + 1;

/// The readers that open a header of a method, and read on to the header behind its member whether they unpack the
/// member or not (so a method that none of them unpacks still leads them to the next one): unar and lsar at the
/// start of a file, lhasa, bsdtar at the start of a file and in an executable, 7z at the start of a file and 7z
/// further in.
struct LhaMethodReaders
{
    bool unar = false;
    bool lhasa = false;
    bool bsdtar = false;
    bool sevenZipAtStart = false;
    bool sevenZipFurtherIn = false;
};

constexpr bool IsIn(std::uint8_t byte, std::string_view bytes) noexcept
{
    return bytes.find(static_cast<char>(byte)) != std::string_view::npos;
}

/// The five bytes of a method id: each of these readers knows ids of a dash, two letters, a byte and a dash alone.
/// unar and lsar open "-lh0-" to "-lh7-", "-lhd-", "-lz0-", "-lz4-", "-lz5-" and "-pm0-" to "-pm2-"; lhasa "-lh" and
/// "-pm" with any byte but "-lhd-" and "-pms-", and "-lz4-", "-lz5-", "-lzs-"; bsdtar "-lh0-" to "-lh7-", "-lhd-",
/// "-lz4-", "-lz5-" and "-lzs-"; 7z, at the start of a file, "-l" with any two bytes, and further in "-lh0-" to
/// "-lh7-" and "-lhd-".
LhaMethodReaders ReadersOfMethod(vyr::ByteRange header)
{
    LhaMethodReaders readers;
    if (header[kLhaMethodField] != '-' || header[kLhaMethodEndField] != '-')
        return readers;
    const std::uint8_t letter = header[kLhaMethodLetterField];
    const std::uint8_t kind = header[kLhaMethodKindField];
    const bool lh = header[kLhaMethodField + 1] == 'l' && letter == 'h';
    const bool lz = header[kLhaMethodField + 1] == 'l' && letter == 'z';
    const bool pm = header[kLhaMethodField + 1] == 'p' && letter == 'm';
    const bool lhOfSevenZip = lh && IsIn(kind, "01234567d");
    readers.unar = lhOfSevenZip || (lz && IsIn(kind, "045")) || (pm && IsIn(kind, "012"));
    readers.lhasa = (lh && kind != 'd') || (pm && kind != 's') || (lz && IsIn(kind, "45s"));
    readers.bsdtar = lhOfSevenZip || (lz && IsIn(kind, "45s"));
    readers.sevenZipAtStart = header[kLhaMethodField + 1] == 'l';
    readers.sevenZipFurtherIn = lhOfSevenZip;
    return readers;
}

/// Whether the bytes that the checksum of a header of level 0 or 1 covers add up to it.
vyr::result_t HasLhaChecksum(const ArchiveProbe& probe, std::uint64_t start, std::uint8_t summed, std::uint8_t checksum)
{
    return WithSummedBytes(probe, start, start + kLhaSumFrom, summed, [checksum](vyr::ByteRange bytes) {
        const auto sum = static_cast<std::uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0U));
        return sum == checksum ? vyr::sOK : vyr::sFalse;
    });
}

/// Whether an extended header of `type` and `size` bytes names a file, or where `folder` says so a folder: a member of
/// no name writes nothing (unar writes a folder of a folder's name alone, lhasa and bsdtar nothing).
constexpr bool NamesAMember(std::uint8_t type, std::uint64_t size, std::uint64_t linkSize, bool folder) noexcept
{
    return (type == kLhaNameExtension || (folder && type == kLhaFolderExtension)) && size > 1 + linkSize;
}

/// A header of level 3 whose extended headers lie within it, one of them naming a file, and whose CRC-16, where one
/// of them holds it, matches the header with that field zeroed (lhasa and bsdtar check it there; bsdtar also wants it,
/// lhasa not).
vyr::result_t HasLha3Header(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t headerSize,
                            std::uint64_t firstExtension)
{
    return WithSummedBytes(probe, start, start, headerSize, [&](vyr::ByteRange header) {
        std::array<std::uint8_t, kCheckReach> copy;
        const vyr::MutableByteRange zeroed = vyr::MutableByteRange(copy).first(header.size());
        std::copy(header.begin(), header.end(), zeroed.begin());
        std::optional<std::uint16_t> stated;
        bool named = false;
        std::uint64_t at = kLha3FixedSize;
        for (std::uint64_t size = firstExtension; size != 0;)
        {
            if (size < 1 + kLha3ExtensionLinkSize || !vyr::RangeFits(at, size, header.size()))
                return vyr::sFalse;
            named = named || NamesAMember(header[static_cast<std::size_t>(at)], size, kLha3ExtensionLinkSize, false);
            if (header[static_cast<std::size_t>(at)] == kLhaCrcExtension && size >= kLhaCrcExtensionSize)
            {
                const auto field = static_cast<std::size_t>(at + 1);
                stated = vyr::LoadLe<std::uint16_t>(header, field);
                vyr::StoreLe<std::uint16_t>(zeroed, field, 0);
            }
            at += size;
            size = vyr::LoadLe<std::uint32_t>(header, static_cast<std::size_t>(at - kLha3ExtensionLinkSize));
        }
        return named && (!stated || LhaCrc16(zeroed) == *stated) ? vyr::sOK : vyr::sFalse;
    });
}

/// Whether the extended headers of level 3 from the first one, of `size` bytes at `at` in the file, lie whole in it,
/// each of a type and the size of the next one, as unar reads them at the start of a file whatever the header's size
/// says. Where none names a file unar writes nothing of the header but reads on by its packed size to the header behind
/// it, wherever that lies, so such a header counts too. A chain that runs further than a check reaches from `start`
/// counts as one that does.
vyr::result_t HasLha3ExtensionsInFile(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t at,
                                      std::uint64_t size)
{
    while (size != 0)
    {
        if (size < 1 + kLha3ExtensionLinkSize || !vyr::RangeFits(at, size, probe.fileSize))
            return vyr::sFalse;
        if (at + size - start > kCheckReach)
            return vyr::sOK;
        at += size;
        VYR_PASS_IF_FAILED(
            MatchRecord<kLha3ExtensionLinkSize>(probe, at - kLha3ExtensionLinkSize, [&size](vyr::ByteRange field) {
                size = vyr::LoadLe<std::uint32_t>(field);
                return true;
            }));
    }
    return vyr::sOK;
}

/// The extended headers of level 1 from the size of the first one, at `link` in the file: each with its type, its data
/// and the size of the next one. sFalse where one is of 1 or 2 bytes or does not lie whole in the file, as no reader
/// takes it then, else their sizes added up in `total`. A chain that runs further than a check reaches from `start`
/// counts as whole, of no size.
vyr::result_t ReadLha1Extensions(const ArchiveProbe& probe, std::uint64_t start, std::uint64_t link,
                                 std::uint64_t& total)
{
    total = 0;
    for (std::uint64_t at = link + kLha1ExtensionLinkSize;; link = at - kLha1ExtensionLinkSize)
    {
        std::uint8_t bytes[kLha1ExtensionLinkSize];
        std::uint64_t size = 0;
        const vyr::result_t read = WithBytes(probe, link, bytes, [&size](vyr::ByteRange sizeField) {
            size = vyr::LoadLe<std::uint16_t>(sizeField);
            return vyr::sOK;
        });
        if (read != vyr::sOK || size == 0)
            return read;
        if (size < kLha1LeastExtension || !vyr::RangeFits(at, size, probe.fileSize))
            return vyr::sFalse;
        total += size;
        at += size;
        if (at - start > kCheckReach)
        {
            total = 0;
            return vyr::sOK;
        }
    }
}

struct LhaHeader
{
    std::uint8_t level = 0;
    std::uint64_t size = 0;
    /// Of levels 0 and 1.
    std::uint8_t checksum = 0;
    std::uint64_t packedSize = 0;
    /// Of levels 0 and 1.
    std::uint8_t nameLength = 0;
    /// Of level 3.
    std::uint64_t firstExtension = 0;
    LhaMethodReaders readers;
};

/// The fixed fields of a header that begins at `start` of the file, if they make one of a level that readers know and
/// some reader opens its method where it lies (bsdtar further in only in an executable). At the start of a file unar
/// and lsar take any size but zero.
std::optional<LhaHeader> ReadLhaHeader(vyr::ByteRange fields, std::uint64_t start, bool executable)
{
    LhaHeader header{.level = fields[kLhaLevelField],
                     .checksum = fields[kLhaChecksumField],
                     .packedSize = vyr::LoadLe<std::uint32_t>(fields, kLhaPackedSizeField),
                     .nameLength = fields[kLhaNameLengthField],
                     .readers = ReadersOfMethod(fields.first(kLhaMethodEndField + 1))};
    if (start != 0)
        header.readers.unar = header.readers.sevenZipAtStart = false;
    else
        header.readers.sevenZipFurtherIn = false;
    if (start > kLhasaLastStart)
        header.readers.lhasa = header.readers.bsdtar = false;
    if (start != 0 && !executable)
        header.readers.bsdtar = false;
    if (header.level > kLhaLevel2)
        header.readers.sevenZipAtStart = header.readers.sevenZipFurtherIn = false;
    const LhaMethodReaders& readers = header.readers;
    if (!readers.unar && !readers.lhasa && !readers.bsdtar && !readers.sevenZipAtStart && !readers.sevenZipFurtherIn)
        return std::nullopt;
    std::size_t least = kLhaFixedSize;
    if (header.level < kLhaLevel2)
    {
        header.size = fields[0] + kLhaSumFrom;
        if (fields[0] == 0)
            return std::nullopt;
        if (readers.unar)
            least = 0;
    }
    else if (header.level == kLhaLevel2)
    {
        header.size = vyr::LoadLe<std::uint16_t>(fields);
        if (header.size == 0)
            return std::nullopt;
        least = start == 0 ? 0 : kLha2LeastSize;
    }
    else if (header.level == kLhaLevel3 && fields.size() >= kLha3FixedSize &&
             vyr::LoadLe<std::uint16_t>(fields) == kLha3WordSize)
    {
        header.size = vyr::LoadLe<std::uint32_t>(fields, kLha3HeaderSizeField);
        header.firstExtension = vyr::LoadLe<std::uint32_t>(fields, kLha3FirstExtensionSizeField);
        least = readers.unar ? 0 : kLha3FixedSize;
    }
    else
    {
        return std::nullopt;
    }
    return header.size >= least ? std::optional(header) : std::nullopt;
}

/// Whether a header of level 0 or 1 is one that a reader of its method takes. unar and lsar, at the start of a file,
/// take one whatever its checksum, packed size and header size say, of any name (one of level 1 takes its name from a
/// filename extended header, and from a header of an empty name unar reads on by its packed size to the header behind
/// it, wherever that lies): of level 0 where the
/// name and the data's CRC-16 lie in the file, of level 1 where the size of the first extended header, behind the
/// name, its CRC and the system's byte, and the extended headers from it lie whole in the file. The others take one
/// whose checksum holds and whose header holds the name: lhasa (a name that is not empty) and 7z (any name) one of
/// level 0 that holds the data's CRC-16 too and bsdtar (a name that is not empty) one that holds it or ends with the
/// name; one of level 1 that holds the CRC, the system's byte and the first extended header's size behind the name,
/// where its extended headers lie whole in the file and fit in the packed size, which counts them, read by lhasa and
/// bsdtar from the last two bytes that the header's size states and by 7z from behind the name.
vyr::result_t HasLha01Header(const ArchiveProbe& probe, std::uint64_t start, const LhaHeader& header)
{
    const LhaMethodReaders& readers = header.readers;
    const std::uint64_t named = start + kLhaFixedSize + header.nameLength;
    const std::uint64_t behindName = named + kLha1LinkBehindName;
    if (readers.unar)
    {
        if (header.level != kLhaLevel1 && vyr::RangeFits(named, kLha0CrcSize, probe.fileSize))
            return vyr::sOK;
        std::uint64_t extensions = 0;
        const vyr::result_t chained =
            header.level != kLhaLevel1 || !vyr::RangeFits(behindName, kLha1ExtensionLinkSize, probe.fileSize)
                ? vyr::sFalse
                : ReadLha1Extensions(probe, start, behindName, extensions);
        if (chained != vyr::sFalse)
            return chained;
    }
    const bool sevenZip = readers.sevenZipAtStart || readers.sevenZipFurtherIn;
    const bool ofName = header.nameLength != 0 && (readers.lhasa || readers.bsdtar);
    if (!vyr::RangeFits(start, header.size, probe.fileSize) || (!sevenZip && !ofName))
        return vyr::sFalse;
    const vyr::result_t summed =
        HasLhaChecksum(probe, start, static_cast<std::uint8_t>(header.size - kLhaSumFrom), header.checksum);
    if (summed != vyr::sOK)
        return summed;
    const std::uint64_t end = start + header.size;
    if (header.level != kLhaLevel1)
        return Found(end >= named + kLha0CrcSize || (end == named && header.nameLength != 0 && readers.bsdtar));
    if (end < behindName + kLha1ExtensionLinkSize)
        return vyr::sFalse;
    for (const auto& [reads, link] : {std::pair(ofName, end - kLha1ExtensionLinkSize), std::pair(sevenZip, behindName)})
    {
        std::uint64_t extensions = 0;
        const vyr::result_t chained = reads ? ReadLha1Extensions(probe, start, link, extensions) : vyr::sFalse;
        if (vyr::FAILED(chained) || (chained == vyr::sOK && extensions <= header.packedSize))
            return chained;
    }
    return vyr::sFalse;
}

/// lhasa finds an LHA header in the first 64 KiB of any file, 7z with -tlzh one of level 0 to 2 in the first 8 MiB,
/// bsdtar, from a file or a pipe, one in the first 64 KiB of a self-extracting executable, and unar and lsar one at
/// the start of any file; each opens a header only of the methods it knows (ReadersOfMethod), and 7z further in fewer
/// than at the start. Each lists the files of an archive whose data runs past the end of the file, so only the header
/// needs to lie in it. At the start of a file unar and lsar check no checksum, CRC or size. Elsewhere a header of level
/// 0 or 1 needs its checksum and a header that holds its name (HasLha01Header); one of level 2 nothing more than its
/// extended headers whole in the file, as 7z checks no CRC and reads them by their own sizes, wherever the stated size
/// ends; one of level 3 (lhasa, bsdtar) a file's name and its CRC-16 where it carries one. Each is measured so with
/// each reader writing anything: the sizes, name lengths and levels that move the name, the extended headers and the
/// data, at the start of a file and in an executable.
vyr::result_t DetectLha(const ArchiveProbe& probe)
{
    if (probe.position < kLhaMethodField)
        return vyr::sFalse;
    const std::uint64_t start = probe.position - kLhaMethodField;
    if (!vyr::RangeFits(start, kLhaFixedSize, probe.fileSize))
        return vyr::sFalse;
    std::uint8_t front[kLha3FixedSize];
    const vyr::MutableByteRange buffer = vyr::MutableByteRange(front).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(sizeof front, probe.fileSize - start)));
    std::optional<LhaHeader> header;
    const vyr::result_t read = WithBytes(probe, start, buffer, [&header, start, &probe](vyr::ByteRange fields) {
        header = ReadLhaHeader(fields, start, probe.executable);
        return header ? vyr::sOK : vyr::sFalse;
    });
    if (read != vyr::sOK)
        return read;
    if (header->level < kLhaLevel2)
        return HasLha01Header(probe, start, *header);
    if (header->level == kLhaLevel2)
    {
        std::uint64_t extensions = 0;
        return ReadLha1Extensions(probe, start, start + kLha2FirstExtensionSizeField, extensions);
    }
    if (header->readers.unar)
    {
        const vyr::result_t inFile =
            HasLha3ExtensionsInFile(probe, start, start + kLha3FixedSize, header->firstExtension);
        if (inFile != vyr::sFalse)
            return inFile;
    }
    if (!vyr::RangeFits(start, header->size, probe.fileSize))
        return vyr::sFalse;
    return HasLha3Header(probe, start, header->size, header->firstExtension);
}

std::uint64_t AnyLMethodReach(bool /*executable*/)
{
    return kAnyLMethodReach;
}

/// The member whose header starts `start` bytes from a carried header's start, as 7z, lhasa and unar read it: its
/// extended headers by their sizes and its data by the packed size behind them, covered or not (a stored member they
/// copy as it is, and one packed they decode from the covered bytes on into the forger's), so it carries them into the
/// room where its header or its data runs on into it: levels 0 and 1 by the header's size and the packed size (which
/// holds level 1's extended headers), level 2 by the header's size or its chain of extended headers, whichever ends
/// later, level 3 by the size at 24. Each header, and its chain, is read on through the file across the windows that
/// hold it, as far as it lies in covered bytes; a header of level 3 of size 0 and no data ends the walk, as it ends
/// lhasa's and bsdtar's reading, and unar reads it again and again. Only a carried header whose
/// covered fields a reader takes where it lies carries it on (ReadLhaHeader: a method that it opens there and a level
/// that it knows; and the checksum of levels 0 and 1, which all but unar at a file's start check, where the bytes that
/// it sums are covered): a method's first letters alone, which deflated or random bytes hold by chance, with a level
/// and a packed size that run on, in about 1 in 60 images of 8 MiB, lead none of them on. Fields that lie in the room
/// are the forger's.
MemberWalk LhaMember(const CarriedHeader& carried, std::uint64_t start)
{
    const std::uint64_t toRoom = carried.toRoom - start;
    if (start == 0)
    {
        const vyr::ByteRange held = carried.held;
        if (toRoom < kLhaFixedSize || held.size() < kLhaFixedSize)
            return {};
        const std::uint64_t covered = std::min<std::uint64_t>(toRoom, held.size());
        if (covered >= kLha3FixedSize)
        {
            const std::optional<LhaHeader> header =
                ReadLhaHeader(held.first(kLha3FixedSize), carried.position, carried.executable);
            if (!header)
                return {};
            if (header->level < kLhaLevel2 && !header->readers.unar && header->size <= covered &&
                static_cast<std::uint8_t>(std::accumulate(held.begin() + kLhaSumFrom,
                                                          held.begin() + static_cast<std::ptrdiff_t>(header->size),
                                                          0U)) != header->checksum)
                return {};
        }
    }
    // Each field is taken from its read before the next, which may read the file anew.
    const std::optional<vyr::ByteRange> fixed = CoveredAt(carried, start, kLhaFixedSize);
    if (!fixed)
        return {true};
    const std::uint8_t level = (*fixed)[kLhaLevelField];
    const std::uint64_t packed = vyr::LoadLe<std::uint32_t>(*fixed, kLhaPackedSizeField);
    std::uint64_t headerEnd = 0;
    if (level < kLhaLevel2)
        headerEnd = kLhaSumFrom + (*fixed)[0];
    else if (level == kLhaLevel2)
    {
        headerEnd = std::max<std::uint64_t>(vyr::LoadLe<std::uint16_t>(*fixed, 0), kLha2LeastSize);
        // The extended headers, each ending with the size of the next, read on through the file as far as they lie in
        // covered bytes.
        std::uint64_t link = kLha2FirstExtensionSizeField;
        for (;;)
        {
            const std::optional<vyr::ByteRange> size = CoveredAt(carried, start + link, kLha1ExtensionLinkSize);
            if (!size)
                return {true};
            const std::uint64_t next = vyr::LoadLe<std::uint16_t>(*size);
            // Of none (0) or too short to hold its link, the chain ends.
            if (next < kLha1LeastExtension)
                break;
            link += next;
            ++*carried.spent;
        }
        headerEnd = std::max(headerEnd, link + kLha1ExtensionLinkSize);
    }
    else if (level == kLhaLevel3)
    {
        const std::optional<vyr::ByteRange> fields = CoveredAt(carried, start, kLha3FixedSize);
        if (!fields)
            return {start != 0};
        if (vyr::LoadLe<std::uint16_t>(*fields, 0) != kLha3WordSize)
            return {};
        headerEnd = vyr::LoadLe<std::uint32_t>(*fields, kLha3HeaderSizeField);
        // A header of size 0 whose data is empty too: lhasa and bsdtar stop at it, unar reads it again and again and
        // writes nothing more (measured behind a member that LHA's own tool stored).
        if (headerEnd == 0 && packed == 0)
            return {};
    }
    else
        return {};
    if (headerEnd > toRoom || packed > toRoom - headerEnd)
        return {true};
    return {false, start + headerEnd + packed};
}

/// Behind a member that ends `at` bytes from a carried header's start, 7z, lhasa and unar read the next header right
/// there: one of a method "-" and three characters and "-", of a level up to 3 (a header of level 0 or 1 of size 0
/// ends the archive); at other bytes, zeros too, they stop (measured on members behind those that LHA's own tool
/// stores). Its checksum and CRC-16 are not asked for.
MemberWalk NextLhaHeader(const CarriedHeader& carried, std::uint64_t at)
{
    std::array<std::uint8_t, kLhaFixedSize> buffer;
    return NextMemberAt(carried, at, buffer, [](vyr::ByteRange bytes) {
        return bytes[kLhaMethodField] == '-' && bytes[kLhaMethodEndField] == '-' &&
               bytes[kLhaLevelField] <= kLhaLevel3 && (bytes[0] != 0 || bytes[kLhaLevelField] >= kLhaLevel2);
    });
}

/// A header of any level whose fixed part lies whole in covered bytes in front of a room, in the first 8 MiB of any
/// file: its member (LhaMember), and each next one that its readers read right behind one's data (NextLhaHeader).
bool CarryLhaHeader(const CarriedHeader& carried)
{
    return WalkMembers(
        carried, [&carried](std::uint64_t at) { return LhaMember(carried, at); },
        [&carried](std::uint64_t at) { return NextLhaHeader(carried, at); });
}

/// The most extended headers that the search follows behind one header's candidate; a header with more counts unseen,
/// as no archiver writes as many (a name, a folder, times, attributes, a CRC).
constexpr unsigned kLhaMostExtensionsWalked = 64;

/// Where the extended headers whose first size lies at `sizeAt` of `held` end, each of the size that the one in front
/// states, the last with a size of 0 or of fewer bytes than its type and the next one's size (which its readers refuse
/// and read no further than): none where the bytes held do not show it.
std::optional<std::uint64_t> LhaExtensionsEnd(vyr::ByteRange held, std::uint64_t sizeAt, std::size_t linkSize)
{
    for (unsigned walked = 0; walked < kLhaMostExtensionsWalked; ++walked)
    {
        const std::optional<std::uint64_t> size =
            linkSize == kLha1ExtensionLinkSize ? std::optional<std::uint64_t>(HeldField<std::uint16_t>(held, sizeAt))
                                               : std::optional<std::uint64_t>(HeldField<std::uint32_t>(held, sizeAt));
        if (!size)
            return std::nullopt;
        if (*size < 1 + linkSize)
            return sizeAt + linkSize;
        // Each extended header ends with the next one's size.
        sizeAt += *size;
    }
    return std::nullopt;
}

/// How far behind the method's start its readers read the header: levels 0 and 1 by the header's size in front of
/// the method (the name among it), level 2 by its size from the start, level 3 by the size at 24, and levels 1 to 3
/// as far as their extended headers go by their own sizes (lhasa, 7z, bsdtar and unar read each extended header of
/// level 1 and 2 up to 65,535 bytes, level 3's header of 300,000 too, bsdtar and unar at a file's start of 1 MiB); the
/// fixed part at least, as the fields that state a size may lie behind the method.
std::uint64_t LhaHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint8_t> level = HeldField<std::uint8_t>(held, at + kLhaLevelField - kLhaMethodField);
    if (at < kLhaMethodField || !level)
        return kHeaderUnseen;
    const std::size_t start = at - kLhaMethodField;
    std::optional<std::uint64_t> size;
    std::uint64_t least = kLhaFixedSize;
    std::optional<std::uint64_t> extensions = start;
    if (*level < kLhaLevel2)
    {
        size = kLhaSumFrom + held[start];
        if (*level == kLhaLevel1 && *size >= kLha1ExtensionLinkSize)
            extensions = LhaExtensionsEnd(held, start + *size - kLha1ExtensionLinkSize, kLha1ExtensionLinkSize);
    }
    else if (*level == kLhaLevel2)
    {
        size = HeldField<std::uint16_t>(held, start);
        least = kLha2LeastSize;
        extensions = LhaExtensionsEnd(held, start + kLha2FirstExtensionSizeField, kLha1ExtensionLinkSize);
    }
    else
    {
        size = HeldField<std::uint32_t>(held, start + kLha3HeaderSizeField);
        least = kLha3FixedSize;
        extensions = LhaExtensionsEnd(held, start + kLha3FirstExtensionSizeField, kLha3ExtensionLinkSize);
    }
    if (!size || !extensions)
        return kHeaderUnseen;
    return WithinSearch(std::max({*size, least, *extensions - start}) - kLhaMethodField);
}

// The header's size and checksum lie in front of its method.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Lha, kLhaMethodMagic, DetectLha, kLhaMethodField, SevenZipSearchReach, kLongestHeaderBefore,
     kLhaMethodField, 0, CarryLhaHeader, UINT64_MAX, LhaHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::Lha, kLzsMethodMagic, DetectLha, kLhaMethodField, SevenZipSearchReach, kLongestHeaderBefore,
     kLhaMethodField, 0, CarryLhaHeader, UINT64_MAX, LhaHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::Lha, kPmarcMethodMagic, DetectLha, kLhaMethodField, SevenZipSearchReach, kLongestHeaderBefore,
     kLhaMethodField, 0, CarryLhaHeader, UINT64_MAX, LhaHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
    {UncoveredArchive::Lha, kAnyLMethodMagic, DetectLha, kLhaMethodField, AnyLMethodReach, kLongestHeaderBefore,
     kLhaMethodField, 0, CarryLhaHeader, UINT64_MAX, LhaHeaderExtent, kSevenZipSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kLhaKind = {
    "LHA",
    "lhasa, 7z with and without -tlzh, bsdtar from a file and a pipe, unar, lsar",
    "7z's ids further in of levels 0 to 2 whose method starts in the first 8 MiB of any file, lhasa's ids and level 3 "
    "in the "
    "first 64 KiB and 7 bytes, unar's and 7z's other \"-l\" ids at the start of a file; the fixed fields and level "
    "1's extended headers within the file; in covered bytes in front of a room in the first 8 MiB of any file, a "
    "header that a reader takes there as above, where its header or its data, or those of a member whose header its "
    "readers read right behind one's data, run on by their sizes into the room (CarryLhaHeader)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
