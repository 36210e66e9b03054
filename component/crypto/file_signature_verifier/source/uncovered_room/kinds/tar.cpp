#include "uncovered_room/kinds/tar.h"

#include "uncovered_room/kinds/cpio.h"
#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// tar (POSIX ustar, IEEE Std 1003.1 pax "ustar Interchange Format"): a header of 512 bytes whose checksum field, octal
// text, is the sum of the header's bytes with the field itself taken as spaces; POSIX and GNU headers carry "ustar" at
// 257.
constexpr std::uint8_t kTarMagic[] = {'u', 's', 't', 'a', 'r'};
constexpr std::size_t kTarChecksumField = 148;
constexpr std::size_t kTarChecksumSize = 8;
constexpr unsigned kTarChecksumFieldSum = kTarChecksumSize * ' ';
/// A reader that sums the bytes as signed characters counts each from 0x80 up 256 lower.
constexpr std::uint8_t kTarSignedFrom = 0x80;
constexpr unsigned kTarSignedShift = 256;
constexpr unsigned kOctalBits = 3;
/// The first byte of a number in base 256, positive or negative, which Python's tarfile and unar read.
constexpr std::uint8_t kTarBase256Positive = 0x80;
constexpr std::uint8_t kTarBase256Negative = 0xFF;
/// Python's int() skips the ASCII separators from here to the space as white space.
constexpr std::uint8_t kPythonSpacesFrom = 0x1C;

/// The value of a tar checksum field as bsdtar and 7z read it: spaces, then octal digits ended by a space, a NUL or the
/// field's end. Neither takes a field that starts with a NUL, or digits followed by another byte.
std::optional<unsigned> ReadTarChecksum(vyr::ByteRange field)
{
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    const auto* const digits = digit;
    unsigned value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | static_cast<unsigned>(*digit - '0');
    if (digit == digits || (digit != field.end() && *digit != ' ' && *digit != 0))
        return std::nullopt;
    return value;
}

/// Adds the bytes of [from, to) to `sum`, and counts those from 0x80 up in `high`, eight at a time: two bytes of each
/// word in each 16-bit lane of a sum, which holds those of 128 words, and the top bit of each in each byte of a count.
void SumBytes(const std::uint8_t* from, const std::uint8_t* to, unsigned& sum, unsigned& high) noexcept
{
    constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr unsigned kHighBitShift = 7;
    static_assert(kTarSignedFrom == 1U << kHighBitShift);
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    constexpr std::size_t kMostWords = 128;
    const auto addLanes = [](std::uint64_t lanes) {
        constexpr std::uint64_t kEvenLanes = 0x0000FFFF0000FFFF;
        constexpr unsigned kLaneBits = 16;
        constexpr unsigned kHalfBits = 32;
        const std::uint64_t halves = (lanes & kEvenLanes) + ((lanes >> kLaneBits) & kEvenLanes);
        return static_cast<unsigned>((halves & UINT32_MAX) + (halves >> kHalfBits));
    };
    while (to - from >= static_cast<std::ptrdiff_t>(kWord))
    {
        const std::size_t words = std::min<std::size_t>(static_cast<std::size_t>(to - from) / kWord, kMostWords);
        std::uint64_t lanes = 0;
        std::uint64_t tops = 0;
        for (std::size_t index = 0; index < words; ++index, from += kWord)
        {
            std::uint64_t word = 0;
            std::memcpy(&word, from, sizeof word);
            lanes += (word & kEvenBytes) + ((word >> CHAR_BIT) & kEvenBytes);
            tops += (word >> kHighBitShift) & kOnes;
        }
        sum += addLanes(lanes);
        high += addLanes((tops & kEvenBytes) + ((tops >> CHAR_BIT) & kEvenBytes));
    }
    for (; from < to; ++from)
    {
        sum += *from;
        high += *from >> kHighBitShift;
    }
}

/// The sums of a run of bytes that moves forward through a window: what is added and removed is each byte once, so
/// following every candidate of a window costs no more than the window's size.
class RunningByteSum
{
public:
    explicit RunningByteSum(vyr::ByteRange window) : window_(window) {}

    /// Moves the run to `size` bytes from `begin`, which never moves back.
    void MoveTo(std::size_t begin, std::size_t size)
    {
        if (begin >= end_)
        {
            begin_ = end_ = begin;
            sum_ = high_ = 0;
        }
        unsigned added = 0;
        unsigned addedHigh = 0;
        unsigned removed = 0;
        unsigned removedHigh = 0;
        SumBytes(window_.begin() + end_, window_.begin() + begin + size, added, addedHigh);
        SumBytes(window_.begin() + begin_, window_.begin() + begin, removed, removedHigh);
        sum_ += added - removed;
        high_ += addedHigh - removedHigh;
        begin_ = begin;
        end_ = begin + size;
    }

    [[nodiscard]] unsigned Sum() const noexcept { return sum_; }
    [[nodiscard]] unsigned High() const noexcept { return high_; }

private:
    vyr::ByteRange window_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    unsigned sum_ = 0;
    unsigned high_ = 0;
};

/// The checksum field of a tar header, when it reads as one.
std::optional<unsigned> ReadTarHeaderChecksum(vyr::ByteRange header)
{
    return ReadTarChecksum(header.subspan(kTarChecksumField, kTarChecksumSize));
}

/// Whether `checksum` is that of the header at the front of `header`, summed as unsigned or as signed bytes (every
/// reader takes both), given the sums of the whole header.
bool HoldsTarChecksum(vyr::ByteRange header, std::int64_t checksum, unsigned sum, unsigned high)
{
    for (const std::uint8_t byte : header.subspan(kTarChecksumField, kTarChecksumSize))
    {
        sum -= byte;
        high -= byte >= kTarSignedFrom ? 1 : 0;
    }
    sum += kTarChecksumFieldSum;
    return checksum == std::int64_t{sum} || checksum == std::int64_t{sum} - std::int64_t{high} * kTarSignedShift;
}

/// What a checksum field says to each reader that takes a header at the start of a file: none where it refuses it.
using TarChecksums = std::array<std::optional<std::int64_t>, 4>;

/// White space as C's isspace has it in the C locale, which GNU tar and unar skip in front of digits.
bool IsCSpace(std::uint8_t byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

/// The value of a base-256 field (a first byte of 0x80 for a positive value, 0xFF for a negative one), which Python's
/// tarfile and unar read: none for another first byte.
std::optional<std::int64_t> ReadTarBase256(vyr::ByteRange field)
{
    if (field[0] != kTarBase256Positive && field[0] != kTarBase256Negative)
        return std::nullopt;
    std::int64_t value = 0;
    for (const std::uint8_t byte : field.subspan(1))
        value = value * kTarSignedShift + byte;
    if (field[0] == kTarBase256Negative)
        value -= std::int64_t{1} << (CHAR_BIT * (field.size() - 1));
    return value;
}

/// GNU tar 1.34: one leading NUL, white space, then octal digits (none read as 0) ended by the field's end, a NUL or
/// white space.
std::optional<std::int64_t> ReadGnuTarChecksum(vyr::ByteRange field)
{
    const auto* digit = field.begin() + (field[0] == 0 ? 1 : 0);
    digit = std::find_if(digit, field.end(), [](std::uint8_t byte) { return !IsCSpace(byte); });
    if (digit == field.end())
        return std::nullopt;
    std::int64_t value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '7'; ++digit)
        value = (value << kOctalBits) | (*digit - '0');
    if (digit != field.end() && *digit != 0 && !IsCSpace(*digit))
        return std::nullopt;
    return value;
}

/// Python's tarfile: base-256, or else the text up to the first NUL, in ASCII, as Python's int() reads it in base 8:
/// white space around (C's, and the separators 0x1C to 0x1F), a sign, a prefix 0o, and single underscores between the
/// digits or behind the prefix; an empty text is 0.
std::optional<std::int64_t> ReadPythonTarChecksum(vyr::ByteRange field)
{
    if (const auto value = ReadTarBase256(field))
        return value;
    const auto isSpace = [](std::uint8_t byte) { return IsCSpace(byte) || (byte >= kPythonSpacesFrom && byte < ' '); };
    vyr::ByteRange text =
        field.first(static_cast<std::size_t>(std::find(field.begin(), field.end(), 0) - field.begin()));
    if (std::any_of(text.begin(), text.end(), [](std::uint8_t byte) { return byte >= kTarSignedFrom; }))
        return std::nullopt;
    while (!text.empty() && isSpace(text.front()))
        text = text.subspan(1);
    while (!text.empty() && isSpace(text.back()))
        text = text.first(text.size() - 1);
    if (text.empty())
        return 0;
    const bool negative = text.front() == '-';
    if (text.front() == '-' || text.front() == '+')
        text = text.subspan(1);
    // The prefix counts as a digit that an underscore may follow.
    bool afterDigit = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'o' || text[1] == 'O'))
    {
        text = text.subspan(2);
        afterDigit = true;
    }
    std::int64_t value = 0;
    bool digits = false;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        const std::uint8_t byte = text[index];
        if (byte == '_' && afterDigit && index + 1 < text.size() && text[index + 1] != '_')
        {
            afterDigit = false;
            continue;
        }
        if (byte < '0' || byte > '7')
            return std::nullopt;
        value = (value << kOctalBits) | (byte - '0');
        afterDigit = digits = true;
    }
    if (!digits)
        return std::nullopt;
    return negative ? -value : value;
}

/// unar: base-256, or else white space, a sign and decimal digits read in base 8 (an 8 or a 9 counts as a digit of that
/// value), whatever follows them.
std::optional<std::int64_t> ReadUnarTarChecksum(vyr::ByteRange field)
{
    if (const auto value = ReadTarBase256(field))
        return value;
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return !IsCSpace(byte); });
    const bool negative = digit != field.end() && *digit == '-';
    if (digit != field.end() && (*digit == '-' || *digit == '+'))
        ++digit;
    std::int64_t value = 0;
    for (; digit != field.end() && *digit >= '0' && *digit <= '9'; ++digit)
        value = (value << kOctalBits) | (*digit - '0');
    return negative ? -value : value;
}

TarChecksums ReadTarChecksumsAtStart(vyr::ByteRange field)
{
    const std::optional<unsigned> common = ReadTarChecksum(field);
    return {common ? std::optional<std::int64_t>(*common) : std::nullopt, ReadGnuTarChecksum(field),
            ReadPythonTarChecksum(field), ReadUnarTarChecksum(field)};
}

/// The fields of a header that tell what its member writes.
constexpr std::size_t kTarNameSize = 100;
constexpr std::size_t kTarSizeField = 124;
constexpr std::size_t kTarSizeWidth = 12;
constexpr std::size_t kTarTypeField = 156;
constexpr std::size_t kTarLinkNameField = 157;
constexpr std::size_t kTarPrefixField = 345;
constexpr std::size_t kTarPrefixSize = 155;
/// The POSIX magic, behind which readers join the prefix and the name with a slash.
constexpr std::uint8_t kTarPosixMagic[] = {'u', 's', 't', 'a', 'r', 0};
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

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Tar, kTarMagic, DetectNoTarBySignature, kTarMagicField, nullptr, 0, 0, 0, CarryTarHeader,
     UINT64_MAX},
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
    "recognise, around \"ustar\", where its member's data by its size runs on into the room (CarryTarHeader); of any "
    "magic, in such a file however far in, where GNU cpio reading it from its start comes to it last in front of the "
    "room and writes its member's data on into the room (CpioStream::ReadsTarDataInto)",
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

constexpr std::size_t kSumBlock = 64;
constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kOnes * kTarSignedFrom;

/// The top bit of each byte of a word set where the byte lies in [low, high]: its low seven bits compared by adding,
/// which carries into no other byte, and bytes from 0x80 up left out.
constexpr std::uint64_t Within(std::uint64_t word, std::uint8_t low, std::uint8_t high) noexcept
{
    constexpr std::uint64_t kLowBits = kOnes * (kTarSignedFrom - 1);
    const std::uint64_t bits = word & kLowBits;
    const std::uint64_t fromLow = bits + kOnes * (kTarSignedFrom - low);
    const std::uint64_t aboveHigh = bits + kOnes * (kTarSignedFrom - 1 - high);
    return fromLow & ~aboveHigh & ~word & kHighBits;
}

/// One bit for each of the kSumBlock bytes from `bytes`, in their order, set where the byte is a hexadecimal digit of
/// either case: setting the bit that tells the cases apart makes letters of either case the lower one, and only them.
/// With SSE2 sixteen bytes are compared at a time; else each word's top bits are gathered into its byte of the answer
/// by one multiplication, whose partial products fall on distinct bits.
std::uint64_t HexDigitBits(const std::uint8_t* bytes) noexcept
{
    constexpr std::uint8_t kLowerCase = ' ';
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    // A byte lies in [low, low + count) where the byte less `low` is at most count - 1, unsigned.
    const auto within = [](__m128i lanes, char low, char count) {
        const __m128i offset = _mm_sub_epi8(lanes, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(static_cast<char>(count - 1))), offset);
    };
    for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lane));
        const __m128i digits =
            _mm_or_si128(within(lanes, '0', 10), within(_mm_or_si128(lanes, _mm_set1_epi8(kLowerCase)), 'a', 6));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(digits))) << lane;
    }
#else
    constexpr std::uint64_t kGather = 0x0102040810204080;
    constexpr unsigned kGathered = 56;
    constexpr unsigned kHighBitShift = 7;
    for (std::size_t word = 0; word < kSumBlock / sizeof(std::uint64_t); ++word)
    {
        std::uint64_t value = 0;
        std::memcpy(&value, bytes + word * sizeof value, sizeof value);
        const std::uint64_t digits = Within(value, '0', '9') | Within(value | (kOnes * kLowerCase), 'a', 'f');
        bits |= (((digits >> kHighBitShift) * kGather) >> kGathered) << (word * CHAR_BIT);
    }
#endif
    return bits;
}

/// The bits from `low` up to `high` (at most 64) of a word.
constexpr std::uint64_t BitsBetween(std::size_t low, std::size_t high) noexcept
{
    constexpr std::size_t kBits = 64;
    if (low >= high)
        return 0;
    const std::uint64_t below = high >= kBits ? ~std::uint64_t{0} : (std::uint64_t{1} << high) - 1;
    return below & ~((std::uint64_t{1} << low) - 1);
}

/// Where runs of `length` digits start among the 64 bytes of `digits` (HexDigitBits), those of `following` the 64
/// behind them.
constexpr std::uint64_t RunStarts(std::uint64_t digits, std::uint64_t following, std::size_t length) noexcept
{
    constexpr std::size_t kBits = 64;
    std::uint64_t runs = digits;
    for (std::size_t behind = 1; behind < length; ++behind)
        runs &= (digits >> behind) | (following << (kBits - behind));
    return runs;
}

/// One bit for each of the kSumBlock bytes from `bytes`, in their order, set where the byte is the digit '0'.
std::uint64_t ZeroDigitBits(const std::uint8_t* bytes) noexcept
{
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
    {
        const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lane));
        const __m128i zeros = _mm_cmpeq_epi8(lanes, _mm_set1_epi8('0'));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(zeros))) << lane;
    }
#else
    for (std::size_t at = 0; at < kSumBlock; ++at)
        bits |= static_cast<std::uint64_t>(bytes[at] == '0') << at;
#endif
    return bits;
}

/// Where among the 64 bytes of `digits` (HexDigitBits; `zeros`, ZeroDigitBits) a checksum field may start behind its
/// spaces and hold `length` significant digits, from its first digit other than '0': a run of `length` digits that
/// starts with such a digit, or '0's in front of one as far as a field still holds the run. Leading '0's add nothing to
/// the value, so a field with fewer significant digits reads as less than the bound that asks for `length`
/// (DigitsForChecksum). The first word holds those among the 64 bytes, the second those among the 64 behind them
/// (`following`, `followingZeros`), as far as the runs lie in them.
std::array<std::uint64_t, 2> SignificantRunStarts(std::uint64_t digits, std::uint64_t zeros, std::uint64_t following,
                                                  std::uint64_t followingZeros, std::size_t length) noexcept
{
    constexpr unsigned kLastBit = 63;
    std::uint64_t runs = RunStarts(digits, following, length) & ~zeros;
    std::uint64_t followingRuns = RunStarts(following, 0, length) & ~followingZeros;
    for (std::size_t step = length; step < kTarChecksumSize; ++step)
    {
        runs |= ((runs >> 1) | (followingRuns << kLastBit)) & zeros;
        followingRuns |= (followingRuns >> 1) & followingZeros;
    }
    return {runs, followingRuns};
}

/// The fewest digits that a checksum field must hold behind its spaces to read as `least` or more as GNU cpio reads it
/// (ReadCpioNumber): `count` digits read at most 15 for the last, and each digit in front of it moved up by three bits,
/// and all of them once more where another byte ends them.
std::size_t DigitsForChecksum(unsigned least) noexcept
{
    constexpr std::uint64_t kLargestDigit = 0xF;
    std::size_t count = 1;
    for (std::uint64_t most = kLargestDigit; count < kTarChecksumSize && (most << kOctalBits) < least; ++count)
        most = (most << kOctalBits) + kLargestDigit;
    return count;
}

constexpr unsigned kLargestHexDigit = 0xF;

/// The value of each byte as a hexadecimal digit of either case, and more than kLargestHexDigit for other bytes.
constexpr std::array<std::uint8_t, UINT8_MAX + 1> kHexDigitValues = [] {
    constexpr std::uint8_t kNotDigit = UINT8_MAX;
    constexpr std::uint8_t kLetterValues = 10;
    std::array<std::uint8_t, UINT8_MAX + 1> values{};
    values.fill(kNotDigit);
    for (std::uint8_t digit = 0; digit < kLetterValues; ++digit)
        values['0' + digit] = digit;
    for (std::uint8_t letter = 0; letter <= kLargestHexDigit - kLetterValues; ++letter)
        values['a' + letter] = values['A' + letter] = static_cast<std::uint8_t>(kLetterValues + letter);
    return values;
}();

/// The value of a checksum field as GNU cpio reads it (ReadCpioNumber), from `digit`, the first byte behind its spaces,
/// to `end`: none where it is more than `most`. Each digit only moves the value up, so the reading ends where it passes
/// `most`, after two or three digits in most of the places that the search looks at.
std::optional<unsigned> ReadChecksumUpTo(const std::uint8_t* digit, const std::uint8_t* end, unsigned most) noexcept
{
    unsigned value = 0;
    for (; digit != end; ++digit)
    {
        // A NUL or another byte ends the number; the digits in front of another byte have been moved up already, as
        // though one more followed.
        const unsigned number = kHexDigitValues[*digit];
        if (number > kLargestHexDigit)
            break;
        value += number;
        if (digit + 1 == end || digit[1] == 0)
            break;
        value <<= kOctalBits;
        if (value > most)
            return std::nullopt;
    }
    if (value > most)
        return std::nullopt;
    return value;
}

} // namespace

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

namespace {

/// The sum of the bytes of [from, to), kSumBlock or fewer: with SSE2 sixteen at a time, each lane's bytes summed by
/// the instruction that sums absolute differences against zeros.
unsigned SumBlock(const std::uint8_t* from, const std::uint8_t* to) noexcept
{
    unsigned sum = 0;
#if defined(__SSE2__)
    constexpr std::size_t kLanes = 16;
    constexpr int kUpperHalf = 8;
    if (to - from == static_cast<std::ptrdiff_t>(kSumBlock))
    {
        __m128i sums = _mm_setzero_si128();
        for (std::size_t lane = 0; lane < kSumBlock; lane += kLanes)
        {
            const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + lane));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, _mm_setzero_si128()));
        }
        return static_cast<unsigned>(_mm_cvtsi128_si32(sums)) +
               static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(sums, kUpperHalf)));
    }
#endif
    unsigned high = 0;
    SumBytes(from, to, sum, high);
    return sum;
}

/// The sums of the blocks of kSumBlock bytes from a group of headers on, as far as the headers of the group reach:
/// summed only for a group whose fields hold digits, each block once as the groups move forward, in a ring.
class BlockSums
{
public:
    /// Eight blocks hold the first header of a group, and a ninth the rest of its last.
    static constexpr std::size_t kBlocks = kTarHeaderSize / kSumBlock + 1;

    explicit BlockSums(vyr::ByteRange bytes) : bytes_(bytes) {}

    /// Sums the blocks of the group that starts at `group`, which never moves back; the last block as far as the bytes
    /// go, which a later group never takes for a whole one, as its headers lie whole in the bytes.
    void MoveTo(std::size_t group) noexcept
    {
        first_ = group / kSumBlock;
        end_ = std::max(end_, first_);
        for (; end_ < first_ + kBlocks; ++end_)
        {
            const std::size_t begin = std::min(bytes_.size(), end_ * kSumBlock);
            ring_[end_ % kRing] =
                SumBlock(bytes_.begin() + begin, bytes_.begin() + std::min(bytes_.size(), begin + kSumBlock));
        }
    }

    /// The sum of the group's block `block`, from 0 to kBlocks - 1.
    [[nodiscard]] unsigned operator[](std::size_t block) const noexcept { return ring_[(first_ + block) % kRing]; }

private:
    static constexpr std::size_t kRing = 16;
    static_assert(kRing >= kBlocks);
    vyr::ByteRange bytes_;
    std::array<unsigned, kRing> ring_{};
    std::size_t first_ = 0;
    std::size_t end_ = 0;
};

/// The first tar header that starts in [from, to) and lies whole in the bytes, whose checksum holds as GNU cpio reads
/// it (ReadCpioNumber, the bytes summed as unsigned, the field taken as spaces), and, with `member`, whose member GNU
/// cpio writes. The headers are taken 64 at a time. The places where their checksum fields hold digits are found first,
/// a bit for each byte, and a group whose fields hold no two in a row (the fewest that a sum of 256 or more needs) is
/// passed over. Of the others, the bytes that all of their sums hold, less those that any of their checksum fields may
/// take, bound the checksums from below, and so how many digits each field must hold where its spaces end
/// (DigitsForChecksum), four or five in room of text or other bytes than zeros; the bytes that any of their sums may
/// hold bound them from above. Only the headers whose field holds such a run are read, each once, with the sums of the
/// header moved forward through the bytes.
std::optional<std::uint64_t> FindCpioTarHeader(vyr::ByteRange bytes, std::uint64_t offset, std::uint64_t from,
                                               std::uint64_t to, bool member)
{
    if (bytes.size() < kTarHeaderSize || from < offset || from >= to)
        return std::nullopt;
    // Headers start in [next, last) and lie whole in the bytes.
    const auto next = static_cast<std::size_t>(from - offset);
    const std::size_t last =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - kTarHeaderSize + 1, to - offset));
    // The digits of a first group read from a start that no header lies whole behind would run past the bytes.
    if (next >= last)
        return std::nullopt;
    // Of the blocks of 64 bytes from a group's first header on, the header of each of its 64 holds the 2nd and the 5th
    // to the 8th whole, and its checksum field lies in the 3rd and the 4th; it reaches into the 1st and the 9th.
    constexpr std::size_t kFewestDigits = 2;
    static_assert(kTarChecksumField >= 2 * kSumBlock &&
                  kTarChecksumField + kTarChecksumSize + kSumBlock <= 4 * kSumBlock && 8 * kSumBlock == kTarHeaderSize);
    RunningByteSum sums(bytes);
    BlockSums blocks(bytes);
    // The digits of the bytes from the group's first field on, and of the 64 behind them, which the fields of its last
    // headers reach into; those lie in the bytes, as a header that starts behind the group does.
    const std::size_t firstGroup = next - next % kSumBlock;
    std::uint64_t following = HexDigitBits(bytes.begin() + firstGroup + kTarChecksumField);
    for (std::size_t group = firstGroup; group < last; group += kSumBlock)
    {
        const std::uint64_t digits =
            std::exchange(following, HexDigitBits(bytes.begin() + group + kSumBlock + kTarChecksumField));
        // The group's headers, and the places relative to its first field where a field of one of them may hold the
        // digits behind its spaces: runs that start behind the last field's first byte and lie in it.
        const std::size_t first = std::max(group, next);
        const std::size_t end = std::min(group + kSumBlock, last);
        const auto inFields = [&](std::array<std::uint64_t, 2> runs, std::size_t length) {
            const std::size_t high = end - group + kTarChecksumSize - length;
            runs[0] &= BitsBetween(first - group, high);
            runs[1] &= BitsBetween(0, high - std::min(high, kSumBlock));
            return runs;
        };
        const std::array<std::uint64_t, 2> pairs = inFields(
            {RunStarts(digits, following, kFewestDigits), RunStarts(following, 0, kFewestDigits)}, kFewestDigits);
        if ((pairs[0] | pairs[1]) == 0)
            continue;
        blocks.MoveTo(group);
        const unsigned least = kTarChecksumFieldSum + blocks[1] + blocks[4] + blocks[5] + blocks[6] + blocks[7];
        const unsigned most = least + blocks[0] + blocks[2] + blocks[3] + blocks[BlockSums::kBlocks - 1];
        const std::size_t length = DigitsForChecksum(least);
        const std::uint8_t* const fields = bytes.begin() + group + kTarChecksumField;
        const std::array<std::uint64_t, 2> zeros = {ZeroDigitBits(fields), ZeroDigitBits(fields + kSumBlock)};
        const std::array<std::uint64_t, 2> runs =
            inFields(SignificantRunStarts(digits, zeros[0], following, zeros[1], length), length);
        for (std::size_t word = 0; word < runs.size(); ++word)
        {
            for (std::uint64_t left = runs[word]; left != 0; left &= left - 1)
            {
                // The headers whose checksum field holds this run where the field's spaces end: the field starts there
                // or behind spaces in front of it, as far as the digits still lie in it.
                const std::size_t at =
                    group + kTarChecksumField + word * kSumBlock + static_cast<std::size_t>(std::countr_zero(left));
                std::size_t spaced = at;
                while (spaced > at + length - kTarChecksumSize && bytes[spaced - 1] == ' ')
                    --spaced;
                const std::size_t headersEnd = std::min(end, at - kTarChecksumField + 1);
                for (std::size_t header = std::max(first + kTarChecksumField, spaced) - kTarChecksumField;
                     header < headersEnd; ++header)
                {
                    const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
                    const vyr::ByteRange field = candidate.subspan(kTarChecksumField, kTarChecksumSize);
                    const std::optional<unsigned> checksum =
                        ReadChecksumUpTo(field.begin() + (at - header - kTarChecksumField), field.end(), most);
                    if (!checksum || *checksum < least)
                        continue;
                    sums.MoveTo(header, kTarHeaderSize);
                    unsigned sum = sums.Sum() + kTarChecksumFieldSum;
                    for (const std::uint8_t byte : field)
                        sum -= byte;
                    if (sum == *checksum && (!member || CpioWritesTarMember(candidate)))
                        return offset + header;
                }
            }
        }
    }
    return std::nullopt;
}

} // namespace

/// GNU cpio, reading a file on its standard input, takes a tar header at any byte whose checksum holds as it reads it,
/// whatever its magic, size or type, and writes its member where CpioWritesTarMember says, in a stream whose first
/// header it meets is a tar header (CpioStream).
std::optional<std::uint64_t> FindTarHeaderAnywhere(const RoomWindow& window, std::uint64_t from)
{
    return FindCpioTarHeader(window.bytes, window.offset, from, UINT64_MAX, true);
}

std::optional<std::uint64_t> FindTarChecksum(const RoomWindow& window, std::uint64_t from)
{
    return FindCpioTarHeader(window.bytes, window.offset, from, window.positions.end, false);
}

namespace {

/// Whether GNU tar reads the block at the front of `block` as a header: its checksum holds as GNU tar reads it
/// (ReadGnuTarChecksum), summed as unsigned or as signed bytes.
bool HoldsGnuTarChecksum(vyr::ByteRange block)
{
    const std::optional<std::int64_t> checksum = ReadGnuTarChecksum(block.subspan(kTarChecksumField, kTarChecksumSize));
    if (!checksum)
        return false;
    unsigned sum = 0;
    unsigned high = 0;
    SumBytes(block.begin(), block.begin() + kTarHeaderSize, sum, high);
    return HoldsTarChecksum(block, *checksum, sum, high);
}

/// Whether GNU tar writes something of a header: one with a name, or with "ustar" a prefix. One of neither it passes
/// over, writing nothing.
bool GnuTarNamesMember(vyr::ByteRange header)
{
    constexpr std::size_t kPrefixField = 345;
    return header[0] != 0 || (std::equal(std::begin(kTarMagic), std::end(kTarMagic), header.begin() + kTarMagicField) &&
                              header[kPrefixField] != 0);
}

} // namespace

std::optional<std::uint64_t> FindGnuTarHeader(const RoomWindow& window, std::uint64_t from)
{
    const std::uint64_t first = std::max<std::uint64_t>({from, window.offset, kTarHeaderSize});
    const std::uint64_t held = window.offset + window.bytes.size();
    for (std::uint64_t at = (first + kTarHeaderSize - 1) / kTarHeaderSize * kTarHeaderSize;
         at < window.positions.end && held >= kTarHeaderSize && at <= held - kTarHeaderSize; at += kTarHeaderSize)
    {
        const vyr::ByteRange block = window.bytes.subspan(static_cast<std::size_t>(at - window.offset), kTarHeaderSize);
        if (GnuTarNamesMember(block) && HoldsGnuTarChecksum(block))
            return at;
    }
    return std::nullopt;
}

vyr::result_t GnuTarBlocks::Reaches(std::uint64_t position, bool& reaches)
{
    vyr::Bytes chunk;
    while (!met_ && walked_ < position && walked_ + kTarHeaderSize <= fileSize_)
    {
        const std::uint64_t end = std::min<std::uint64_t>({position, walked_ + kChunk, fileSize_});
        chunk.resize(static_cast<std::size_t>((end - walked_ + kTarHeaderSize - 1) / kTarHeaderSize * kTarHeaderSize));
        chunk.resize(std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(fileSize_ - walked_)));
        VYR_PASS_IF_FAILED(ReadExact(file_, walked_, chunk));
        for (std::size_t at = 0; at + kTarHeaderSize <= chunk.size() && !met_; at += kTarHeaderSize)
        {
            const vyr::ByteRange block = vyr::ByteRange(chunk).subspan(at, kTarHeaderSize);
            if (std::all_of(block.begin(), block.end(), [](std::uint8_t byte) { return byte == 0; }))
                met_ = walked_;
            else if (HoldsGnuTarChecksum(block))
                std::tie(met_, header_) = std::pair{walked_, true};
            else
                walked_ += kTarHeaderSize;
        }
        if (chunk.size() < kTarHeaderSize)
            break;
    }
    reaches = !met_ || *met_ >= position || header_;
    return vyr::sOK;
}

} // namespace filesystem_services::file_signature_verifier::detail
