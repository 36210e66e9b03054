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

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Uuencoded, kUuencodedMagic, DetectBlock<sizeof kUuencodedMagic>, 0, nullptr, kReachBefore, 0, 0,
     nullptr, 0, OpeningLineExtent},
    {UncoveredArchive::Uuencoded, kBase64Magic, DetectBlock<sizeof kBase64Magic>, 0, nullptr, kReachBefore, 0, 0,
     nullptr, 0, OpeningLineExtent},
};

} // namespace

constinit const ArchiveKind kUuencodedKind = {
    "uuencoded block",
    "bsdtar from a file and from a pipe",
    "a line that opens it anywhere in a file of printable lines in front of it",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
