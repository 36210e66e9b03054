// A uuencoded or base64 block ("begin" and "begin-base64", POSIX uuencode), which bsdtar decodes out of a file that is
// text in front of it and then reads as any archive that it knows.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The line that opens the block: "begin " or "begin-base64 ", the mode as three octal digits, a space and the name.
constexpr std::uint8_t kUuencodedMagic[] = {'b', 'e', 'g', 'i', 'n', ' '};
constexpr std::uint8_t kBase64Magic[] = {'b', 'e', 'g', 'i', 'n', '-', 'b', 'a', 's', 'e', '6', '4', ' '};
constexpr std::size_t kModeDigits = 3;

bool IsLineEnd(std::uint8_t byte)
{
    return byte == '\r' || byte == '\n';
}

/// A byte that bsdtar takes in a line of text: a printable one of ASCII (not a tab).
bool IsPrintable(std::uint8_t byte)
{
    return byte >= ' ' && byte <= '~';
}

/// Whether `bytes` hold only lines of text, their ends among them.
bool IsText(vyr::ByteRange bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](std::uint8_t byte) { return IsPrintable(byte) || IsLineEnd(byte); });
}

/// Whether the file is text from its start to the block, as far as a check reads: its first bytes and those right in
/// front of the block. What lies between counts as text, as a forger who writes the block writes the rest so.
vyr::result_t TextInFront(const ArchiveProbe& probe)
{
    if (probe.position == 0)
        return vyr::sOK;
    std::array<std::uint8_t, kCheckReach> buffer;
    const auto near = static_cast<std::size_t>(std::min<std::uint64_t>(probe.position, kCheckReach));
    vyr::ByteRange bytes;
    const vyr::result_t inFront = Around(probe, near, vyr::MutableByteRange(buffer).first(near), bytes);
    if (inFront != vyr::sOK)
        return inFront;
    if (!IsLineEnd(bytes.back()) || !IsText(bytes))
        return vyr::sFalse;
    const vyr::result_t start = At(probe, 0, vyr::MutableByteRange(buffer).first(near), bytes);
    return start == vyr::sOK ? Found(IsText(bytes)) : start;
}

/// bsdtar, from a file and from a pipe, takes the block where a line opens it, in a file of lines of printable ASCII in
/// front of it (a carriage return or a line feed ends a line; a tab, a control character or a byte above 0x7E
/// anywhere in front refuses it), however far into the file: measured on lines in front up to 16 MiB long in all, and
/// on each byte value in them. The opening line is printable too and holds a name of a byte or more; bsdtar then
/// reads what it decodes as any archive that it knows, which the check does not decode: a forger writes it as he likes.
template <std::size_t kMagicSize>
vyr::result_t DetectBlock(const ArchiveProbe& probe)
{
    const std::size_t fixed = kMagicSize + kModeDigits + 1;
    const auto line = Front(probe, fixed + 1);
    if (!line)
        return vyr::sFalse;
    const vyr::ByteRange mode = line->subspan(kMagicSize, kModeDigits);
    if (!std::all_of(mode.begin(), mode.end(), [](std::uint8_t byte) { return byte >= '0' && byte <= '7'; }) ||
        (*line)[fixed - 1] != ' ' || IsLineEnd((*line)[fixed]))
        return vyr::sFalse;
    const std::size_t held =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCheckReach, probe.fileSize - probe.position));
    const auto whole = Front(probe, held);
    if (!whole)
        return vyr::sFalse;
    const auto* end = std::find_if(whole->begin() + static_cast<std::ptrdiff_t>(fixed), whole->end(), IsLineEnd);
    if (!std::all_of(whole->begin(), end, IsPrintable))
        return vyr::sFalse;
    return TextInFront(probe);
}

/// The opening line, to its end.
std::uint64_t OpeningLineExtent(vyr::ByteRange held, std::size_t at)
{
    const auto* const end = std::find_if(held.begin() + static_cast<std::ptrdiff_t>(at), held.end(), IsLineEnd);
    return end == held.end() ? kHeaderUnseen : WithinSearch(static_cast<std::uint64_t>(end - held.begin()) - at + 1);
}

/// A traditional line: a character of its length, then four characters for each three bytes (fewer for the last
/// ones), each of a value of six bits from the space on; a length of none ends the data.
constexpr std::uint8_t kUuFirst = ' ';
constexpr std::uint8_t kUuLast = '`';
constexpr unsigned kUuBitsPerCharacter = 6;
/// A Base64 line ends the data where it starts so.
constexpr std::uint8_t kBase64End[] = {'=', '=', '=', '='};

bool IsUuCharacter(std::uint8_t byte)
{
    return byte >= kUuFirst && byte <= kUuLast;
}

bool IsBase64Character(std::uint8_t byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '+' || byte == '/' || byte == '=';
}

/// How bsdtar takes a line of the block's data.
enum class BlockLine : std::uint8_t
{
    Data,
    /// The data ends: what bsdtar decoded is all that it reads of the block.
    End,
    /// bsdtar stops at it and writes nothing of what it decodes behind it.
    Refused,
};

/// The line `line` (without its end) of a traditional block, as bsdtar takes it: measured on lines of each length
/// character, on each byte value in a line's characters and behind them, and on lines cut short.
BlockLine TakeUuLine(vyr::ByteRange line)
{
    if (line.empty() || !IsUuCharacter(line[0]))
        return BlockLine::Refused;
    const unsigned bytes = (line[0] - kUuFirst) & ((1U << kUuBitsPerCharacter) - 1);
    if (bytes == 0)
        return BlockLine::End;
    const std::size_t characters = (bytes * 8 + kUuBitsPerCharacter - 1) / kUuBitsPerCharacter;
    if (line.size() - 1 < characters)
        return BlockLine::Refused;
    const vyr::ByteRange encoded = line.subspan(1, characters);
    const vyr::ByteRange rest = line.subspan(1 + characters);
    return std::all_of(encoded.begin(), encoded.end(), IsUuCharacter) && IsText(rest) ? BlockLine::Data
                                                                                      : BlockLine::Refused;
}

/// The line `line` of a Base64 block, as bsdtar takes it: measured on each byte value in a line, on empty lines and on
/// lines of padding.
BlockLine TakeBase64Line(vyr::ByteRange line)
{
    if (line.size() >= sizeof kBase64End && std::equal(std::begin(kBase64End), std::end(kBase64End), line.begin()))
        return BlockLine::End;
    return std::all_of(line.begin(), line.end(), IsBase64Character) ? BlockLine::Data : BlockLine::Refused;
}

/// Whether the file is text from its start to the block at `position`, as the predicate reads it: its first bytes and
/// those right in front of the block. Missing bytes count as text.
bool TextInFront(const CarriedHeader& carried)
{
    if (carried.position == 0)
        return true;
    if (!carried.file || !Spend(carried, 2 * kOutOfViewCost))
        return !carried.file;
    std::array<std::uint8_t, kCheckReach> buffer;
    const auto near = static_cast<std::size_t>(std::min<std::uint64_t>(carried.position, kCheckReach));
    const vyr::MutableByteRange bytes = vyr::MutableByteRange(buffer).first(near);
    if (vyr::FAILED(ReadExact(*carried.file, carried.position - near, bytes)))
        return true;
    if (!IsLineEnd(bytes.back()) || !IsText(bytes))
        return false;
    return vyr::FAILED(ReadExact(*carried.file, 0, bytes)) || IsText(bytes);
}

/// The longest line of a block that the walk reads at a time, and the longest that it follows: encoders write lines of
/// 61 and 76 characters, and a line that runs on past this many counts.
constexpr std::uint64_t kLineReach = 64 << 10;

/// A block whose opening line lies whole in covered bytes in front of a room, in a file of text in front of it, as
/// bsdtar from a file and from a pipe takes it: it decodes the lines behind it, however many, and reads what they hold
/// as any archive that it knows, which the carry does not follow; it stops at a line that ends the data ("`" or a
/// space alone for the traditional form, "====" for Base64) or one that it refuses, and then writes nothing of what it
/// decodes behind that. So the block carries bsdtar on into the room where its lines go on, each as bsdtar takes it,
/// from the opening line to the room; one that ends in covered bytes, as its tool writes it, opens nothing there (a
/// block behind it opens as one of its own). The lines are read on through the file (CoveredAt), however far in front
/// of the room the block ends.
template <std::size_t kMagicSize, BlockLine (*kTakeLine)(vyr::ByteRange)>
bool CarryBlock(const CarriedHeader& carried)
{
    const vyr::ByteRange held = CarriedBytes(carried);
    const std::size_t fixed = kMagicSize + kModeDigits + 1;
    // An opening line that runs on into the room the forger ends as he likes.
    if (held.size() <= fixed)
        return true;
    const vyr::ByteRange mode = held.subspan(kMagicSize, kModeDigits);
    if (!std::all_of(mode.begin(), mode.end(), [](std::uint8_t byte) { return byte >= '0' && byte <= '7'; }) ||
        held[fixed - 1] != ' ' || IsLineEnd(held[fixed]))
        return false;
    const auto* at = std::find_if(held.begin() + static_cast<std::ptrdiff_t>(fixed), held.end(), IsLineEnd);
    if (!std::all_of(held.begin(), at, IsPrintable) || !TextInFront(carried))
        return false;
    // An opening line that runs on past the bytes held counts, as it does into the room.
    if (at == held.end())
        return Spend(carried, held.size());
    // A carriage return, a line feed, or both, end a line; the last line, cut by the room, the forger ends.
    std::uint64_t lineEnd = static_cast<std::uint64_t>(at - held.begin());
    for (;;)
    {
        // The bytes from the line's end on, as far as a short line reaches and then the longest, or to the room.
        vyr::ByteRange bytes;
        const std::uint8_t* begin = nullptr;
        const std::uint8_t* end = nullptr;
        for (const std::uint64_t reach : {kLineReach / 16, kLineReach})
        {
            const std::optional<vyr::ByteRange> read =
                CoveredAt(carried, lineEnd, std::min(reach, carried.toRoom - lineEnd));
            // Bytes that cannot be read count.
            if (!read)
                return Spend(carried, lineEnd);
            bytes = *read;
            begin = bytes.data();
            if (begin != bytes.data() + bytes.size() && *begin == '\r')
                ++begin;
            if (begin != bytes.data() + bytes.size() && *begin == '\n')
                ++begin;
            end = std::find_if(begin, bytes.data() + bytes.size(), IsLineEnd);
            if (end != bytes.data() + bytes.size() || lineEnd + bytes.size() == carried.toRoom)
                break;
        }
        const std::uint64_t walked = lineEnd + static_cast<std::uint64_t>(end - bytes.data());
        const bool runsOn = end == bytes.data() + bytes.size();
        if (runsOn || kTakeLine(vyr::ByteRange(begin, end)) != BlockLine::Data)
            return Spend(carried, walked) && runsOn;
        lineEnd = walked;
    }
}

// bsdtar takes a block only in a file of text from its start, which no file that 7z recognises is (an executable, an
// installer, a cabinet, a zip, a catalogue): the carry counts in a part that readers write out, or a file that 7z does
// not recognise, alone.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Uuencoded, kUuencodedMagic, DetectBlock<sizeof kUuencodedMagic>, 0, nullptr, kReachBefore, 0, 0,
     CarryBlock<sizeof kUuencodedMagic, TakeUuLine>, UINT64_MAX, OpeningLineExtent, UINT64_MAX, StreamSpan{}, true,
     true},
    {UncoveredArchive::Uuencoded, kBase64Magic, DetectBlock<sizeof kBase64Magic>, 0, nullptr, kReachBefore, 0, 0,
     CarryBlock<sizeof kBase64Magic, TakeBase64Line>, UINT64_MAX, OpeningLineExtent, UINT64_MAX, StreamSpan{}, true,
     true},
};

} // namespace

constinit const ArchiveKind kUuencodedKind = {
    "uuencoded block",
    "bsdtar from a file and from a pipe",
    "a line that opens it anywhere in a file of printable lines in front of it; in covered bytes in front of a room "
    "of a part or a file that 7z does not recognise, however far in, where its lines go on to the room as bsdtar takes "
    "them (CarryBlock)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
