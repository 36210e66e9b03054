#include "uncovered_room/kinds/tar.h"

#include "uncovered_room/kinds/cpio.h"
#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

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
        // Plain loops, which the compiler vectorises: a byte from 0x80 up is one whose top bit is set.
        for (; end_ < begin + size; ++end_)
        {
            sum_ += window_[end_];
            high_ += window_[end_] >> kHighBitShift;
        }
        for (; begin_ < begin; ++begin_)
        {
            sum_ -= window_[begin_];
            high_ -= window_[begin_] >> kHighBitShift;
        }
    }

    [[nodiscard]] unsigned Sum() const noexcept { return sum_; }
    [[nodiscard]] unsigned High() const noexcept { return high_; }

private:
    static constexpr unsigned kHighBitShift = 7;
    static_assert(kTarSignedFrom == 1U << kHighBitShift);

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

} // namespace

constinit const ArchiveKind kTarKind = {
    "tar",
    "bsdtar from a file and from a pipe, 7z -ttar, GNU tar, Python's tarfile, unar; GNU cpio -id from its standard "
    "input",
    "at the start of any file whatever its magic; around \"ustar\" in the first 8 MiB; at any byte for GNU cpio, where "
    "the first header it meets in the file is a tar header and it writes the member; with any of its bytes in the room "
    "(so starting up to 511 bytes in front of it), whole in the file, over covered bytes in front of the room and "
    "behind it",
    KindScope::OwnPass,
    {},
};

/// bsdtar, from a file or a pipe, 7z, GNU tar, Python's tarfile and unar take a tar header at the start of a file
/// whatever its magic, each with its own reading of the checksum field (ReadTarChecksumsAtStart), and bsdtar and 7z
/// prefer it to a zip whose local header the header's name field holds.
vyr::result_t HasTarHeaderAtStart(IStreamReader& file, std::uint64_t fileSize)
{
    const ArchiveProbe probe{file, fileSize, 0};
    return MatchRecord<kTarHeaderSize>(probe, 0, [](vyr::ByteRange header) {
        unsigned sum = 0;
        unsigned high = 0;
        for (const std::uint8_t byte : header)
        {
            sum += byte;
            high += byte >= kTarSignedFrom ? 1 : 0;
        }
        const TarChecksums checksums = ReadTarChecksumsAtStart(header.subspan(kTarChecksumField, kTarChecksumSize));
        return std::any_of(checksums.begin(), checksums.end(), [&](const std::optional<std::int64_t>& checksum) {
            return checksum && HoldsTarChecksum(header, *checksum, sum, high);
        });
    });
}

/// 7z with -ttar, and plain 7z in a file that it does not recognise, search the first 8 MiB of a file for "ustar" and
/// take the header around it whose checksum holds, at any offset, with no alignment.
std::optional<std::uint64_t> FindTarMagicHeader(const RoomWindow& window)
{
    // Its header may start up to kTarReachBefore in front of the positions, so the magic up to as far in front of them
    // as it lies in the header less that; a "ustar" in front of the file's 257th byte would put its header in front of
    // the file.
    constexpr std::size_t kMagicReachBefore = kTarReachBefore - kTarMagicField;
    const std::uint64_t from = std::max<std::uint64_t>(
        window.positions.begin - std::min<std::uint64_t>(window.positions.begin, kMagicReachBefore), kTarMagicField);
    if (from >= window.positions.end)
        return std::nullopt;
    const vyr::ByteRange bytes = window.bytes;
    const auto searchEnd = static_cast<std::size_t>(
        std::min<std::uint64_t>(bytes.size(), window.positions.end - window.offset + sizeof kTarMagic - 1));
    RunningByteSum sums(bytes);
    for (const std::uint8_t* hit = bytes.begin() + (from - window.offset);; ++hit)
    {
        hit = FindMagic(hit, bytes.begin() + searchEnd, kTarMagic);
        const auto magic = static_cast<std::size_t>(hit - bytes.begin());
        const std::size_t header = magic - kTarMagicField;
        if (magic == searchEnd || header + kTarHeaderSize > bytes.size())
            return std::nullopt;
        // The field first: most candidates end there, and those that do not are summed in passing.
        const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
        const std::optional<unsigned> checksum = ReadTarHeaderChecksum(candidate);
        if (!checksum)
            continue;
        sums.MoveTo(header, kTarHeaderSize);
        if (HoldsTarChecksum(candidate, *checksum, sums.Sum(), sums.High()))
            return window.offset + header;
    }
}

namespace {

/// The first byte in [from, end) that starts two hexadecimal digits of either case in a row within [from, end), or
/// `end`: eight bytes at a time, since room holds few such pairs.
const std::uint8_t* FindDigitPair(const std::uint8_t* from, const std::uint8_t* end) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighBits = kOnes * kTarSignedFrom;
    constexpr std::uint64_t kLowBits = kOnes * (kTarSignedFrom - 1);
    // The top bit of each byte set where the byte lies in [low, high]: its low seven bits compared by adding, which
    // carries into no other byte, and bytes from 0x80 up left out.
    const auto within = [](std::uint64_t word, std::uint8_t low, std::uint8_t high) {
        const std::uint64_t bits = word & kLowBits;
        const std::uint64_t fromLow = bits + kOnes * (kTarSignedFrom - low);
        const std::uint64_t aboveHigh = bits + kOnes * (kTarSignedFrom - 1 - high);
        return fromLow & ~aboveHigh & ~word & kHighBits;
    };
    constexpr std::size_t kWord = sizeof(std::uint64_t);
    for (; end - from >= static_cast<std::ptrdiff_t>(kWord); from += kWord - 1)
    {
        std::uint64_t word = 0;
        std::memcpy(&word, from, sizeof word);
        const std::uint64_t digits = within(word, '0', '9') | within(word, 'A', 'F') | within(word, 'a', 'f');
        // A byte's bit where the byte behind it, in memory order, is a digit too.
        const std::uint64_t pairs = digits & (digits >> CHAR_BIT);
        if (pairs != 0)
            return from + std::countr_zero(pairs) / CHAR_BIT;
    }
    const auto isDigit = [](std::uint8_t byte) {
        return (byte >= '0' && byte <= '9') || ((byte | ' ') >= 'a' && (byte | ' ') <= 'f');
    };
    for (; end - from >= 2; ++from)
    {
        if (isDigit(from[0]) && isDigit(from[1]))
            return from;
    }
    return end;
}

/// Whether GNU cpio writes the member of a tar header whose checksum holds: one with a name (or, with "ustar", a
/// prefix) that writes something, and for a symbolic link a target; a hard link to a name links to a file that is
/// there already, which makes nothing of the header's.
bool CpioWritesTarMember(vyr::ByteRange header)
{
    constexpr std::size_t kNameSize = 100;
    constexpr std::size_t kTypeField = 156;
    constexpr std::size_t kLinkNameField = 157;
    constexpr std::size_t kPrefixField = 345;
    constexpr std::uint8_t kHardLinkType = '1';
    constexpr std::uint8_t kSymbolicLinkType = '2';
    const bool linkNamed = header[kLinkNameField] != 0;
    if ((header[kTypeField] == kSymbolicLinkType && !linkNamed) || (header[kTypeField] == kHardLinkType && linkNamed))
        return false;
    if (std::equal(std::begin(kTarMagic), std::end(kTarMagic), header.begin() + kTarMagicField) &&
        header[kPrefixField] != 0)
        return true;
    return CpioNameWritesMember(header.first(kNameSize), true);
}

/// The first tar header that starts in [from, to) and lies whole in the bytes, whose checksum holds as GNU cpio reads
/// it (ReadCpioNumber, the bytes summed as unsigned, the field taken as spaces), and, with `member`, whose member GNU
/// cpio writes. A checksum is at least the field's spaces, so its field holds two digits in a row where its spaces end;
/// those pairs are found first, eight bytes at a time, and only the headers whose field holds one are read, each once,
/// with the sums of the header moved forward through the bytes.
std::optional<std::uint64_t> FindCpioTarHeader(vyr::ByteRange bytes, std::uint64_t offset, std::uint64_t from,
                                               std::uint64_t to, bool member)
{
    if (bytes.size() < kTarHeaderSize || from < offset || from >= to)
        return std::nullopt;
    // Headers start in [next, last) and lie whole in the bytes.
    auto next = static_cast<std::size_t>(from - offset);
    const std::size_t last =
        static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size() - kTarHeaderSize + 1, to - offset));
    constexpr std::size_t kFieldEnd = kTarChecksumField + kTarChecksumSize;
    RunningByteSum sums(bytes);
    while (next < last)
    {
        const std::uint8_t* const fieldsEnd = bytes.begin() + (last - 1 + kFieldEnd);
        const std::uint8_t* const pair = FindDigitPair(bytes.begin() + next + kTarChecksumField, fieldsEnd);
        if (pair == fieldsEnd)
            return std::nullopt;
        // The headers whose checksum field holds this pair's first digit where the field's spaces end: the field
        // starts there or behind spaces in front of it.
        const auto at = static_cast<std::size_t>(pair - bytes.begin());
        const std::size_t end = std::min(last, at - kTarChecksumField + 1);
        std::size_t first = at;
        while (first > at + 1 - kTarChecksumSize && bytes[first - 1] == ' ')
            --first;
        for (std::size_t header = std::max(next + kTarChecksumField, first) - kTarChecksumField; header < end; ++header)
        {
            const vyr::ByteRange candidate = bytes.subspan(header, kTarHeaderSize);
            const vyr::ByteRange field = candidate.subspan(kTarChecksumField, kTarChecksumSize);
            const std::uint64_t checksum = ReadCpioNumber(field, kOctalBits);
            if (checksum < kTarChecksumFieldSum || checksum > kTarHeaderSize * UINT8_MAX)
                continue;
            sums.MoveTo(header, kTarHeaderSize);
            unsigned sum = sums.Sum() + kTarChecksumFieldSum;
            for (const std::uint8_t byte : field)
                sum -= byte;
            if (sum == checksum && (!member || CpioWritesTarMember(candidate)))
                return offset + header;
        }
        next = end;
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

} // namespace filesystem_services::file_signature_verifier::detail
