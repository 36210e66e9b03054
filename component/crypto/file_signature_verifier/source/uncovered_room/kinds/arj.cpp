// ARJ: a main header whose CRC-32 holds and a file header behind it, as arj, 7z and unar find them in the first 16 MiB.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ARJ (its technical notes): the header's magic and size, the basic header of that size, its CRC-32, then extended
// headers. The first is the archive's main header.
constexpr std::uint8_t kArjMagic[] = {0x60, 0xEA};
constexpr std::size_t kArjSizeField = 2;
constexpr std::size_t kArjBasicHeaderField = 4;
constexpr std::size_t kArjCrcSize = 4;
constexpr std::size_t kArjExtendedSizeField = 2;
/// arj and 7z refuse a larger basic header.
constexpr std::uint16_t kArjLongestHeader = 2600;
/// The fixed fields of a file header's basic header, in front of which 7z reads no name.
constexpr std::uint8_t kArjFileFixedSize = 30;
/// arj searches the first 16 MiB of any file for a main header, passing over those whose CRC does not hold; 7z with
/// -tarj the first 8 MiB.
constexpr std::uint64_t kArjSearchEnd = 0x1000000;

/// The fields of a file header that unar reads in front of its name, whatever the basic header's size says.
constexpr std::uint64_t kUnarFixedRead = 28;
/// unar takes no file header of a smaller basic header.
constexpr std::uint16_t kUnarLeastFileHeader = 32;
/// Behind the comment's NUL unar reads six bytes more from where the comment ends: a CRC-32 and an extended header's
/// size.
constexpr std::uint64_t kUnarReadBehindComment = kArjCrcSize + kArjExtendedSizeField;

/// Where a file header's basic header of `size` bytes starts (`basic`), what `first`, its first byte, says of where its
/// name starts in it, and the main header's basic header in front of it (`mainBasic`, of `mainSize` bytes).
/// Passes over the extended headers at `position`, each a size, then as many bytes and a CRC-32, up to one of size 0,
/// leaving `position` behind them: none where they end within what a check reads, or the verdict where a read fails
/// or they run further (what lies further counts unread, where the file reaches that far).
std::optional<vyr::result_t> PassArjExtendedHeaders(const ArchiveProbe& probe, std::uint64_t& position)
{
    for (;;)
    {
        if (position - probe.position > kCheckReach)
            return Found(position < probe.fileSize);
        std::uint16_t extended = 0;
        const vyr::result_t read =
            MatchRecord<kArjExtendedSizeField>(probe, position, [&extended](vyr::ByteRange field) {
                extended = vyr::LoadLe<std::uint16_t>(field);
                return true;
            });
        if (read != vyr::sOK)
            return read;
        position += kArjExtendedSizeField;
        if (extended == 0)
            return std::nullopt;
        position += std::uint64_t{extended} + kArjCrcSize;
    }
}

struct ArjFileHeader
{
    std::uint64_t mainBasic = 0;
    std::uint16_t mainSize = 0;
    std::uint64_t basic = 0;
    std::uint16_t size = 0;
    std::uint8_t first = 0;
};

/// Whether arj writes a file of the header, as far as the header shows it: where its CRC-32 holds and its name, read
/// where `first` puts it in arj's buffer of headers, has a byte in front of its NUL. Past the basic header the buffer
/// holds what arj read there before: at the start of a file the main header's basic header and zeros behind it, further
/// in what it read of any header in front whose CRC did not hold, so such a name counts there whatever it is. (arj also
/// checks the data's CRC, the method and the flags, and reads the fixed fields that a basic header shorter than them
/// leaves out from that buffer too: a header counts whatever those say.)
vyr::result_t ArjWritesName(const ArchiveProbe& probe, const ArjFileHeader& file, vyr::ByteRange header)
{
    if (file.first < file.size)
        return Found(file.first >= header.size() || header[file.first] != 0);
    if (probe.position != 0)
        return vyr::sOK;
    if (file.first >= file.mainSize)
        return vyr::sFalse;
    return MatchRecord<1>(probe, file.mainBasic + file.first, [](vyr::ByteRange name) { return name[0] != 0; });
}

/// Whether unar writes a file of the header: one of a basic header of 32 bytes or more, whatever its CRC, whose name,
/// read from the file where `first` puts it (in the fixed fields, the CRC-32, the extended headers or the data behind),
/// has a byte in front of its NUL, with the comment's NUL behind it and six bytes more in the file, and its first 28
/// bytes of fixed fields. `header` holds the file's bytes from the basic header on, and `fileGoesOn` says that more
/// lie behind them, unread.
vyr::result_t UnarWritesName(const ArchiveProbe& probe, const ArjFileHeader& file, vyr::ByteRange header,
                             bool fileGoesOn)
{
    if (file.size < kUnarLeastFileHeader || !vyr::RangeFits(file.basic, kUnarFixedRead, probe.fileSize))
        return vyr::sFalse;
    if (file.first >= header.size())
        return Found(fileGoesOn);
    if (header[file.first] == 0)
        return vyr::sFalse;
    const auto* const name = std::find(header.begin() + file.first, header.end(), 0);
    const auto* const comment = name == header.end() ? name : std::find(name + 1, header.end(), 0);
    if (comment == header.end())
        return Found(fileGoesOn);
    const auto read = static_cast<std::uint64_t>(comment - header.begin()) + 1 + kUnarReadBehindComment;
    return Found(vyr::RangeFits(file.basic, read, probe.fileSize));
}

/// Whether 7z writes a file of the header: where its CRC-32 holds, the name starts behind the fixed fields, the name
/// and then the comment each end with a NUL within the basic header (an empty name it writes under the archive's), and
/// the first extended header's size lies in the file.
vyr::result_t SevenZipWritesName(const ArchiveProbe& probe, const ArjFileHeader& file, vyr::ByteRange header)
{
    if (file.first < kArjFileFixedSize || file.first >= file.size ||
        !vyr::RangeFits(file.basic, std::uint64_t{file.size} + kArjCrcSize + kArjExtendedSizeField, probe.fileSize))
        return vyr::sFalse;
    if (file.size > header.size())
        return vyr::sOK;
    const vyr::ByteRange basic = header.first(file.size);
    const auto* const name = std::find(basic.begin() + file.first, basic.end(), 0);
    return Found(name != basic.end() && std::find(name + 1, basic.end(), 0) != basic.end());
}

/// Where a file header's basic header states the member's packed size, which arj passes over to the next header.
constexpr std::uint64_t kArjPackedSizeField = 12;

/// Whether arj, reading on from a file header whose CRC holds and of which no reader writes a file (a name of no byte),
/// comes to another header: it passes over the header's CRC, its extended headers and the packed size the basic header
/// states, and reads the header there, which counts where its magic and a basic header's size that is not 0 (not the
/// archive's end) stand in the file, whatever it names. A basic header shorter than the packed size's field leaves it
/// to arj's buffer of headers: at the start of a file the main header's bytes there and zeros behind them; further in
/// what arj read before is not known, and such a header counts. What lies further than a check reads counts unread.
vyr::result_t ArjReadsOnTo(const ArchiveProbe& probe, const ArjFileHeader& file, vyr::ByteRange header)
{
    constexpr std::uint64_t packedEnd = kArjPackedSizeField + sizeof(std::uint32_t);
    std::uint8_t packedBytes[sizeof(std::uint32_t)] = {};
    if (file.size >= packedEnd && header.size() >= packedEnd)
        std::copy_n(header.begin() + kArjPackedSizeField, sizeof packedBytes, packedBytes);
    else if (file.size >= packedEnd || probe.position != 0)
        return Found(file.basic + file.size < probe.fileSize);
    else
    {
        for (std::uint64_t at = std::max<std::uint64_t>(kArjPackedSizeField, file.size);
             at < std::min<std::uint64_t>(packedEnd, file.mainSize); ++at)
            VYR_PASS_IF_FAILED(MatchRecord<1>(probe, file.mainBasic + at, [&](vyr::ByteRange byte) {
                packedBytes[at - kArjPackedSizeField] = byte[0];
                return true;
            }));
        for (std::uint64_t at = kArjPackedSizeField; at < std::min<std::uint64_t>(packedEnd, file.size); ++at)
            packedBytes[at - kArjPackedSizeField] = header[static_cast<std::size_t>(at)];
    }
    const std::uint64_t packed = vyr::LoadLe<std::uint32_t>(vyr::ByteRange(packedBytes));
    std::uint64_t position = file.basic + file.size + kArjCrcSize;
    if (const std::optional<vyr::result_t> verdict = PassArjExtendedHeaders(probe, position))
        return *verdict;
    position += packed;
    return MatchRecord<kArjBasicHeaderField>(probe, position, [](vyr::ByteRange next) {
        const std::uint16_t size = vyr::LoadLe<std::uint16_t>(next, kArjSizeField);
        return vyr::ByteRange(next).first(sizeof kArjMagic) == vyr::ByteRange(kArjMagic) && size != 0 &&
               size <= kArjLongestHeader;
    });
}

/// Whether a reader writes a file of the file header: arj, unar or 7z (each measured with every size of the basic
/// header up to 72 and every first byte up to 72 and beyond it, the CRC right and wrong, with the name in the fixed
/// fields, the basic header, its CRC, the extended headers and the data behind, and the file cut short behind each).
/// What lies further than a check reads counts unread.
vyr::result_t HasArjFileName(const ArchiveProbe& probe, const ArjFileHeader& file)
{
    const std::uint64_t looked = std::min(probe.fileSize, probe.position + kCheckReach);
    if (file.basic >= looked)
        return Found(file.basic < probe.fileSize);
    std::uint8_t buffer[kCheckReach];
    vyr::ByteRange header;
    VYR_PASS_IF_FAILED(At(probe, file.basic,
                          vyr::MutableByteRange(buffer).first(static_cast<std::size_t>(looked - file.basic)), header));
    const bool fileGoesOn = looked < probe.fileSize;
    bool crcHolds = fileGoesOn;
    if (std::uint64_t{file.size} + kArjCrcSize <= header.size())
        crcHolds = static_cast<std::uint32_t>(libdeflate_crc32(0, header.data(), file.size)) ==
                   vyr::LoadLe<std::uint32_t>(header, file.size);
    if (crcHolds)
    {
        const vyr::result_t byArj = ArjWritesName(probe, file, header);
        if (byArj != vyr::sFalse)
            return byArj;
        const vyr::result_t bySevenZip = SevenZipWritesName(probe, file, header);
        if (bySevenZip != vyr::sFalse)
            return bySevenZip;
    }
    const vyr::result_t byUnar = UnarWritesName(probe, file, header, fileGoesOn);
    if (byUnar != vyr::sFalse || !crcHolds)
        return byUnar;
    return ArjReadsOnTo(probe, file, header);
}

/// The file header behind the main header's extended headers at `position`: each a size, then as many bytes and a
/// CRC-32, up to one of size 0; then a header whose basic header, of a size that arj and 7z read, names a file that a
/// reader writes (HasArjFileName). The main header's basic header of `mainSize` bytes lies at `mainBasic`. A run that
/// leaves what a check reads counts unread.
vyr::result_t HasArjFileHeader(const ArchiveProbe& probe, std::uint64_t mainBasic, std::uint16_t mainSize,
                               std::uint64_t position)
{
    if (const std::optional<vyr::result_t> verdict = PassArjExtendedHeaders(probe, position))
        return *verdict;
    if (position - probe.position > kCheckReach)
        return Found(position < probe.fileSize);
    std::uint16_t size = 0;
    std::uint8_t first = 0;
    const vyr::result_t read = MatchRecord<kArjBasicHeaderField + 1>(probe, position, [&](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kArjSizeField);
        first = header[kArjBasicHeaderField];
        return vyr::ByteRange(header).first(sizeof kArjMagic) == vyr::ByteRange(kArjMagic) && size != 0 &&
               size <= kArjLongestHeader;
    });
    if (read != vyr::sOK)
        return read;
    return HasArjFileName(probe, {.mainBasic = mainBasic,
                                  .mainSize = mainSize,
                                  .basic = position + kArjBasicHeaderField,
                                  .size = size,
                                  .first = first});
}

/// Measured on mutations of every field of the main and file headers, at the start of a part and at odd places of
/// plain files and executables: arj lists an archive from the first main header in the first 16 MiB of any file whose
/// size is within its limit and whose CRC-32 holds, whatever its type (7z with -tarj and unar want the type of a main
/// header as well), and writes the file of a header behind it (HasArjFileHeader).
vyr::result_t DetectArj(const ArchiveProbe& probe)
{
    if (probe.position >= kArjSearchEnd)
        return vyr::sFalse;
    std::uint16_t size = 0;
    const vyr::result_t read = MatchRecord<kArjBasicHeaderField>(probe, probe.position, [&size](vyr::ByteRange header) {
        size = vyr::LoadLe<std::uint16_t>(header, kArjSizeField);
        return size != 0 && size <= kArjLongestHeader;
    });
    if (read != vyr::sOK)
        return read;
    const std::uint64_t basicHeader = probe.position + kArjBasicHeaderField;
    std::uint32_t crc = 0;
    const vyr::result_t stated = MatchRecord<kArjCrcSize>(probe, basicHeader + size, [&crc](vyr::ByteRange field) {
        crc = vyr::LoadLe<std::uint32_t>(field);
        return true;
    });
    if (stated != vyr::sOK)
        return stated;
    const vyr::result_t holds = HasCrc32(probe, probe.position, basicHeader, size, UINT32_MAX, crc);
    if (holds != vyr::sOK)
        return holds;
    return HasArjFileHeader(probe, basicHeader, size, basicHeader + size + kArjCrcSize);
}

/// How a header that the carry walks stands to the covered bytes in front of the room.
enum class ArjCarry : std::uint8_t
{
    /// It lies whole in them, its basic header of `size` bytes at `basic`.
    Covered,
    /// Its reading runs on into the room, where the forger writes the rest.
    IntoRoom,
    /// The readers stop at it: the archive's end, or a size that none reads; or the walk to it spent the checks'
    /// budget.
    Stops,
};

/// The header at `at` of the covered bytes that run up to the room `toRoom` bytes in: its basic header's size and
/// whether it lies whole in them with its CRC-32, checked where `checked` says.
ArjCarry ReadCarriedArjHeader(const CarriedHeader& carried, std::uint64_t at, bool checked, std::uint16_t& size)
{
    const std::optional<vyr::ByteRange> front = CoveredAt(carried, at, kArjBasicHeaderField);
    if (!front)
        return ArjCarry::IntoRoom;
    size = vyr::LoadLe<std::uint16_t>(*front, kArjSizeField);
    if (front->first(sizeof kArjMagic) != vyr::ByteRange(kArjMagic) || size == 0 || size > kArjLongestHeader)
        return ArjCarry::Stops;
    const std::uint64_t whole = kArjBasicHeaderField + size + kArjCrcSize;
    if (at + whole > carried.toRoom)
        return ArjCarry::IntoRoom;
    if (checked)
    {
        const std::optional<vyr::ByteRange> header = CoveredAt(carried, at, whole);
        if (!header)
            return ArjCarry::IntoRoom;
        if (carried.spent)
            *carried.spent += size;
        if (static_cast<std::uint32_t>(libdeflate_crc32(0, header->data() + kArjBasicHeaderField, size)) !=
            vyr::LoadLe<std::uint32_t>(*header, kArjBasicHeaderField + size))
            return ArjCarry::Stops;
    }
    return ArjCarry::Covered;
}

/// Passes over the extended headers at `at` in the covered bytes, leaving `at` behind them (Covered); IntoRoom where
/// they run on into the room, Stops where the checks' budget runs out. Each size read costs its bytes, so that a run of
/// the smallest headers, walked from many main headers, runs the budget out as any walk over the same bytes does.
ArjCarry PassCarriedArjExtendedHeaders(const CarriedHeader& carried, std::uint64_t& at)
{
    for (;;)
    {
        const std::optional<vyr::ByteRange> field = CoveredAt(carried, at, kArjExtendedSizeField);
        if (!field)
            return ArjCarry::IntoRoom;
        if (!Spend(carried, kArjExtendedSizeField))
            return ArjCarry::Stops;
        const std::uint16_t extended = vyr::LoadLe<std::uint16_t>(*field);
        at += kArjExtendedSizeField;
        if (extended == 0)
            return ArjCarry::Covered;
        at += std::uint64_t{extended} + kArjCrcSize;
    }
}

/// Where the member's data of a file header whose basic header of `size` bytes starts at `basic` ends, from behind its
/// extended headers at `at`: none where those run on into the room, or where the checks' budget runs out (`spent`). A
/// basic header too short to state the packed size leaves it to arj's buffer of headers, and its data counts as running
/// on.
std::optional<std::uint64_t> CarriedArjDataEnd(const CarriedHeader& carried, std::uint64_t basic, std::uint16_t size,
                                               std::uint64_t at, bool& spent)
{
    const ArjCarry extended = PassCarriedArjExtendedHeaders(carried, at);
    spent = extended == ArjCarry::Stops;
    if (extended != ArjCarry::Covered)
        return std::nullopt;
    if (size < kArjPackedSizeField + sizeof(std::uint32_t))
        return UINT64_MAX;
    const std::optional<vyr::ByteRange> packed = CoveredAt(carried, basic + kArjPackedSizeField, sizeof(std::uint32_t));
    if (!packed)
        return std::nullopt;
    return at + vyr::LoadLe<std::uint32_t>(*packed);
}

/// A header whose CRC-32 holds that lies whole in covered bytes in front of a room, in the first 16 MiB of any file:
/// arj, 7z and unar read it as the main header, pass over its extended headers, and then read each file
/// header in turn, its extended headers and its member's data by the packed size, a stored member's copied as it is,
/// up to the archive's end; unar whatever a file header's CRC says. The header carries them into the room where any of
/// that runs on into it: the forger writes a file header there, or the rest of a member's data. A file header that the
/// pass hands to the carry it reads as arj does where no main header stands in front, as the main header. Measured
/// with arj, 7z (told no type and -tarj) and unar on archives that arj made of stored members 0 to 70,000 bytes in
/// front of the room, with each CRC-32 right and wrong.
bool CarryArjHeader(const CarriedHeader& carried)
{
    std::uint16_t size = 0;
    if (ReadCarriedArjHeader(carried, 0, true, size) != ArjCarry::Covered)
        return false;
    std::uint64_t at = kArjBasicHeaderField + size + kArjCrcSize;
    const ArjCarry extended = PassCarriedArjExtendedHeaders(carried, at);
    if (extended != ArjCarry::Covered)
        return extended == ArjCarry::IntoRoom;
    for (;;)
    {
        // Each file header's front costs its bytes, as its extended headers' sizes do.
        switch (ReadCarriedArjHeader(carried, at, false, size))
        {
        case ArjCarry::IntoRoom:
            return true;
        case ArjCarry::Stops:
            return false;
        case ArjCarry::Covered:
            break;
        }
        if (!Spend(carried, kArjBasicHeaderField))
            return false;
        const std::uint64_t basic = at + kArjBasicHeaderField;
        bool spent = false;
        const auto end = CarriedArjDataEnd(carried, basic, size, basic + size + kArjCrcSize, spent);
        if (spent)
            return false;
        if (!end || *end > carried.toRoom)
            return true;
        at = *end;
    }
}

/// The most extended headers behind the main header that the search follows for a candidate; a header with more counts
/// unseen, as arj writes none.
constexpr unsigned kArjMostExtensionsWalked = 64;

/// Readers read the main header and the first file header, each its magic, its size, the basic header of that size
/// (up to 2,600 bytes, its name and comment among it, as arj, 7z and unar read it) and its CRC-32, and between them the
/// main header's extended headers by their sizes (arj and 7z pass over them, of up to 65,535 bytes each), before they
/// list a member.
std::uint64_t ArjHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    std::uint64_t end = 0;
    for (const bool main : {true, false})
    {
        const std::optional<std::uint16_t> size = HeldField<std::uint16_t>(held, at + end + kArjSizeField);
        if (!size)
            return kHeaderUnseen;
        // Readers read no further than a size of 0, the archive's end, or one larger than they take.
        if (*size == 0 || *size > kArjLongestHeader)
            return end + kArjBasicHeaderField;
        end += kArjBasicHeaderField + *size + kArjCrcSize;
        for (unsigned walked = 0; main; ++walked)
        {
            const std::optional<std::uint16_t> extended = HeldField<std::uint16_t>(held, at + end);
            if (!extended || walked == kArjMostExtensionsWalked || end >= kHeaderUnseen)
                return kHeaderUnseen;
            end += kArjExtendedSizeField;
            if (*extended == 0)
                break;
            end += std::uint64_t{*extended} + kArjCrcSize;
        }
        if (end >= kHeaderUnseen)
            return kHeaderUnseen;
    }
    return end;
}

constexpr SignedArchiveDetector kDetectors[] = {
    // A JAR's end record ends with the comment's length, which the forger writes: a main header's magic may stand
    // there, its rest in the comment.
    {UncoveredArchive::Arj, kArjMagic, DetectArj, 0, nullptr, kLongestHeaderBefore, 0, 0, CarryArjHeader, UINT64_MAX,
     ArjHeaderExtent, kArjSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kArjKind = {
    "ARJ",
    "arj, 7z -tarj, unar",
    "starting in the first 16 MiB of any file; the main header, its CRC and a file header's front within the file; in "
    "covered bytes in front of a room in the first 16 MiB of any file (arj; 7z in the first 8 MiB), a header whose "
    "CRC holds where its extended headers, the file headers behind it or their data by their packed sizes run on into "
    "the room (CarryArjHeader)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
