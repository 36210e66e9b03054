// BinHex 4.0: the text that opens an encoded Macintosh file, as unar finds it in the first 512 KiB of any file.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/kinds/crc.h"
#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <array>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// The line in front of the encoded data, as BinHex writes it up to its version: unar asks for all of these bytes and
// one more, then a line that starts with ':' and whose encoded header's CRC holds.
constexpr std::uint8_t kBinHexText[] = {'(', 'T', 'h', 'i', 's', ' ', 'f', 'i', 'l', 'e', ' ', 'm', 'u', 's',
                                        't', ' ', 'b', 'e', ' ', 'c', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd',
                                        ' ', 'w', 'i', 't', 'h', ' ', 'B', 'i', 'n', 'H', 'e', 'x'};
/// The text's first bytes, by which the search finds it: no longer than the search of covered bytes that hashing
/// hands over keeps across the joins of its runs (CoveredSightings), and the check then asks for the rest.
constexpr vyr::ByteRange kBinHexSignature = vyr::ByteRange(kBinHexText).first(15);
/// unar reads the first 512 KiB of a file that it does not know otherwise and looks there for the text and the data.
constexpr std::uint64_t kBinHexSearchEnd = 0x80000;
/// The byte behind the text that unar passes over, whatever it is, before it looks for the end of the text's line.
constexpr std::size_t kBinHexTextLineRest = 1;
constexpr std::uint8_t kBinHexColon = ':';
/// The characters that stand for six bits each, in their order.
constexpr char kBinHexAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr std::size_t kBinHexAlphabetSize = 64;
constexpr unsigned kBinHexBitsPerCharacter = 6;
/// A byte that repeats the one in front of it as often as the next byte says, less one; itself where that is 0.
constexpr std::uint8_t kBinHexRunMarker = 0x90;
/// The longest name that unar takes.
constexpr std::size_t kBinHexLongestName = 63;
/// Behind the name: a version byte, type and creator, flags, the lengths of the data and resource forks, the CRC.
constexpr std::size_t kBinHexHeaderAfterName = 1 + 4 + 4 + 2 + 4 + 4;
constexpr std::size_t kBinHexCrcSize = 2;

std::uint64_t BinHexReach(bool /*executable*/)
{
    return kBinHexSearchEnd;
}

bool IsLineEnd(std::uint8_t byte)
{
    return byte == '\r' || byte == '\n';
}

bool IsBlank(std::uint8_t byte)
{
    return IsLineEnd(byte) || byte == ' ' || byte == '\t';
}

/// How a decoding of the encoded characters ended.
enum class BinHexEnd : std::uint8_t
{
    /// The bytes wanted were decoded.
    Done,
    /// A colon ended the characters first.
    Colon,
    /// The bytes ended first.
    Cut,
};

/// Decodes encoded characters as unar does, each byte with the run-length escapes undone, a run of bytes at a time:
/// what a character leaves of a byte, and a run's marker, carry on to the next run, so that the characters of a text
/// longer than a window are decoded a window at a time.
class BinHexDecoder
{
public:
    /// Decodes the characters of `text` from `at` and hands each byte to `put` with the offset of the character that
    /// completes it, until `put` wants no more (answers false), a colon ends the characters or the text ends. unar
    /// passes over every other byte that is not of the alphabet, any number of them: line ends, white space, NULs,
    /// bytes from 0x7F. `at` ends where the decoding ended.
    template <class Put>
    BinHexEnd Decode(vyr::ByteRange text, std::size_t& at, const Put& put)
    {
        static constexpr auto kValues = [] {
            std::array<std::int8_t, 256> values{};
            values.fill(-1);
            for (std::size_t index = 0; index < kBinHexAlphabetSize; ++index)
                values[static_cast<std::uint8_t>(kBinHexAlphabet[index])] = static_cast<std::int8_t>(index);
            return values;
        }();
        for (; at < text.size(); ++at)
        {
            const std::int8_t value = kValues[text[at]];
            if (value < 0 && text[at] == kBinHexColon)
                return BinHexEnd::Colon;
            if (value < 0)
                continue;
            bits_ = (bits_ << kBinHexBitsPerCharacter) | static_cast<std::uint32_t>(value);
            held_ += kBinHexBitsPerCharacter;
            if (held_ < 8)
                continue;
            held_ -= 8;
            const auto byte = static_cast<std::uint8_t>(bits_ >> held_);
            bits_ &= (1U << held_) - 1;
            bool more = true;
            if (run_)
            {
                run_ = false;
                if (byte == 0)
                    more = put(*(last_ = kBinHexRunMarker), at);
                for (unsigned repeat = 1; repeat < byte && last_ && more; ++repeat)
                    more = put(*last_, at);
            }
            else if (byte == kBinHexRunMarker)
            {
                run_ = true;
            }
            else
            {
                more = put(*(last_ = byte), at);
            }
            if (!more)
            {
                ++at;
                return BinHexEnd::Done;
            }
        }
        return BinHexEnd::Cut;
    }

private:
    std::uint32_t bits_ = 0;
    unsigned held_ = 0;
    bool run_ = false;
    std::optional<std::uint8_t> last_;
};

/// The header that the encoded characters from `at` give: its bytes, as many as its name's length asks for, and the
/// offset of the last character that they need; none where a colon ends the characters first or the name is too long,
/// and `cut` where the bytes end first.
struct DecodedHeader
{
    std::array<std::uint8_t, 1 + kBinHexLongestName + kBinHexHeaderAfterName + kBinHexCrcSize> bytes{};
    std::size_t size = 0;
    std::size_t lastCharacter = 0;
    bool cut = false;

    vyr::ByteRange Bytes() const noexcept { return vyr::ByteRange(bytes).first(size); }
};

/// Takes the decoded bytes into `header` as far as its name's length asks for: whether it wants more. A name longer
/// than unar takes leaves `size` at 1 and wants none.
bool TakeHeaderByte(DecodedHeader& header, std::size_t& wanted, std::uint8_t byte, std::size_t character)
{
    header.bytes[header.size++] = byte;
    header.lastCharacter = character;
    if (header.size == 1)
        wanted = byte <= kBinHexLongestName ? 1 + byte + kBinHexHeaderAfterName + kBinHexCrcSize : 0;
    return header.size < wanted;
}

std::optional<DecodedHeader> DecodeBinHexHeader(vyr::ByteRange text, std::size_t at)
{
    DecodedHeader header;
    std::size_t wanted = 1;
    const BinHexEnd end = BinHexDecoder().Decode(text, at, [&](std::uint8_t byte, std::size_t character) {
        return TakeHeaderByte(header, wanted, byte, character);
    });
    if (end == BinHexEnd::Colon || wanted == 0)
        return std::nullopt;
    header.cut = end == BinHexEnd::Cut;
    return header;
}

/// Whether the header's CRC holds.
bool HasRightCrc(const DecodedHeader& header)
{
    const vyr::ByteRange covered = header.Bytes().first(header.size - kBinHexCrcSize);
    return ItuCrc16(covered) == vyr::LoadBe<std::uint16_t>(header.Bytes(), covered.size());
}

/// Where the colon in front of the encoded characters lies, behind the text at the start of `text`: behind any byte
/// after the text, the rest of its line and blank lines or white space. None where another byte stands there, and
/// `text.size()` where the bytes end first.
std::optional<std::size_t> FindColon(vyr::ByteRange text)
{
    if (text.size() < sizeof kBinHexText)
        return text.size();
    if (!std::equal(std::begin(kBinHexText), std::end(kBinHexText), text.begin()))
        return std::nullopt;
    std::size_t at = sizeof kBinHexText + kBinHexTextLineRest;
    while (at < text.size() && !IsLineEnd(text[at]))
        ++at;
    while (at < text.size() && IsBlank(text[at]))
        ++at;
    if (at < text.size() && text[at] != kBinHexColon)
        return std::nullopt;
    return std::min(at, text.size());
}

/// Measured on unar and lsar, in plain files, in MZ files and behind DER, for the text at every place up to 512 KiB,
/// whatever lies in front: they take the text, any byte behind it, the rest of its line, blank lines or white space,
/// then a colon and encoded characters, any other bytes but a colon between them, whose header names a file of at most
/// 63 bytes and holds its CRC, each character of it in the first 512 KiB; whatever the type, creator, flags and the
/// forks' lengths. A check that reaches its end before the header's counts it.
vyr::result_t DetectBinHex(const ArchiveProbe& probe)
{
    const std::uint64_t rest = probe.fileSize - probe.position;
    const auto held = static_cast<std::size_t>(std::min<std::uint64_t>(rest, kCheckReach));
    const std::optional<vyr::ByteRange> text = Front(probe, held);
    if (!text)
        return vyr::sFalse;
    // Bytes that the check does not reach may hold the rest: the header counts then.
    const vyr::result_t unseen = held < rest ? vyr::sOK : vyr::sFalse;
    const std::optional<std::size_t> colon = FindColon(*text);
    if (!colon)
        return vyr::sFalse;
    if (*colon >= held)
        return unseen;
    const std::optional<DecodedHeader> header = DecodeBinHexHeader(*text, *colon + 1);
    if (!header)
        return vyr::sFalse;
    if (header->cut)
        return unseen;
    if (probe.position + header->lastCharacter >= kBinHexSearchEnd)
        return vyr::sFalse;
    return Found(HasRightCrc(*header));
}

/// The text as far as the last character of the header that it encodes, as the predicate finds it.
std::uint64_t BinHexHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const vyr::ByteRange text = held.subspan(at);
    const std::optional<std::size_t> colon = FindColon(text);
    if (!colon || *colon >= text.size())
        return kHeaderUnseen;
    const std::optional<DecodedHeader> header = DecodeBinHexHeader(text, *colon + 1);
    return header && !header->cut ? WithinSearch(header->lastCharacter + 1) : kHeaderUnseen;
}

/// Where the forks' lengths lie in the header, behind the name.
constexpr std::size_t kBinHexForksFromName = 1 + 4 + 4 + 2;

/// The bytes that unar writes behind the header: the data fork, and the resource fork behind the data fork's CRC, which
/// it writes beside the file (".rsrc") where it holds any.
std::uint64_t WrittenForks(const DecodedHeader& header)
{
    const vyr::ByteRange bytes = header.Bytes();
    const std::size_t lengths = 1 + bytes[0] + kBinHexForksFromName;
    const std::uint64_t data = vyr::LoadBe<std::uint32_t>(bytes, lengths);
    const std::uint64_t resource = vyr::LoadBe<std::uint32_t>(bytes, lengths + sizeof(std::uint32_t));
    return resource == 0 ? data : data + kBinHexCrcSize + resource;
}

/// A text whose signature lies whole in covered bytes in front of a room, in the first 512 KiB of any file: measured on
/// unar, it decodes the forks' characters behind the header as it decodes the header's, through whatever bytes lie
/// between them, however far into the file, and writes the data fork and the resource fork as long as the header
/// states them; a colon ends the characters, and unar writes the forks as far as they came. So the text carries unar
/// on into the room where the colon in front of the header, the header or the forks, up to their last byte, run on
/// into it, with no colon in covered bytes on the way. An executable's certificate table holds DER between an overlay
/// and the room: a colon there (any 0x3A byte) ends unar's reading of a text in the overlay, as it was measured to.
/// The colon and the header lie within unar's search; the forks' characters are read on through the file up to the
/// room (CoveredFrom), a window at a time, as long as they are.
bool CarryBinHex(const CarriedHeader& carried)
{
    // The pass takes no text that starts past unar's search: what of the search lies in front of the room. A room that
    // starts within the search leaves the colon or the header that reach it to the forger.
    if (carried.position >= kBinHexSearchEnd)
        return false;
    const std::uint64_t searched = std::min(carried.toRoom, kBinHexSearchEnd - carried.position);
    const bool roomInSearch = carried.position + carried.toRoom < kBinHexSearchEnd;
    const std::optional<vyr::ByteRange> front = CoveredAt(carried, 0, searched);
    if (!front)
        return true;
    const vyr::ByteRange text = *front;
    const std::optional<std::size_t> colon = FindColon(text);
    if (!colon)
        return false;
    if (*colon >= text.size())
        return roomInSearch;
    // The header, then the forks, decoded in one run: a character may hold bits of both, and a run the header's last
    // byte.
    BinHexDecoder decoder;
    DecodedHeader header;
    std::size_t wanted = 1;
    std::uint64_t forks = 0;
    bool refused = false;
    std::size_t at = *colon + 1;
    BinHexEnd end = decoder.Decode(text, at, [&](std::uint8_t byte, std::size_t character) {
        if (header.size < wanted)
        {
            if (TakeHeaderByte(header, wanted, byte, character))
                return true;
            refused =
                wanted == 0 || carried.position + header.lastCharacter >= kBinHexSearchEnd || !HasRightCrc(header);
            forks = refused ? 0 : WrittenForks(header);
            return forks != 0;
        }
        return --forks != 0;
    });
    if (!Spend(carried, at - *colon) || refused)
        return false;
    if (header.size < wanted)
        return end == BinHexEnd::Cut && roomInSearch;
    // The forks' characters behind the search, as far as they go.
    for (std::uint64_t read = text.size(); end == BinHexEnd::Cut;)
    {
        const vyr::ByteRange more = CoveredFrom(carried, read, kCarriedWindow);
        if (more.empty())
            return true;
        at = 0;
        end = decoder.Decode(more, at, [&](std::uint8_t, std::size_t) { return --forks != 0; });
        if (!Spend(carried, at))
            return false;
        read += more.size();
    }
    return false;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::BinHex, kBinHexSignature, DetectBinHex, 0, BinHexReach, kReachBefore, 0, 0, CarryBinHex,
     UINT64_MAX, BinHexHeaderExtent, kBinHexSearchEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kBinHexKind = {
    "BinHex 4.0",
    "unar, lsar",
    "its text starting in the first 512 KiB of any file, and its header's characters there too; in covered bytes in "
    "front of a room, its text in the first 512 KiB, where the header or its forks, as long as it states them, run on "
    "into the room with no colon between (CarryBinHex)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
