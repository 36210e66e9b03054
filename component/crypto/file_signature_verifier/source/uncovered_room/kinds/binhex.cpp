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
constexpr std::uint8_t kBinHexMagic[] = {'(', 'T', 'h', 'i', 's', ' ', 'f', 'i', 'l', 'e', ' ', 'm', 'u', 's',
                                         't', ' ', 'b', 'e', ' ', 'c', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd',
                                         ' ', 'w', 'i', 't', 'h', ' ', 'B', 'i', 'n', 'H', 'e', 'x'};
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

/// The header that the encoded characters from `at` give: its bytes, as many as its name's length asks for, and the
/// offset of the last character that they need; none where a colon ends the characters first or the name is too long,
/// and `cut` where the bytes end first. unar passes over every other byte that is not of the alphabet, any number of
/// them: line ends, white space, NULs, bytes from 0x7F.
struct DecodedHeader
{
    std::array<std::uint8_t, 1 + kBinHexLongestName + kBinHexHeaderAfterName + kBinHexCrcSize> bytes{};
    std::size_t size = 0;
    std::size_t lastCharacter = 0;
    bool cut = false;
};

std::optional<DecodedHeader> DecodeBinHexHeader(vyr::ByteRange text, std::size_t at)
{
    static constexpr auto kValues = [] {
        std::array<std::int8_t, 256> values{};
        values.fill(-1);
        for (std::size_t index = 0; index < kBinHexAlphabetSize; ++index)
            values[static_cast<std::uint8_t>(kBinHexAlphabet[index])] = static_cast<std::int8_t>(index);
        return values;
    }();
    DecodedHeader header;
    std::size_t wanted = 1;
    std::uint32_t bits = 0;
    unsigned held = 0;
    bool run = false;
    const auto put = [&](std::uint8_t byte) {
        if (header.size < wanted)
            header.bytes[header.size++] = byte;
        if (header.size == 1)
            wanted = header.bytes[0] <= kBinHexLongestName
                         ? 1 + header.bytes[0] + kBinHexHeaderAfterName + kBinHexCrcSize
                         : 0;
    };
    for (; at < text.size() && header.size < wanted; ++at)
    {
        const std::int8_t value = kValues[text[at]];
        if (value < 0 && text[at] == kBinHexColon)
            return std::nullopt;
        if (value < 0)
            continue;
        bits = (bits << kBinHexBitsPerCharacter) | static_cast<std::uint32_t>(value);
        held += kBinHexBitsPerCharacter;
        if (held < 8)
            continue;
        held -= 8;
        const auto byte = static_cast<std::uint8_t>(bits >> held);
        bits &= (1U << held) - 1;
        header.lastCharacter = at;
        if (run)
        {
            run = false;
            if (byte == 0)
                put(kBinHexRunMarker);
            for (unsigned more = 1; more < byte && header.size > 0; ++more)
                put(header.bytes[header.size - 1]);
        }
        else if (byte == kBinHexRunMarker)
        {
            run = true;
        }
        else
        {
            put(byte);
        }
        if (wanted == 0)
            return std::nullopt;
    }
    header.cut = header.size < wanted;
    return header;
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
    std::size_t at = sizeof kBinHexMagic + kBinHexTextLineRest;
    while (at < held && !IsLineEnd((*text)[at]))
        ++at;
    while (at < held && IsBlank((*text)[at]))
        ++at;
    if (at >= held)
        return unseen;
    if ((*text)[at] != kBinHexColon)
        return vyr::sFalse;
    const std::optional<DecodedHeader> header = DecodeBinHexHeader(*text, at + 1);
    if (!header)
        return vyr::sFalse;
    if (header->cut)
        return unseen;
    if (probe.position + header->lastCharacter >= kBinHexSearchEnd)
        return vyr::sFalse;
    const vyr::ByteRange bytes = vyr::ByteRange(header->bytes).first(header->size);
    const vyr::ByteRange covered = bytes.first(bytes.size() - kBinHexCrcSize);
    return Found(ItuCrc16(covered) == vyr::LoadBe<std::uint16_t>(bytes, covered.size()));
}

/// The text as far as the last character of the header that it encodes, as the predicate finds it.
std::uint64_t BinHexHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const vyr::ByteRange text = held.subspan(at);
    std::size_t colon = sizeof kBinHexMagic + kBinHexTextLineRest;
    while (colon < text.size() && !IsLineEnd(text[colon]))
        ++colon;
    while (colon < text.size() && IsBlank(text[colon]))
        ++colon;
    if (colon >= text.size() || text[colon] != kBinHexColon)
        return kHeaderUnseen;
    const std::optional<DecodedHeader> header = DecodeBinHexHeader(text, colon + 1);
    return header && !header->cut ? WithinSearch(header->lastCharacter + 1) : kHeaderUnseen;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::BinHex, kBinHexMagic, DetectBinHex, 0, BinHexReach, kReachBefore, 0, 0, nullptr, 0,
     BinHexHeaderExtent},
};

} // namespace

constinit const ArchiveKind kBinHexKind = {
    "BinHex 4.0",
    "unar, lsar",
    "its text starting in the first 512 KiB of any file, and its header's characters there too",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
