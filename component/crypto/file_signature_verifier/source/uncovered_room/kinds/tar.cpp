#include "uncovered_room/kinds/tar.h"

#include "uncovered_room/kinds/cpio.h"
#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/kinds/tar_header.h"
#include "uncovered_room/probe_reading.h"
#include "uncovered_room/room_windows.h"

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// The most blocks of data that the check of what follows a member that writes nothing reads, and the most such
/// members of a window whose followers it reads.
constexpr std::uint64_t kTarDataBlocksLooked = 64;
constexpr std::size_t kTarReadOnsFollowed = 64;
/// The types of member: files (the old form's NUL too), symbolic links, folders (GNU's dump folder too), and the
/// headers that say something of the member behind them, a long name or link (GNU's) and extended headers (POSIX's).
constexpr std::uint8_t kTarFileType = '0';
constexpr std::uint8_t kTarOldFileType = 0;
constexpr std::uint8_t kTarSymbolicLinkType = '2';
constexpr std::uint8_t kTarFolderType = '5';
constexpr std::uint8_t kTarDumpFolderType = 'D';
constexpr std::uint8_t kTarLongNameType = 'L';
constexpr std::uint8_t kTarLongLinkType = 'K';
constexpr std::uint8_t kTarExtendedType = 'x';
constexpr std::uint8_t kTarGlobalExtendedType = 'g';

/// Whether a header says something of the member behind it alone.
constexpr bool TarHeadsMember(std::uint8_t type) noexcept
{
    return type == kTarLongNameType || type == kTarLongLinkType || type == kTarExtendedType ||
           type == kTarGlobalExtendedType;
}

/// Who reads a header: 7z alone, which finds it by its magic, or every reader of tar, at the start of a file.
enum class TarReaders : std::uint8_t
{
    SevenZip,
    Every,
};

/// Whether a header's path, its prefix (behind the POSIX magic) and its name joined by a slash, each up to its first
/// NUL, is made of parts that are empty or "." (`dotDot`: or ".."), and, with `slashLast`, ends with a slash.
bool TarPathOfDots(vyr::ByteRange header, bool dotDot, bool slashLast)
{
    const auto text = [&header](std::size_t at, std::size_t size) {
        const vyr::ByteRange field = header.subspan(at, size);
        return field.first(static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin()));
    };
    const vyr::ByteRange prefix = text(kTarPrefixField, kTarPrefixSize);
    const vyr::ByteRange name = text(0, kTarNameSize);
    std::size_t dots = 0;
    const auto ofDots = [&dots, dotDot](vyr::ByteRange piece) {
        return std::all_of(piece.begin(), piece.end(), [&dots, dotDot](std::uint8_t byte) {
            dots = byte == '/' ? 0 : dots + 1;
            return byte == '/' || (byte == '.' && dots <= (dotDot ? 2U : 1U));
        });
    };
    if (!ofDots(prefix))
        return false;
    // The slash that joins the prefix to the name ends a part.
    dots = 0;
    if (!ofDots(name))
        return false;
    const bool slashEnds = name.empty() ? !prefix.empty() : name.back() == '/';
    return !slashLast || slashEnds;
}

/// Whether readers write nothing of a header's own member, as measured on GNU tar, Python's tarfile, bsdtar (from a
/// file and a pipe), 7z (plain and -ttar), unar and GNU cpio, on each type under names and prefixes of dots and
/// slashes: a long name's, a long link's or an extended header ('L', 'K', 'x', 'g'), which 7z writes nothing of under
/// any name; a folder ('5', and GNU's 'D') of a path of dots and slashes alone; a file or a symbolic link ('0', NUL,
/// '2') of such a path that ends with a slash, which they take for a folder. Every reader but unar writes nothing of a
/// ".." part either, and GNU cpio writes a long name's or an extended header of another name as a file. A header with
/// a link's name, or a prefix behind another magic than POSIX's, is not known to write nothing.
bool TarMemberWritesNothing(vyr::ByteRange header, TarReaders readers)
{
    const bool prefixed = header[kTarPrefixField] != 0;
    if (header[kTarLinkNameField] != 0 || (prefixed && !std::equal(std::begin(kTarPosixMagic), std::end(kTarPosixMagic),
                                                                   header.begin() + kTarMagicField)))
        return false;
    const bool dotDot = readers == TarReaders::SevenZip;
    const std::uint8_t type = header[kTarTypeField];
    if (TarHeadsMember(type))
        return readers == TarReaders::SevenZip || TarPathOfDots(header, false, false);
    if (type == kTarFolderType || type == kTarDumpFolderType)
        return TarPathOfDots(header, dotDot, false);
    if (type == kTarFileType || type == kTarOldFileType || type == kTarSymbolicLinkType)
        return TarPathOfDots(header, dotDot, true);
    return false;
}

/// A size field of octal digits from its first byte, ended by a NUL, a space or the field's end, which every reader
/// reads alike; none for any other.
std::optional<std::uint64_t> ReadPlainTarSize(vyr::ByteRange header)
{
    const vyr::ByteRange field = header.subspan(kTarSizeField, kTarSizeWidth);
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; digits < field.size() && field[digits] >= '0' && field[digits] <= '7'; ++digits)
        value = (value << kOctalBits) | (field[digits] - '0');
    if (digits == 0 || (digits < field.size() && field[digits] != 0 && field[digits] != ' '))
        return std::nullopt;
    return value;
}

/// Whether a block reads as a tar header to one of `readers`: its checksum holds as 7z reads it, or as any reader of a
/// file's start does; as Python's tarfile reads it only with `python`, as tarfile stops at a member that it cannot
/// write and reads on only behind a long name's or an extended header.
bool ReadsAsTarHeader(vyr::ByteRange block, TarReaders readers, bool python)
{
    unsigned sum = 0;
    unsigned high = 0;
    SumBytes(block.begin(), block.end(), sum, high);
    const vyr::ByteRange field = block.subspan(kTarChecksumField, kTarChecksumSize);
    if (readers == TarReaders::SevenZip)
    {
        const std::optional<unsigned> checksum = ReadTarChecksum(field);
        return checksum && HoldsTarChecksum(block, *checksum, sum, high);
    }
    TarChecksums checksums = ReadTarChecksumsAtStart(field);
    constexpr std::size_t kPythonReading = 2;
    if (!python)
        checksums[kPythonReading].reset();
    return std::any_of(checksums.begin(), checksums.end(), [&](const std::optional<std::int64_t>& checksum) {
        return checksum && HoldsTarChecksum(block, *checksum, sum, high);
    });
}

/// Whether readers write something from the header at `at`, `header`, of a member that they write nothing of
/// (TarMemberWritesNothing): each reads on behind it, the next header right behind it (7z behind a folder, whatever
/// its size, and behind its data else) or behind its data, and GNU tar and bsdtar pass over blocks that are not
/// headers up to one that is. A
/// block of zeros there, or the file's end, ends the archive for each; GNU cpio, which passes over them, comes to what
/// lies behind at any byte, which its own search finds. 7z stops at a block that is not a header and, where it took no
/// member, looks on for a header by its magic, which the search finds too. So the header counts where a block that
/// reads as a header to one of `readers` lies behind it or behind its data, and, for every reader, where a block of its
/// data does, or where GNU tar and bsdtar, passing over other blocks behind it, come to a header before zeros or the
/// file's end (or further than the check follows them); a size that readers may read apart counts too.
vyr::result_t TarReadOnWrites(IStreamReader& file, std::uint64_t fileSize, std::uint64_t at, vyr::ByteRange header,
                              TarReaders readers, bool& writes)
{
    writes = true;
    const std::optional<std::uint64_t> size = ReadPlainTarSize(header);
    if (!size || *size > fileSize)
        return vyr::sOK;
    const std::uint64_t data = at + kTarHeaderSize;
    const std::uint64_t blocks = (*size + kTarHeaderSize - 1) / kTarHeaderSize;
    const std::uint64_t next = data + blocks * kTarHeaderSize;
    if (next > fileSize || (readers == TarReaders::Every && blocks > kTarDataBlocksLooked))
        return vyr::sOK;
    const bool python = TarHeadsMember(header[kTarTypeField]);
    std::uint8_t buffer[kTarHeaderSize];
    const auto readsAsHeader = [&](std::uint64_t place, bool& reads) -> vyr::result_t {
        reads = false;
        if (!vyr::RangeFits(place, kTarHeaderSize, fileSize))
            return vyr::sOK;
        VYR_PASS_IF_FAILED(ReadExact(file, place, buffer));
        reads = ReadsAsTarHeader(buffer, readers, python);
        return vyr::sOK;
    };
    bool found = false;
    if (readers == TarReaders::SevenZip)
    {
        const std::uint8_t type = header[kTarTypeField];
        VYR_PASS_IF_FAILED(readsAsHeader(type == kTarFolderType || type == kTarDumpFolderType ? data : next, found));
        writes = found;
        return vyr::sOK;
    }
    // The blocks of the data, which a reader that does not pass over them reads as headers, and the one behind.
    for (std::uint64_t place = data; place <= next && !found; place += kTarHeaderSize)
        VYR_PASS_IF_FAILED(readsAsHeader(place, found));
    if (found)
        return vyr::sOK;
    // GNU tar and bsdtar pass over blocks that are not headers, up to a header, a block of zeros or the file's end.
    for (std::uint64_t place = next, walked = 0;; place += kTarHeaderSize, ++walked)
    {
        if (place == fileSize)
        {
            writes = false;
            return vyr::sOK;
        }
        if (!vyr::RangeFits(place, kTarHeaderSize, fileSize) || walked == kTarDataBlocksLooked)
            return vyr::sOK;
        VYR_PASS_IF_FAILED(ReadExact(file, place, buffer));
        if (std::all_of(std::begin(buffer), std::end(buffer), [](std::uint8_t byte) { return byte == 0; }))
        {
            writes = false;
            return vyr::sOK;
        }
        if (walked != 0 && ReadsAsTarHeader(buffer, TarReaders::Every, false))
            return vyr::sOK;
    }
}

} // namespace

/// bsdtar, from a file or a pipe, 7z, GNU tar, Python's tarfile and unar take a tar header at the start of a file
/// whatever its magic, each with its own reading of the checksum field (ReadTarChecksumsAtStart), and bsdtar and 7z
/// prefer it to a zip whose local header the header's name field holds. Whatever its other fields hold (numbers that
/// are not octal, base 256, any type, link, owner, device or prefix, no blocks of zeros behind it, its data cut short),
/// one of them writes something of it, but of a member that none writes anything of (TarMemberWritesNothing), behind
/// which they read on: such a header counts where what follows it may be a header (TarReadOnWrites).
vyr::result_t HasTarHeaderAtStart(IStreamReader& file, std::uint64_t fileSize)
{
    std::uint8_t header[kTarHeaderSize];
    if (fileSize < kTarHeaderSize)
        return vyr::sFalse;
    VYR_PASS_IF_FAILED(ReadExact(file, 0, header));
    unsigned sum = 0;
    unsigned high = 0;
    SumBytes(std::begin(header), std::end(header), sum, high);
    const TarChecksums checksums =
        ReadTarChecksumsAtStart(vyr::ByteRange(header).subspan(kTarChecksumField, kTarChecksumSize));
    if (std::none_of(checksums.begin(), checksums.end(), [&](const std::optional<std::int64_t>& checksum) {
            return checksum && HoldsTarChecksum(header, *checksum, sum, high);
        }))
        return vyr::sFalse;
    if (!TarMemberWritesNothing(header, TarReaders::Every))
        return vyr::sOK;
    bool writes = true;
    VYR_PASS_IF_FAILED(TarReadOnWrites(file, fileSize, 0, header, TarReaders::Every, writes));
    return Found(writes);
}

namespace {

/// How 7z reads a number field of a header that it finds by its magic: whether it wants a digit, and which base-256
/// forms it takes.
struct SevenZipTarNumber
{
    enum class Digits : std::uint8_t
    {
        Optional,
        /// None are needed where spaces fill the field to its end.
        UnlessSpacesEnd,
        Required,
    };
    std::size_t offset;
    std::size_t size;
    Digits digits;
    bool positive256;
    /// A value in base 256, positive or negative, that fits in 64 bits with its sign.
    bool signed256;
};

/// Measured on 7z, plain and with -ttar, on headers without a name (which GNU cpio does not take) with each number
/// field in each form: a field that starts with a NUL is empty in each; the owner's and the group's ids are not read.
constexpr SevenZipTarNumber kSevenZipTarNumbers[] = {
    {100, 8, SevenZipTarNumber::Digits::Optional, false, false},        // mode
    {124, 12, SevenZipTarNumber::Digits::Optional, true, false},        // size
    {136, 12, SevenZipTarNumber::Digits::UnlessSpacesEnd, false, true}, // modification time
    {329, 8, SevenZipTarNumber::Digits::Required, false, false},        // device numbers
    {337, 8, SevenZipTarNumber::Digits::Required, false, false},
};

/// Whether the bytes of a base-256 field behind its first, read with its sign, fit in a signed 64-bit value: those in
/// front of the last eight repeat the sign, and so does the top bit of those eight.
bool FitsSigned64(vyr::ByteRange field)
{
    constexpr std::size_t kValueBytes = sizeof(std::int64_t);
    constexpr std::uint8_t kTopBit = 0x80;
    const std::uint8_t sign = field[0] == kTarBase256Negative ? UINT8_MAX : 0;
    const vyr::ByteRange front = field.subspan(1, field.size() - 1 - kValueBytes);
    return std::all_of(front.begin(), front.end(), [sign](std::uint8_t byte) { return byte == sign; }) &&
           (field[field.size() - kValueBytes] & kTopBit) == (sign & kTopBit);
}

/// Whether 7z reads a number field as `form` says: empty where it starts with a NUL, else base 256 where the form takes
/// it, else spaces, then octal digits, ended by the field's end, a space or a NUL, whatever lies behind it. A size of
/// base 256 counts whatever its value, though 7z refuses one that runs far past the file.
bool SevenZipReadsTarNumber(vyr::ByteRange field, const SevenZipTarNumber& form)
{
    if (field[0] == 0)
        return true;
    if (field[0] == kTarBase256Positive && form.positive256)
        return true;
    if ((field[0] == kTarBase256Positive || field[0] == kTarBase256Negative) && form.signed256)
        return FitsSigned64(field);
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    if (digit == field.end())
        return form.digits != SevenZipTarNumber::Digits::Required;
    const auto* const digits = digit;
    digit = std::find_if(digit, field.end(), [](std::uint8_t byte) { return byte < '0' || byte > '7'; });
    if (digit == digits && form.digits != SevenZipTarNumber::Digits::Optional)
        return false;
    return digit == field.end() || *digit == ' ' || *digit == 0;
}

bool SevenZipReadsTarNumbers(vyr::ByteRange header)
{
    return std::all_of(std::begin(kSevenZipTarNumbers), std::end(kSevenZipTarNumbers),
                       [header](const SevenZipTarNumber& form) {
                           return SevenZipReadsTarNumber(header.subspan(form.offset, form.size), form);
                       });
}

/// A tar header that lies whole in covered bytes in front of a room of a file that 7z does not recognise, which 7z
/// takes by its "ustar" (its checksum holds, its numbers read as 7z reads them): 7z, and GNU cpio reading the part from
/// its start, write the member's data by its size, covered or not, so the header carries them into the room where the
/// data runs on into it. A size of base 256 counts as reaching anywhere. The header behind data that ends in covered
/// bytes the pass takes as a header of its own, and the search by checksum one that runs into the room.
bool CarryTarHeader(const CarriedHeader& carried)
{
    if (carried.toRoom < kTarHeaderSize || carried.held.size() < kTarHeaderSize)
        return false;
    const vyr::ByteRange header = carried.held.first(kTarHeaderSize);
    const std::optional<unsigned> checksum = ReadTarHeaderChecksum(header);
    if (!checksum)
        return false;
    unsigned sum = 0;
    unsigned high = 0;
    SumBytes(header.begin(), header.end(), sum, high);
    if (!HoldsTarChecksum(header, *checksum, sum, high) || !SevenZipReadsTarNumbers(header))
        return false;
    const vyr::ByteRange field = header.subspan(kTarSizeField, kTarSizeWidth);
    if (field[0] == kTarBase256Positive || field[0] == kTarBase256Negative)
        return true;
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    std::uint64_t size = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        size = (size << kOctalBits) | static_cast<std::uint64_t>(*digit - '0');
    return size > carried.toRoom - kTarHeaderSize;
}

/// The detector that hands covered headers to the carry; the tar pass (FindTarMagicHeader and the others) finds those
/// of the room, so the search by signature, which skips a kind of its own pass, never calls it.
vyr::result_t DetectNoTarBySignature(const ArchiveProbe& /*probe*/)
{
    return vyr::sFalse;
}

// The carry counts only in a file that 7z does not recognise: in any other, GNU cpio's reading from its start is
// followed header by header (CpioStream::FindWrittenFromRoom), and the carry would take a folder's or a FIFO's data,
// which GNU cpio does not write there.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Tar, kTarMagic, DetectNoTarBySignature, kTarMagicField, nullptr, 0, 0, 0, CarryTarHeader,
     UINT64_MAX, nullptr, kSevenZipSearchEnd, StreamSpan{}, true},
};

} // namespace

constinit const ArchiveKind kTarKind = {
    "tar",
    "bsdtar from a file and from a pipe, 7z -ttar and plain 7z, GNU tar, Python's tarfile, unar; GNU cpio -id from its "
    "standard input",
    "at the start of any file whatever its magic; around \"ustar\" starting at most 8 MiB in; at any byte for GNU "
    "cpio, where the first header it meets in the file is a tar header and it writes the member; at every 512th byte "
    "for GNU tar, where no block of zeros lies in front of it; with any of its "
    "bytes in the room (so starting up to 511 bytes in front of it), whole in the file, over covered bytes in front of "
    "the room and behind it; in covered bytes in front of a room in the first 8 MiB of a file that 7z does not "
    "recognise, around \"ustar\", "
    "where its member's data by its size runs on into the room (CarryTarHeader); of any magic, in a file that 7z does "
    "not recognise however far in, where GNU cpio reading it from its start comes to it last in front of the room and "
    "writes its member's data on into the room (CpioStream::ReadsTarDataInto); in a file that 7z recognises, of the "
    "first archive that 7z -ttar opens in the first 8 MiB, where 7z writes a member's name or data from the room "
    "(FindSevenZipTarWrittenFromRoom)",
    KindScope::OwnPass,
    kDetectors,
};

/// 7z with -ttar, and plain 7z in a file that it does not recognise, search a file for "ustar" as far as they search
/// for any signature (kSevenZipSearchEnd) and take the header around it whose checksum holds and whose numbers it
/// reads (SevenZipReadsTarNumbers), at any offset, with no alignment, whatever its other fields hold; behind a header
/// that it refuses it looks on for the next "ustar". Of a member that it writes nothing of (TarMemberWritesNothing) it
/// reads on to the header behind, so such a header counts where a block that 7z reads as a header follows it or its
/// data (TarReadOnWrites); a sparse file without a name and a hard link, which it writes nothing of either, count
/// whatever follows them.
vyr::result_t FindTarMagicHeader(const RoomWindow& window, IStreamReader& file, std::uint64_t fileSize,
                                 std::optional<std::uint64_t>& found)
{
    found.reset();
    // Its header may start up to kTarReachBefore in front of the positions, so the magic up to as far in front of them
    // as it lies in the header less that; a "ustar" in front of the file's 257th byte would put its header in front of
    // the file.
    constexpr std::size_t kMagicReachBefore = kTarReachBefore - kTarMagicField;
    const std::uint64_t from = std::max<std::uint64_t>(
        window.positions.begin - std::min<std::uint64_t>(window.positions.begin, kMagicReachBefore), kTarMagicField);
    if (from >= window.positions.end)
        return vyr::sOK;
    const vyr::ByteRange bytes = window.bytes;
    const std::uint64_t magicEnd = std::min<std::uint64_t>(window.positions.end, kSevenZipSearchEnd);
    if (from >= magicEnd)
        return vyr::sOK;
    const auto searchEnd = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size(), magicEnd - window.offset + sizeof kTarMagic - 1));
    RunningByteSum sums(bytes);
    std::size_t followed = 0;
    for (const std::uint8_t* hit = bytes.begin() + (from - window.offset);; ++hit)
    {
        hit = FindMagic(hit, bytes.begin() + searchEnd, kTarMagic);
        const auto magic = static_cast<std::size_t>(hit - bytes.begin());
        const std::size_t header = magic - kTarMagicField;
        if (magic == searchEnd || header + kTarHeaderSize > bytes.size())
            return vyr::sOK;
        // The field first: most candidates end there, and those that do not are summed in passing.
        const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
        const std::optional<unsigned> checksum = ReadTarHeaderChecksum(candidate);
        if (!checksum)
            continue;
        sums.MoveTo(header, kTarHeaderSize);
        if (!HoldsTarChecksum(candidate, *checksum, sums.Sum(), sums.High()) || !SevenZipReadsTarNumbers(candidate))
            continue;
        bool writes = true;
        // Each costs reads of the file: a window's first ones are followed, and any further one counts, as no honest
        // room holds so many.
        if (TarMemberWritesNothing(candidate, TarReaders::SevenZip) && followed++ < kTarReadOnsFollowed)
            VYR_PASS_IF_FAILED(
                TarReadOnWrites(file, fileSize, window.offset + header, candidate, TarReaders::SevenZip, writes));
        if (writes)
        {
            found = window.offset + header;
            return vyr::sOK;
        }
    }
}

namespace {

/// The types of member of which 7z -ttar writes no data: hard and symbolic links, folders (GNU's dump folder too),
/// GNU's sparse files, whose data it reads by their maps, and the headers that say something of the member behind them.
/// Measured on each type, with a size and data, 7z writes the data of every other, FIFOs, devices and letters that it
/// does not know among them.
bool SevenZipWritesTarData(std::uint8_t type) noexcept
{
    constexpr std::uint8_t kHardLinkType = '1';
    constexpr std::uint8_t kSparseType = 'S';
    return type != kHardLinkType && type != kTarSymbolicLinkType && type != kTarFolderType &&
           type != kTarDumpFolderType && type != kSparseType && !TarHeadsMember(type);
}

/// Whether 7z reads the next header right behind a member's header, whatever its size says: a hard link's and a
/// folder's (not GNU's dump folder, behind whose data it reads on).
bool SevenZipSkipsTarData(std::uint8_t type) noexcept
{
    constexpr std::uint8_t kHardLinkType = '1';
    return type == kHardLinkType || type == kTarFolderType;
}

/// A member's size as 7z reads it, where SevenZipReadsTarNumbers takes the field: empty from a NUL, in base 256, or
/// octal digits behind spaces; none where it does not fit in 64 bits.
std::optional<std::uint64_t> SevenZipTarSize(vyr::ByteRange header) noexcept
{
    const vyr::ByteRange field = header.subspan(kTarSizeField, kTarSizeWidth);
    std::uint64_t value = 0;
    if (field[0] == kTarBase256Positive)
    {
        constexpr unsigned kByteBits = 8;
        for (const std::uint8_t byte : field.subspan(1))
        {
            if (value >> (64 - kByteBits) != 0)
                return std::nullopt;
            value = (value << kByteBits) | byte;
        }
        return value;
    }
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | static_cast<std::uint64_t>(*digit - '0');
    return value;
}

/// Whether 7z takes a block as a header: its checksum holds as 7z reads it and so do its numbers.
bool SevenZipTakesTarHeader(vyr::ByteRange block) noexcept
{
    const std::optional<unsigned> checksum = ReadTarHeaderChecksum(block);
    if (!checksum)
        return false;
    unsigned sum = 0;
    unsigned high = 0;
    SumBytes(block.begin(), block.end(), sum, high);
    return HoldsTarChecksum(block, *checksum, sum, high) && SevenZipReadsTarNumbers(block);
}

/// The first header of the archive that 7z -ttar opens in a file: the file's first block where 7z takes it whatever its
/// magic, else the first header around a "ustar" of the covered bytes of its search that it takes. One that opens in
/// the room in front of it the search of the room judges.
vyr::result_t FindSevenZipTarArchive(IStreamReader& file, std::uint64_t fileSize, const vyr::vector_t<StreamSpan>& room,
                                     std::optional<std::uint64_t>& first)
{
    first.reset();
    if (fileSize < kTarHeaderSize)
        return vyr::sOK;
    std::uint8_t block[kTarHeaderSize];
    VYR_PASS_IF_FAILED(ReadExact(file, 0, block));
    if (SevenZipTakesTarHeader(block))
    {
        first = 0;
        return vyr::sOK;
    }
    // Where a header lies whole in covered bytes, from its "ustar" on: one that reaches into the room the search of
    // the room judges. A "ustar" in front of the file's 257th byte would put its header in front of the file.
    vyr::vector_t<StreamSpan> magics;
    for (const StreamSpan& span : CoveredSpans(room, std::min(fileSize, kSevenZipSearchEnd + kTarMagicField)))
    {
        const StreamSpan magic = {
            span.begin + kTarMagicField,
            std::min(span.end - std::min(span.end, kTarHeaderSize - kTarMagicField - 1), kSevenZipSearchEnd)};
        if (span.end - span.begin >= kTarHeaderSize && magic.begin < magic.end)
            magics.push_back(magic);
    }
    // The covered bytes alone are read, a header around a "ustar" among them as it is found.
    const vyr::result_t searched = ForEachRoomWindow(
        file, fileSize, magics, 0, sizeof kTarMagic - 1, [&](const RoomWindow& window) -> vyr::result_t {
            const vyr::ByteRange bytes = window.bytes;
            const std::uint8_t* const end =
                bytes.begin() +
                std::min<std::uint64_t>(bytes.size(), window.positions.end - window.offset + sizeof kTarMagic - 1);
            for (const std::uint8_t* hit = bytes.begin() + (window.positions.begin - window.offset);; ++hit)
            {
                hit = FindMagic(hit, end, kTarMagic);
                const std::uint64_t header =
                    window.offset + static_cast<std::uint64_t>(hit - bytes.begin()) - kTarMagicField;
                if (hit == end || !vyr::RangeFits(header, kTarHeaderSize, fileSize))
                    return vyr::sOK;
                VYR_PASS_IF_FAILED(ReadExact(file, header, block));
                if (SevenZipTakesTarHeader(block))
                {
                    first = header;
                    return vyr::sFalse;
                }
            }
        });
    return searched == vyr::sFalse ? vyr::sOK : searched;
}

} // namespace

vyr::result_t FindSevenZipTarWrittenFromRoom(IStreamReader& file, std::uint64_t fileSize,
                                             const vyr::vector_t<StreamSpan>& room, std::optional<std::uint64_t>& found)
{
    found.reset();
    std::optional<std::uint64_t> first;
    if (room.empty())
        return vyr::sOK;
    VYR_PASS_IF_FAILED(FindSevenZipTarArchive(file, fileSize, room, first));
    // A long name or an extended header that holds a byte of the room names, or sizes, the member behind it.
    bool namedFromRoom = false;
    std::uint8_t block[kTarHeaderSize];
    for (std::uint64_t at = first.value_or(fileSize); vyr::RangeFits(at, kTarHeaderSize, fileSize);)
    {
        VYR_PASS_IF_FAILED(ReadExact(file, at, block));
        // A block of zeros ends the archive, and so does one that 7z does not take.
        const std::optional<std::uint64_t> size = SevenZipTarSize(block);
        if (!SevenZipTakesTarHeader(block) || !size)
            return vyr::sOK;
        const std::uint8_t type = block[kTarTypeField];
        const std::uint64_t data = at + kTarHeaderSize;
        const bool headerInRoom = FirstRoomByte(room, at) < data;
        // 7z writes what there is of data that runs past the file's end.
        const bool dataInRoom =
            *size != 0 && data < fileSize && FirstRoomByte(room, data) - data < std::min(*size, fileSize - data);
        if (TarHeadsMember(type))
            namedFromRoom = namedFromRoom || headerInRoom || dataInRoom;
        else if (namedFromRoom || (!TarMemberWritesNothing(block, TarReaders::SevenZip) &&
                                   (headerInRoom || (dataInRoom && SevenZipWritesTarData(type)))))
        {
            found = at;
            return vyr::sOK;
        }
        if (SevenZipSkipsTarData(type))
            at = data;
        else if (*size > fileSize - data)
            return vyr::sOK;
        else
            at = data + (*size + kTarHeaderSize - 1) / kTarHeaderSize * kTarHeaderSize;
    }
    return vyr::sOK;
}

bool CpioWritesTarMember(vyr::ByteRange header)
{
    constexpr std::uint8_t kHardLinkType = '1';
    const bool linkNamed = header[kTarLinkNameField] != 0;
    if ((header[kTarTypeField] == kTarSymbolicLinkType && !linkNamed) ||
        (header[kTarTypeField] == kHardLinkType && linkNamed))
        return false;
    const vyr::ByteRange name = header.first(kTarNameSize);
    if (!std::equal(std::begin(kTarMagic), std::end(kTarMagic), header.begin() + kTarMagicField) ||
        header[kTarPrefixField] == 0)
        return CpioNameWritesMember(name, true);
    std::array<std::uint8_t, kTarPrefixSize + 1 + kTarNameSize> path{};
    const vyr::ByteRange prefix = header.subspan(kTarPrefixField, kTarPrefixSize);
    auto* joined = std::copy(prefix.begin(), std::find(prefix.begin(), prefix.end(), 0), path.begin());
    *joined++ = '/';
    joined = std::copy(name.begin(), std::find(name.begin(), name.end(), 0), joined);
    return CpioNameWritesMember(vyr::ByteRange(path.data(), static_cast<std::size_t>(joined - path.data())), true);
}

} // namespace filesystem_services::file_signature_verifier::detail
