// cpio: ASCII and binary headers, which GNU cpio finds at any byte of any file given on its standard input, and 7z at
// the start of a file and at any byte of a file whose type it does not know.
#include "uncovered_room/kinds/cpio.h"

#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/kinds/tar.h"
#include "uncovered_room/kinds/tar_checksum_search.h"
#include "uncovered_room/probe_reading.h"
#include "uncovered_room/room_windows.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// cpio: the "new" header ("070701", or "070702" with a CRC) of thirteen fields of eight hexadecimal digits; the
// portable one ("070707") of ten fields of octal digits; the binary one of thirteen 16-bit fields, in either byte
// order. The name follows the header, and the data the name, each padded in the new form to a multiple of four bytes
// from the header's start and in the binary one to an even byte.
constexpr std::uint8_t kCpioAsciiMagic[] = {'0', '7', '0', '7', '0'};
constexpr std::size_t kCpioAsciiMagicSize = 6;
constexpr std::size_t kCpioAsciiKindField = 5;
constexpr std::uint8_t kCpioBinaryLeMagic[] = {0xC7, 0x71};
constexpr std::uint8_t kCpioBinaryBeMagic[] = {0x71, 0xC7};
/// GNU cpio looks for a header only where at least this many bytes are left.
constexpr std::size_t kCpioLeast = kCpioAsciiMagicSize;

constexpr std::size_t kNewHeaderSize = 110;
constexpr std::size_t kNewDigits = 8;
constexpr std::size_t kNewModeField = 1;
constexpr std::size_t kNewFileSizeField = 6;
constexpr std::size_t kNewRdevMajorField = 9;
constexpr std::size_t kNewNameSizeField = 11;
constexpr std::uint64_t kNewNameAlignment = 4;
constexpr unsigned kHexadecimalBits = 4;

constexpr std::size_t kOldHeaderSize = 76;
/// The widths of the portable header's fields: dev, ino, mode, uid, gid, nlink, rdev, mtime, namesize, filesize.
constexpr std::array<std::size_t, 10> kOldWidths = {6, 6, 6, 6, 6, 6, 6, 11, 6, 11};
constexpr std::size_t kOldModeField = 2;
constexpr std::size_t kOldNameSizeField = 8;
constexpr std::size_t kOldFileSizeField = 9;
constexpr unsigned kOctalBits = 3;

constexpr std::size_t kBinaryHeaderSize = 26;
constexpr std::size_t kBinaryModeField = 6;
constexpr std::size_t kBinaryNameSizeField = 20;
constexpr std::size_t kBinaryFileSizeField = 22;
constexpr std::uint64_t kBinaryNameAlignment = 2;

/// The file types of a mode that GNU cpio makes: FIFO, character device, directory, block device, regular file,
/// symbolic link and socket. It writes nothing for the other seven.
constexpr unsigned kModeTypeShift = 12;
constexpr unsigned kModeTypeMask = 0xF;
constexpr std::uint16_t kWrittenTypes =
    (1U << 1) | (1U << 2) | (1U << 4) | (1U << 6) | (1U << 8) | (1U << 10) | (1U << 12);
constexpr unsigned kRegularType = 8;
constexpr unsigned kSymbolicLinkType = 10;
/// The character and block devices, of which alone 7z takes a new header that starts an archive with a device's major
/// number (it refuses one of any other type there, and passes over the number further on).
constexpr std::array<bool, kModeTypeMask + 1> kDeviceTypes = {false, false, true, false, false, false, true};
/// 7z refuses a header whose mode does not fit in 16 bits, as no file system's mode does.
constexpr std::uint64_t kSevenZipLargestMode = 0xFFFF;
/// As much of a name as the check reads: enough to tell the names that GNU cpio writes nothing for.
constexpr std::size_t kNameLook = 64;
constexpr std::uint8_t kTrailerName[] = {'T', 'R', 'A', 'I', 'L', 'E', 'R', '!', '!', '!'};

/// What a header says of its member.
struct CpioHeader
{
    std::uint64_t mode = 0;
    std::uint64_t nameSize = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;
    std::uint64_t headerSize = 0;
    std::uint64_t alignment = 1;

    [[nodiscard]] unsigned Type() const noexcept { return (mode >> kModeTypeShift) & kModeTypeMask; }
    /// Where the name ends, with its padding; none past 64 bits.
    [[nodiscard]] std::optional<std::uint64_t> NameEnd() const noexcept
    {
        const std::optional<std::uint64_t> end = vyr::CheckedAdd(headerSize, nameSize);
        if (!end || *end > UINT64_MAX - alignment)
            return std::nullopt;
        return vyr::CheckedAdd(position, *end + (alignment - *end % alignment) % alignment);
    }
    /// Where the data behind the name ends, with its padding.
    [[nodiscard]] std::optional<std::uint64_t> DataEnd() const noexcept
    {
        const std::optional<std::uint64_t> name = NameEnd();
        if (!name || fileSize > UINT64_MAX - alignment)
            return std::nullopt;
        return vyr::CheckedAdd(*name, fileSize + (alignment - fileSize % alignment) % alignment);
    }
};

/// The fixed part of a header of an ASCII or the binary form, which starts with its magic.
constexpr std::size_t HeaderSize(CpioForm form) noexcept
{
    return form == CpioForm::OldAscii ? kOldHeaderSize : form == CpioForm::Binary ? kBinaryHeaderSize : kNewHeaderSize;
}

/// The header of an ASCII or the binary form at `position`, from its fixed part, each field read as GNU cpio reads it.
CpioHeader ParseHeader(CpioForm form, vyr::ByteRange header, std::uint64_t position)
{
    if (form == CpioForm::OldAscii)
    {
        std::array<std::uint64_t, kOldWidths.size()> fields{};
        std::size_t at = kCpioAsciiMagicSize;
        for (std::size_t index = 0; index < kOldWidths.size(); ++index)
        {
            fields[index] = ReadCpioNumber(header.subspan(at, kOldWidths[index]), kOctalBits);
            at += kOldWidths[index];
        }
        return {
            fields[kOldModeField], fields[kOldNameSizeField], fields[kOldFileSizeField], position, kOldHeaderSize, 1};
    }
    if (form == CpioForm::Binary)
    {
        const bool bigEndian = header[0] == kCpioBinaryBeMagic[0];
        const auto word = [&header, bigEndian](std::size_t at) -> std::uint64_t {
            return bigEndian ? vyr::LoadBe<std::uint16_t>(header, at) : vyr::LoadLe<std::uint16_t>(header, at);
        };
        constexpr unsigned kHalfBits = 16;
        return {word(kBinaryModeField),
                word(kBinaryNameSizeField),
                (word(kBinaryFileSizeField) << kHalfBits) | word(kBinaryFileSizeField + 2),
                position,
                kBinaryHeaderSize,
                kBinaryNameAlignment};
    }
    const auto field = [&header](std::size_t index) {
        return ReadCpioNumber(header.subspan(kCpioAsciiMagicSize + index * kNewDigits, kNewDigits), kHexadecimalBits);
    };
    return {field(kNewModeField), field(kNewNameSizeField), field(kNewFileSizeField), position,
            kNewHeaderSize,       kNewNameAlignment};
}

/// The form that a header's magic names.
CpioForm AsciiForm(std::uint8_t kind) noexcept
{
    return kind == '1'   ? CpioForm::NewAscii
           : kind == '2' ? CpioForm::CrcAscii
           : kind == '7' ? CpioForm::OldAscii
                         : CpioForm::None;
}

/// Whether GNU cpio writes the member of a header that it has read: a name that lies in the file with its padding, of
/// a type that it makes, that writes something, and for a symbolic link the target behind it.
vyr::result_t WritesMember(const ArchiveProbe& probe, const CpioHeader& header)
{
    if (header.nameSize == 0 || !(kWrittenTypes & (1U << header.Type())))
        return vyr::sFalse;
    const std::optional<std::uint64_t> nameEnd = header.NameEnd();
    if (!nameEnd || *nameEnd > probe.fileSize)
        return vyr::sFalse;
    if (header.Type() == kSymbolicLinkType && header.fileSize > probe.fileSize - *nameEnd)
        return vyr::sFalse;
    std::uint8_t buffer[kNameLook];
    const std::size_t look = static_cast<std::size_t>(std::min<std::uint64_t>(header.nameSize, kNameLook));
    vyr::ByteRange name;
    VYR_PASS_IF_FAILED(At(probe, header.position + header.headerSize, vyr::MutableByteRange(buffer).first(look), name));
    return Found(CpioNameWritesMember(name, look == header.nameSize));
}

/// The longest name, and the longest part of one between slashes, of a file that GNU cpio writes: a name of PATH_MAX
/// bytes or more with its NUL, or with a part longer than NAME_MAX, it cannot open, and writes nothing for it.
constexpr std::size_t kLongestWrittenName = 4095;
constexpr std::size_t kLongestWrittenPart = 255;
/// What the walk from header to header (CpioStream::FindWrittenFromRoom) charges the checks' budget for a header that
/// starts in the room: finding it, reading its fixed part and its name's first bytes.
constexpr std::uint64_t kWalkedHeaderCost = 256;
/// Of a member's data that runs past the end of the stream, GNU cpio writes the blocks of this size that lie whole in
/// front of the stream's last byte, from the data's start, and no more.
constexpr std::uint64_t kCpioWrittenBlock = 512;

/// Whether a name, as far as it is known (up to its NUL, or all of `text` where the rest lies in the room), is one
/// that GNU cpio may open: neither too long nor with a part too long.
bool OpensName(vyr::ByteRange text) noexcept
{
    if (text.size() > kLongestWrittenName)
        return false;
    std::size_t part = 0;
    for (const std::uint8_t byte : text)
    {
        part = byte == '/' ? 0 : part + 1;
        if (part > kLongestWrittenPart)
            return false;
    }
    return true;
}

/// Whether GNU cpio writes a byte of the room as a member's data of `size` bytes from `begin`, in a stream of
/// `fileSize` bytes.
bool WritesDataFromRoom(const vyr::vector_t<StreamSpan>& room, std::uint64_t begin, std::uint64_t size,
                        std::uint64_t fileSize) noexcept
{
    if (size == 0 || begin >= fileSize)
        return false;
    std::uint64_t written = size;
    if (size > fileSize - begin)
        written = (fileSize - begin - 1) / kCpioWrittenBlock * kCpioWrittenBlock;
    return FirstRoomByte(room, begin) - begin < written;
}

/// Counts where a reader comes to the header and writes something for it: GNU cpio, reading the file as a stream,
/// only to headers of the form of the first that it meets and in front of where it stops; and 7z, which opens the first
/// archive that it takes (SevenZipCpio) at any byte of a file's first 8 MiB, whatever came before it: told no type in a
/// file whose type it does not know, and told -tcpio in any file, a JAR, an APK's signing block, a cabinet or a XAR
/// archive among them. At a file's start it takes the same headers as further on, so a file that holds only a trailer
/// opens empty.
vyr::result_t ReachedByAReader(const ArchiveProbe& probe, CpioForm form, vyr::result_t writes)
{
    VYR_PASS_IF_FAILED(writes);
    bool reaches = writes == vyr::sOK;
    if (reaches && probe.cpio)
        VYR_PASS_IF_FAILED(probe.cpio->Reaches(form, probe.position, reaches));
    if (reaches || probe.position >= kSevenZipSearchEnd)
        return Found(reaches);
    if (!probe.sevenZipCpio)
        return probe.position == 0 ? vyr::sOK : writes;
    VYR_PASS_IF_FAILED(probe.sevenZipCpio->Writes(probe.position, reaches));
    return Found(reaches);
}

/// Whether a header reaches into the room, its fixed part or its name, where it starts in covered bytes in front of it.
/// GNU cpio reads a header through the bytes that follow its magic, covered or not, so a forger who finds a magic among
/// covered bytes, as a JAR's name or a digest may hold one, writes the fields behind it in the room.
bool ReachesRoom(const ArchiveProbe& probe, const CpioHeader& header)
{
    if (probe.roomAt <= probe.position)
        return true;
    const std::uint64_t covered = probe.roomAt - probe.position;
    return covered < header.headerSize || header.nameSize > covered - header.headerSize;
}

/// How far in front of the room a header may start: its fixed part and as much of its name as a check looks at.
constexpr std::uint64_t ReachBefore(CpioForm form) noexcept
{
    return HeaderSize(form) + kNameLook - 1;
}

/// GNU cpio takes an ASCII header of each form whatever its fields hold, each read as ReadCpioNumber reads it, and
/// writes its member as WritesMember says. 7z, at the start of any file and further on in a file whose type it does not
/// know, takes one of the first archive that it takes (SevenZipCpio).
vyr::result_t DetectCpioAscii(const ArchiveProbe& probe)
{
    const auto magic = Front(probe, kCpioAsciiMagicSize);
    if (!magic)
        return vyr::sFalse;
    const CpioForm form = AsciiForm((*magic)[kCpioAsciiKindField]);
    if (form == CpioForm::None)
        return vyr::sFalse;
    const auto header = Front(probe, HeaderSize(form));
    if (!header)
        return vyr::sFalse;
    const CpioHeader read = ParseHeader(form, *header, probe.position);
    if (!ReachesRoom(probe, read))
        return vyr::sFalse;
    return ReachedByAReader(probe, form, WritesMember(probe, read));
}

/// GNU cpio takes a binary header by its magic in either byte order, whatever its fields hold; 7z one of the first
/// archive that it takes (SevenZipCpio), as for an ASCII header.
vyr::result_t DetectCpioBinary(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kBinaryHeaderSize);
    if (!header)
        return vyr::sFalse;
    const CpioHeader read = ParseHeader(CpioForm::Binary, *header, probe.position);
    if (!ReachesRoom(probe, read))
        return vyr::sFalse;
    return ReachedByAReader(probe, CpioForm::Binary, WritesMember(probe, read));
}

/// An ASCII header whose fixed part lies whole in covered bytes in front of a room of a file that 7z does not
/// recognise: 7z, and GNU cpio reading the part from its start, read its name and write its member's data by its
/// size, covered or not, so the header carries them into the room where its name or its data runs on into it. A
/// trailer ends the archive; the header behind data that ends in covered bytes the pass takes as a header of its own.
bool CarryCpioHeader(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    if (held.size() < kCpioAsciiMagicSize)
        return false;
    const CpioForm form = AsciiForm(held[kCpioAsciiKindField]);
    const std::uint64_t headerSize = HeaderSize(form);
    if (form == CpioForm::None || carried.toRoom < headerSize || held.size() < headerSize)
        return false;
    const CpioHeader read = ParseHeader(form, held.first(headerSize), 0);
    if (read.nameSize == 0)
        return false;
    // The name, read whatever it holds; then the data from the name's padded end.
    const std::optional<std::uint64_t> nameEnd = read.NameEnd();
    if (!nameEnd || read.nameSize > std::min<std::uint64_t>(carried.toRoom, held.size()) - headerSize)
        return true;
    if (read.nameSize >= sizeof kTrailerName &&
        std::ranges::equal(held.subspan(headerSize, sizeof kTrailerName), kTrailerName))
        return false;
    return read.fileSize != 0 && (*nameEnd >= carried.toRoom || read.fileSize > carried.toRoom - *nameEnd);
}

/// The types of a binary member whose data 7z writes out as a file: all but a FIFO, a folder and a symbolic link.
constexpr std::uint16_t kSevenZipDataTypes = static_cast<std::uint16_t>(~((1U << 1) | (1U << 4) | (1U << 10)));
constexpr unsigned kRegularFileType = 8;

/// Whether 7z writes the data of a binary header that lies whole in covered bytes on into the room (SevenZipCpio): a
/// member of a type whose data it writes as a file, a name that ends with its only NUL (as far as 7z looks) padded with
/// a zero, as far as the name lies in covered bytes (`covered` of them from the header's start); data that runs into
/// the room, behind which the second header that 7z wants of a binary archive lies in the file; within 7z's search.
bool SevenZipWritesCarriedBinary(const CarriedHeader& carried, const CpioHeader& read, std::uint64_t covered)
{
    if (!(kSevenZipDataTypes & (1U << read.Type())) || read.fileSize == 0 || carried.position >= kSevenZipSearchEnd)
        return false;
    const std::optional<std::uint64_t> dataEnd = read.DataEnd();
    constexpr std::uint64_t kLeastSecondHeader = kBinaryHeaderSize + kBinaryNameAlignment;
    if (!dataEnd || *dataEnd <= carried.toRoom || carried.position > carried.fileSize ||
        *dataEnd > carried.fileSize - carried.position ||
        kLeastSecondHeader > carried.fileSize - carried.position - *dataEnd)
        return false;
    const std::uint64_t nameEnd = kBinaryHeaderSize + read.nameSize;
    if (nameEnd > covered)
        return true;
    const vyr::ByteRange name = carried.held.subspan(kBinaryHeaderSize, static_cast<std::size_t>(read.nameSize));
    const vyr::ByteRange looked =
        name.first(static_cast<std::size_t>(std::min<std::uint64_t>(name.size() - 1, kNameLook)));
    if (name.back() != 0 || std::find(looked.begin(), looked.end(), 0) != looked.end())
        return false;
    return nameEnd % kBinaryNameAlignment == 0 || nameEnd == covered || carried.held[nameEnd] == 0;
}

/// Whether GNU cpio, reading the part from its start, comes to a binary header that lies whole in covered bytes and
/// writes its data on into the room: a regular file (it makes the other types with no data of theirs in them) whose
/// name writes a member, as far as it lies in covered bytes, and whose data runs into the room, however far past the
/// file's end it says it goes (GNU cpio writes what there is).
bool GnuCpioWritesCarriedBinary(const CarriedHeader& carried, const CpioHeader& read, std::uint64_t covered)
{
    if (read.Type() != kRegularFileType || read.fileSize == 0)
        return false;
    const std::uint64_t nameEnd = kBinaryHeaderSize + read.nameSize;
    if (nameEnd <= covered)
    {
        const vyr::ByteRange name = carried.held.subspan(kBinaryHeaderSize, static_cast<std::size_t>(read.nameSize));
        const std::uint64_t dataStart = *read.NameEnd();
        if (!CpioNameWritesMember(name, true) ||
            (dataStart < carried.toRoom && read.fileSize <= carried.toRoom - dataStart))
            return false;
    }
    bool reaches = true;
    if (carried.cpio && vyr::FAILED(carried.cpio->Reaches(CpioForm::Binary, carried.position, reaches)))
        return true;
    return reaches;
}

/// A binary header whose fixed part lies whole in covered bytes in front of a room of a file that 7z does not
/// recognise. Its magic of two bytes lies in covered bytes of any kind by chance (an installer database's streams
/// hold one), so it counts only where a reader takes the whole header and writes its data from the room: 7z
/// (SevenZipWritesCarriedBinary) or GNU cpio (GnuCpioWritesCarriedBinary), as measured on headers that GNU cpio made
/// of each mode's type, names of no NUL, of NULs behind the name and of none but a NUL, and sizes past the file's end.
bool CarryCpioBinaryHeader(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    if (carried.toRoom < kBinaryHeaderSize || held.size() < kBinaryHeaderSize)
        return false;
    const CpioHeader read = ParseHeader(CpioForm::Binary, held.first(kBinaryHeaderSize), 0);
    if (read.nameSize == 0)
        return false;
    const std::uint64_t covered = std::min<std::uint64_t>(carried.toRoom, held.size());
    if (carried.spent)
        *carried.spent += std::min<std::uint64_t>(read.nameSize, covered - kBinaryHeaderSize);
    return SevenZipWritesCarriedBinary(carried, read, covered) || GnuCpioWritesCarriedBinary(carried, read, covered);
}

/// GNU cpio reads the file from its start through whatever lies in front of a header, and writes a member whose data
/// runs from covered bytes into the room from a header of each form at 7, 9, 17 and 33 MiB into it alike, where 7z
/// stops at 8 MiB: a carried header counts however far in.
constexpr std::uint64_t kGnuCpioSearchEnd = UINT64_MAX;

// The carries count only in a file that 7z does not recognise. In any other, 7z told -tcpio writes no member of a
// header that lies in its covered bytes, and GNU cpio's reading from its start is followed header by header
// (CpioStream::FindWrittenFromRoom); the carries would take names and types of which neither writes anything from the
// room there (too long a name, a folder's or a FIFO's data), and the binary one's walk a header in a real signed
// installer's streams of which GNU cpio writes nothing.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Cpio, kCpioAsciiMagic, DetectCpioAscii, 0, nullptr, ReachBefore(CpioForm::NewAscii), 0, 0,
     CarryCpioHeader, UINT64_MAX, nullptr, kGnuCpioSearchEnd, StreamSpan{}, true},
    {UncoveredArchive::Cpio, kCpioBinaryLeMagic, DetectCpioBinary, 0, nullptr, ReachBefore(CpioForm::Binary), 0, 0,
     CarryCpioBinaryHeader, UINT64_MAX, nullptr, kGnuCpioSearchEnd, StreamSpan{}, true},
    {UncoveredArchive::Cpio, kCpioBinaryBeMagic, DetectCpioBinary, 0, nullptr, ReachBefore(CpioForm::Binary), 0, 0,
     CarryCpioBinaryHeader, UINT64_MAX, nullptr, kGnuCpioSearchEnd, StreamSpan{}, true},
};
static_assert(ReachBefore(CpioForm::NewAscii) <= kReachBefore && ReachBefore(CpioForm::OldAscii) <= kReachBefore);

/// The three magics that FindCpioMagic looks for: the ASCII one, then the binary one of either byte order.
constexpr std::size_t kCpioMagics = 3;

/// Where the magic `which` (of kCpioMagics) first starts in [from, to) with at least kCpioLeast bytes of the stream
/// behind it, an ASCII one only of a form that GNU cpio tells; UINT64_MAX where it does not.
std::uint64_t FirstCpioMagic(vyr::ByteRange bytes, std::uint64_t offset, std::uint64_t from, std::uint64_t to,
                             std::uint64_t fileSize, std::size_t which)
{
    if (fileSize < kCpioLeast)
        return UINT64_MAX;
    const vyr::ByteRange magic = which == 0   ? vyr::ByteRange(kCpioAsciiMagic)
                                 : which == 1 ? vyr::ByteRange(kCpioBinaryLeMagic)
                                              : vyr::ByteRange(kCpioBinaryBeMagic);
    const std::size_t magicSize = which == 0 ? kCpioAsciiMagicSize : magic.size();
    const std::uint64_t last = std::min(to, fileSize - kCpioLeast + 1);
    const std::uint8_t* const end =
        bytes.begin() + std::min<std::uint64_t>(bytes.size(), last - std::min(last, offset) + magicSize - 1);
    for (const std::uint8_t* hit = bytes.begin() + (from - offset);; ++hit)
    {
        hit = FindMagic(hit, end, magic);
        if (hit == end)
            return UINT64_MAX;
        const std::uint64_t at = offset + static_cast<std::uint64_t>(hit - bytes.begin());
        if (which != 0)
            return at;
        // A magic whose form's byte lies past the bytes held lies past every place that their callers ask about.
        if (at >= to || bytes.end() - hit <= static_cast<std::ptrdiff_t>(kCpioAsciiKindField))
            return UINT64_MAX;
        if (AsciiForm(hit[kCpioAsciiKindField]) != CpioForm::None)
            return at;
    }
}

/// The first place in [from, to) where a cpio magic starts with at least kCpioLeast bytes of the stream behind it,
/// and its form; `to` and None when there is none. With `memo` (of these bytes), a magic that it holds from a place
/// at or in front of `from` is taken from it: the first place at or behind that one is the first at or behind `from`
/// too, where it lies at or behind `from`, and none where there was none. Else the bytes are scanned to their end,
/// whatever `to`, and the place kept: what lies in [from, to) of it is the search's answer.
std::pair<std::uint64_t, CpioForm> FindCpioMagic(vyr::ByteRange bytes, std::uint64_t offset, std::uint64_t from,
                                                 std::uint64_t to, std::uint64_t fileSize,
                                                 CpioMagicMemo* memo = nullptr)
{
    std::pair<std::uint64_t, CpioForm> first{to, CpioForm::None};
    for (std::size_t which = 0; which < kCpioMagics; ++which)
    {
        std::uint64_t at = 0;
        if (!memo)
            at = FirstCpioMagic(bytes, offset, from, to, fileSize, which);
        else
        {
            if (memo->from[which] == CpioMagicMemo::kUnasked || from < memo->from[which] || from > memo->at[which])
            {
                memo->from[which] = from;
                memo->at[which] = FirstCpioMagic(bytes, offset, from, UINT64_MAX, fileSize, which);
            }
            at = memo->at[which];
        }
        if (at < first.first)
            first = {at, which == 0 ? AsciiForm(bytes[static_cast<std::size_t>(at - offset) + kCpioAsciiKindField])
                                    : CpioForm::Binary};
    }
    return first;
}

} // namespace

vyr::result_t HeldReads::View(std::uint64_t at, std::size_t size, vyr::ByteRange& bytes)
{
    if (size == 0 || size > kBlock || !vyr::RangeFits(at, size, fileSize_))
        return vyr::errUnspecified;
    if (at < heldAt_ || at - heldAt_ + size > held_.size())
    {
        held_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(fileSize_ - at, kBlock)));
        heldAt_ = at;
        if (const vyr::result_t read = ReadExact(file_, at, held_); read != vyr::sOK)
        {
            held_.clear();
            return read;
        }
    }
    bytes = vyr::ByteRange(held_).subspan(static_cast<std::size_t>(at - heldAt_), size);
    return vyr::sOK;
}

vyr::result_t HeldReads::Read(std::uint64_t at, vyr::MutableByteRange bytes)
{
    if (bytes.empty() || bytes.size() > kBlock || !vyr::RangeFits(at, bytes.size(), fileSize_))
        return ReadExact(file_, at, bytes);
    vyr::ByteRange held;
    VYR_PASS_IF_FAILED(View(at, bytes.size(), held));
    std::memcpy(bytes.data(), held.data(), bytes.size());
    return vyr::sOK;
}

std::uint64_t ReadCpioNumber(vyr::ByteRange field, unsigned bitsPerDigit) noexcept
{
    const auto* digit = std::find_if(field.begin(), field.end(), [](std::uint8_t byte) { return byte != ' '; });
    std::uint64_t value = 0;
    for (; digit != field.end() && *digit != 0; ++digit)
    {
        const std::uint8_t byte = *digit;
        unsigned number = 0;
        if (byte >= '0' && byte <= '9')
            number = byte - '0';
        else if ((byte | ' ') >= 'a' && (byte | ' ') <= 'f')
            number = (byte | ' ') - 'a' + 10;
        else
            // The digits so far have been moved up already, as though another one followed.
            break;
        value += number;
        if (digit + 1 == field.end() || digit[1] == 0)
            break;
        value <<= bitsPerDigit;
    }
    return value;
}

bool CpioNameWritesMember(vyr::ByteRange name, bool whole) noexcept
{
    const auto* const end = std::find(name.begin(), name.end(), 0);
    const vyr::ByteRange text = name.first(static_cast<std::size_t>(end - name.begin()));
    if (text.empty())
        return false;
    // A name longer than the look is none of those below.
    if (end == name.end() && !whole)
        return true;
    if (text.size() == sizeof kTrailerName && std::memcmp(text.data(), kTrailerName, sizeof kTrailerName) == 0)
        return false;
    // Only ".", ".." and empty parts between slashes: a folder that is there already.
    std::size_t part = 0;
    for (std::size_t index = 0; index <= text.size(); ++index)
    {
        if (index < text.size() && text[index] != '/')
        {
            if (text[index] != '.' || ++part > 2)
                return true;
            continue;
        }
        part = 0;
    }
    return false;
}

vyr::result_t CpioStream::Reaches(CpioForm form, std::uint64_t position, bool& reaches)
{
    if (!found_)
    {
        VYR_PASS_IF_FAILED(FindFirst());
        found_ = true;
        from_ = firstAt_;
    }
    if (first_ != form)
    {
        // None only where the pass found no header, which `position` is: then nothing is certain.
        reaches = first_ == CpioForm::None;
        return vyr::sOK;
    }
    while (!done_ && from_ <= position)
    {
        std::uint64_t at = 0;
        VYR_PASS_IF_FAILED(FindNext(from_, position + 1, at));
        if (at > position)
        {
            // No header of the form up to `position`: the next search starts behind it.
            from_ = at;
            break;
        }
        read_.push_back(at);
        std::uint64_t next = 0;
        if (read_.size() <= kMostSteps)
            VYR_PASS_IF_FAILED(ReadOn(at, next));
        stops_ = next == kStops;
        done_ = next == 0 || stops_;
        from_ = next;
    }
    // Each header that GNU cpio reads is reached, and so is every place behind one whose reading is not certain; a
    // header that the data of another covers, or that lies behind the archive's end, is not.
    reaches = std::binary_search(read_.begin(), read_.end(), position) ||
              (done_ && !stops_ && !read_.empty() && position > read_.back());
    return vyr::sOK;
}

namespace {

/// The fields of a tar header that GNU cpio reads: the name, the member's size, in octal, and its type.
constexpr std::size_t kTarNameSize = 100;
constexpr std::size_t kTarSizeField = 124;
constexpr std::size_t kTarSizeWidth = 12;
constexpr std::size_t kTarTypeField = 156;

/// The member's size that a tar header states, as GNU cpio reads it.
std::uint64_t TarMemberSize(vyr::ByteRange header) noexcept
{
    return ReadCpioNumber(header.subspan(kTarSizeField, kTarSizeWidth), kOctalBits);
}

/// Whether a tar header is of a link, a device, a folder or a FIFO, which GNU cpio makes with no data of theirs.
bool TarMakesNoData(vyr::ByteRange header) noexcept
{
    return header[kTarTypeField] >= '1' && header[kTarTypeField] <= '6';
}

} // namespace

vyr::result_t CpioStream::ReadsTarDataInto(std::uint64_t roomBegin, std::optional<std::uint64_t>& header)
{
    header.reset();
    bool reached = false;
    if (roomBegin < kTarHeaderSize)
        return vyr::sOK;
    VYR_PASS_IF_FAILED(Reaches(CpioForm::Tar, roomBegin - 1, reached));
    if (first_ != CpioForm::Tar || read_.empty() || read_.front() >= roomBegin)
        return vyr::sOK;
    // Whether the header at `at` lies whole in front of the room and its member's data runs on into it.
    const auto runsInto = [this, roomBegin, &header](std::uint64_t at) -> vyr::result_t {
        if (at + kTarHeaderSize > roomBegin)
            return vyr::sOK;
        std::uint8_t block[kTarHeaderSize];
        VYR_PASS_IF_FAILED(ReadExact(file_, at, block));
        if (!TarMakesNoData(block) && TarMemberSize(block) > roomBegin - at - kTarHeaderSize)
            header = at;
        return vyr::sOK;
    };
    const std::uint64_t last = *std::prev(std::lower_bound(read_.begin(), read_.end(), roomBegin));
    if (!done_ || stops_ || last != read_.back())
        return runsInto(last);
    // Behind the last header that the walk follows, GNU cpio may meet any tar block whose checksum holds.
    for (std::uint64_t from = last; !header && from + kTarHeaderSize <= roomBegin;)
    {
        const std::uint64_t to = roomBegin - kTarHeaderSize + 1;
        std::uint64_t at = 0;
        VYR_PASS_IF_FAILED(FindNext(from, to, at));
        if (at >= to)
            break;
        VYR_PASS_IF_FAILED(runsInto(at));
        from = at + 1;
    }
    return vyr::sOK;
}

/// GNU cpio looks at each byte in turn for the ASCII magics, then the binary one, then a tar block whose checksum holds
/// (TarHeadersByChecksum), and reads headers of the first form it meets alone.
vyr::result_t CpioStream::FindFirst()
{
    first_ = CpioForm::None;
    const vyr::result_t walked = ForEachRoomWindow(
        file_, fileSize_, StreamSpan{0, fileSize_}, kTarHeaderSize - 1, [this](const RoomWindow& window) {
            const std::uint64_t begin = window.positions.begin;
            const auto [magic, form] =
                FindCpioMagic(window.bytes, window.offset, begin, window.positions.end, fileSize_);
            const std::optional<std::uint64_t> tar = tarChecksums_.Find(window, origin_, begin, magic, false);
            if (!tar && form == CpioForm::None)
                return vyr::sOK;
            first_ = tar ? CpioForm::Tar : form;
            firstAt_ = tar ? *tar : magic;
            return vyr::sFalse;
        });
    return walked == vyr::sFalse ? vyr::sOK : walked;
}

/// Headers of the stream's form only: its own ASCII magic, either binary one, or a tar block whose checksum holds. The
/// bytes are read a window at a time and kept, so that a walk from header to header reads each once.
vyr::result_t CpioStream::FindNext(std::uint64_t from, std::uint64_t to, std::uint64_t& at)
{
    to = std::min(to, fileSize_);
    for (std::uint64_t begin = from; begin < to;)
    {
        // The held bytes hold whole each header that starts among the positions, or go on to the stream's end.
        std::uint64_t heldEnd = heldAt_ + held_.size();
        if (begin < heldAt_ || begin >= heldEnd || (heldEnd < fileSize_ && begin + kTarHeaderSize > heldEnd))
        {
            held_.resize(static_cast<std::size_t>(
                std::min<std::uint64_t>(fileSize_, begin + kHashWindowSize + kTarHeaderSize - 1) - begin));
            heldMagics_ = {};
            VYR_PASS_IF_FAILED(ReadExact(file_, begin, held_));
            heldAt_ = begin;
            heldEnd = heldAt_ + held_.size();
        }
        const std::uint64_t positionsEnd = std::min(to, heldEnd == fileSize_ ? heldEnd : heldEnd - kTarHeaderSize + 1);
        std::optional<std::uint64_t> found;
        if (first_ == CpioForm::Tar)
            found = tarChecksums_.Find(RoomWindow{held_, heldAt_, {begin, positionsEnd}}, origin_, begin, positionsEnd,
                                       false);
        // Another form's magic is passed over.
        for (std::uint64_t next = begin; first_ != CpioForm::Tar && !found && next < positionsEnd;)
        {
            const auto [magic, form] = FindCpioMagic(held_, heldAt_, next, positionsEnd, fileSize_, &heldMagics_);
            if (form == first_)
                found = magic;
            next = magic + 1;
        }
        if (found)
        {
            at = *found;
            return vyr::sOK;
        }
        begin = positionsEnd;
    }
    at = to;
    return vyr::sOK;
}

/// GNU cpio reads the name behind the header, and stops where it runs past the end of the stream or is the archive's
/// end; then it reads the data of a regular file, a link or a member of a type that it does not make, and stops where
/// that runs past the end, but not that of a folder. Whether it reads the data of the other types depends on whether
/// it makes them, so what follows is not certain.
vyr::result_t CpioStream::ReadOn(std::uint64_t at, std::uint64_t& next)
{
    next = kStops;
    std::uint8_t buffer[kTarHeaderSize];
    const std::size_t headerSize = first_ == CpioForm::Tar ? kTarHeaderSize : HeaderSize(first_);
    if (!vyr::RangeFits(at, headerSize, fileSize_))
        return vyr::sOK;
    const vyr::MutableByteRange header = vyr::MutableByteRange(buffer).first(headerSize);
    VYR_PASS_IF_FAILED(reads_.Read(at, header));
    const auto isTrailer = [](vyr::ByteRange name) {
        return name.size() >= sizeof kTrailerName && std::memcmp(name.data(), kTrailerName, sizeof kTrailerName) == 0 &&
               (name.size() == sizeof kTrailerName || name[sizeof kTrailerName] == 0);
    };
    if (first_ == CpioForm::Tar)
    {
        constexpr std::uint64_t kBlock = kTarHeaderSize;
        if (isTrailer(vyr::ByteRange(header).first(kTarNameSize)))
            return vyr::sOK;
        // Links, devices, folders and FIFOs.
        if (TarMakesNoData(header))
        {
            next = 0;
            return vyr::sOK;
        }
        const std::uint64_t size = TarMemberSize(header);
        if (size > fileSize_)
            return vyr::sOK;
        const std::uint64_t end = at + kBlock + (size + kBlock - 1) / kBlock * kBlock;
        if (end > fileSize_)
            return vyr::sOK;
        // A block of zeros where the next header stands ends the archive, where zeros that it passes over in looking
        // for a header do not.
        if (vyr::RangeFits(end, kBlock, fileSize_))
        {
            VYR_PASS_IF_FAILED(reads_.Read(end, header));
            if (std::all_of(header.begin(), header.end(), [](std::uint8_t byte) { return byte == 0; }))
                return vyr::sOK;
        }
        next = end;
        return vyr::sOK;
    }
    const CpioHeader read = ParseHeader(first_, header, at);
    if (read.nameSize == 0)
    {
        next = 0;
        return vyr::sOK;
    }
    const std::optional<std::uint64_t> nameEnd = read.NameEnd();
    if (!nameEnd || *nameEnd > fileSize_)
        return vyr::sOK;
    const std::size_t look = static_cast<std::size_t>(std::min<std::uint64_t>(read.nameSize, kNameLook));
    VYR_PASS_IF_FAILED(reads_.Read(at + read.headerSize, vyr::MutableByteRange(buffer).first(look)));
    const vyr::ByteRange name = vyr::ByteRange(buffer).first(look);
    if (isTrailer(name))
        return vyr::sOK;
    constexpr unsigned kFolderType = 4;
    constexpr std::uint16_t kDataRead =
        static_cast<std::uint16_t>(~((1U << 1) | (1U << 2) | (1U << kFolderType) | (1U << 6) | (1U << 12)));
    if (read.Type() == kFolderType)
    {
        next = *nameEnd;
        return vyr::sOK;
    }
    // A FIFO, a device or a socket whose name is there already (dots and slashes alone, or none) it passes over as
    // a regular file, as root and as a user alike; one of another name it makes, if it may.
    if (!(kDataRead & (1U << read.Type())) && CpioNameWritesMember(name, look == read.nameSize))
    {
        next = 0;
        return vyr::sOK;
    }
    const std::optional<std::uint64_t> dataEnd = read.DataEnd();
    if (dataEnd && *dataEnd <= fileSize_)
        next = *dataEnd;
    return vyr::sOK;
}

vyr::result_t CpioStream::FindWrittenFromRoom(const vyr::vector_t<StreamSpan>& room, std::uint64_t budget,
                                              std::uint64_t& spent, UncoveredFinding& finding)
{
    if (room.empty())
        return vyr::sOK;
    if (!found_)
    {
        VYR_PASS_IF_FAILED(FindFirst());
        found_ = true;
        from_ = firstAt_;
    }
    if (first_ == CpioForm::None)
        return vyr::sOK;
    // No header behind the room's last byte reaches into it. The places where GNU cpio may go on looking, in order.
    const std::uint64_t end = room.back().end;
    vyr::vector_t<std::uint64_t> pending{firstAt_};
    const auto add = [&pending](std::uint64_t next) {
        const auto* const place = std::lower_bound(pending.begin(), pending.end(), next);
        if (place == pending.end() || *place != next)
            pending.insert(place, next);
    };
    std::uint64_t last = UINT64_MAX;
    const std::size_t headerSize = first_ == CpioForm::Tar ? kTarHeaderSize : HeaderSize(first_);
    while (!pending.empty())
    {
        const std::uint64_t from = pending.front();
        pending.erase(pending.begin());
        std::uint64_t at = 0;
        VYR_PASS_IF_FAILED(FindNext(from, end, at));
        // The places behind find no header in front of the room's end either.
        if (at >= end)
            break;
        // Each place taken finds the header found from one in front of it, or one behind.
        if (at == last)
            continue;
        last = at;
        // Headers that the signer wrote the walk follows whatever their number; those of the room count against the
        // checks' budget, as the search's candidates do.
        if (FirstRoomByte(room, at) - at < headerSize)
        {
            spent += kWalkedHeaderCost;
            if (spent > budget)
            {
                finding = {UncoveredArchive::CrowdedRoom, at};
                return vyr::sOK;
            }
        }
        bool writes = false;
        VYR_PASS_IF_FAILED(WritesFromRoom(at, room, writes));
        if (writes)
        {
            finding = {first_ == CpioForm::Tar ? UncoveredArchive::Tar : UncoveredArchive::Cpio, at};
            return vyr::sOK;
        }
        std::uint64_t next = 0;
        VYR_PASS_IF_FAILED(ReadOn(at, next));
        if (next == 0)
        {
            std::array<std::uint64_t, 2> alternatives{};
            VYR_PASS_IF_FAILED(FindAlternatives(at, alternatives));
            for (const std::uint64_t alternative : alternatives)
                add(alternative);
        }
        else if (next != kStops)
            add(next);
    }
    return vyr::sOK;
}

/// GNU cpio writes a name from the room where the name's bytes in front of the room hold no NUL and the forger may end
/// it there as one that it opens; it writes data from the room where the name lies whole in covered bytes, is one that
/// it writes and opens, and the data of a regular file, by its size, reaches into the room, or a link's target does
/// with no NUL in front of the room (of a link only where it lies in the stream). A tar header names its member in its
/// own fixed part, and writes data of any type but links, devices, folders and FIFOs.
vyr::result_t CpioStream::WritesFromRoom(std::uint64_t at, const vyr::vector_t<StreamSpan>& room, bool& writes)
{
    writes = false;
    std::uint8_t buffer[kTarHeaderSize];
    const std::size_t headerSize = first_ == CpioForm::Tar ? kTarHeaderSize : HeaderSize(first_);
    if (!vyr::RangeFits(at, headerSize, fileSize_) || FirstRoomByte(room, at) - at < headerSize)
        return vyr::sOK;
    const vyr::MutableByteRange header = vyr::MutableByteRange(buffer).first(headerSize);
    VYR_PASS_IF_FAILED(reads_.Read(at, header));
    if (first_ == CpioForm::Tar)
    {
        if (CpioWritesTarMember(header) && !TarMakesNoData(header))
            writes = WritesDataFromRoom(room, at + kTarHeaderSize, TarMemberSize(header), fileSize_);
        return vyr::sOK;
    }
    const CpioHeader read = ParseHeader(first_, header, at);
    const std::optional<std::uint64_t> nameEnd = read.NameEnd();
    if (read.nameSize == 0 || !(kWrittenTypes & (1U << read.Type())) || !nameEnd || *nameEnd > fileSize_)
        return vyr::sOK;
    const std::uint64_t nameAt = at + read.headerSize;
    const std::uint64_t toRoom = FirstRoomByte(room, nameAt) - nameAt;
    std::uint8_t name[kLongestWrittenName + 1];
    const auto look = static_cast<std::size_t>(std::min<std::uint64_t>({read.nameSize, toRoom, sizeof name}));
    VYR_PASS_IF_FAILED(reads_.Read(nameAt, vyr::MutableByteRange(name).first(look)));
    const vyr::ByteRange covered = vyr::ByteRange(name).first(look);
    const auto* const nul = std::find(covered.begin(), covered.end(), 0);
    const vyr::ByteRange text = covered.first(static_cast<std::size_t>(nul - covered.begin()));
    if (nul == covered.end() && toRoom < read.nameSize)
    {
        writes = OpensName(text);
        return vyr::sOK;
    }
    const bool whole = nul != covered.end() || look == read.nameSize;
    if (!whole || !OpensName(text) || !CpioNameWritesMember(text, true))
        return vyr::sOK;
    // A binary header's magic is two bytes, which a large file holds by chance many times over. GNU cpio writes the
    // data of one whose size runs past the end of the file, but such a header counts only where its member lies within
    // the file, as one that cpio wrote does: a chance header early in an honest package, whose size runs past its end,
    // does not.
    const bool within = read.fileSize <= fileSize_ - *nameEnd;
    if (read.Type() == kRegularType && (within || first_ != CpioForm::Binary))
        writes = WritesDataFromRoom(room, *nameEnd, read.fileSize, fileSize_);
    if (read.Type() != kSymbolicLinkType || !within)
        return vyr::sOK;
    // A link's target ends at its first NUL, and the system makes none of PATH_MAX bytes or more.
    const std::uint64_t toTarget = FirstRoomByte(room, *nameEnd) - *nameEnd;
    if (toTarget >= read.fileSize || toTarget > kLongestWrittenName)
        return vyr::sOK;
    const vyr::MutableByteRange target = vyr::MutableByteRange(name).first(static_cast<std::size_t>(toTarget));
    VYR_PASS_IF_FAILED(reads_.Read(*nameEnd, target));
    writes = std::find(target.begin(), target.end(), 0) == target.end();
    return vyr::sOK;
}

vyr::result_t CpioStream::FindAlternatives(std::uint64_t at, std::array<std::uint64_t, 2>& next)
{
    next = {kStops, kStops};
    std::uint8_t buffer[kTarHeaderSize];
    const std::size_t headerSize = first_ == CpioForm::Tar ? kTarHeaderSize : HeaderSize(first_);
    const vyr::MutableByteRange header = vyr::MutableByteRange(buffer).first(headerSize);
    VYR_PASS_IF_FAILED(reads_.Read(at, header));
    if (first_ == CpioForm::Tar)
    {
        const std::uint64_t size = TarMemberSize(header);
        next[0] = at + kTarHeaderSize;
        if (size <= fileSize_)
            next[1] = next[0] + (size + kTarHeaderSize - 1) / kTarHeaderSize * kTarHeaderSize;
        return vyr::sOK;
    }
    const CpioHeader read = ParseHeader(first_, header, at);
    next = {read.NameEnd().value_or(kStops), read.DataEnd().value_or(kStops)};
    return vyr::sOK;
}

namespace {

/// The form of the header whose magic starts `magic`, one that the search found there, and whether it is a binary one
/// of the big-endian byte order.
std::pair<CpioForm, bool> FormOfMagic(vyr::ByteRange magic) noexcept
{
    if (magic[0] == kCpioBinaryLeMagic[0] || magic[0] == kCpioBinaryBeMagic[0])
        return {CpioForm::Binary, magic[0] == kCpioBinaryBeMagic[0]};
    return {AsciiForm(magic[kCpioAsciiKindField]), false};
}

/// Whether the bytes that pad a header's name, from `nameEnd` to its alignment, are zeros, as 7z asks of every header;
/// padding that runs past the file's end it is not known to refuse.
vyr::result_t NamePaddedWithZeros(HeldReads& file, std::uint64_t fileSize, const CpioHeader& header,
                                  std::uint64_t nameEnd, bool& padded)
{
    padded = true;
    const std::optional<std::uint64_t> paddedEnd = header.NameEnd();
    if (!paddedEnd || *paddedEnd > fileSize || *paddedEnd <= nameEnd)
        return vyr::sOK;
    std::uint8_t padding[kNewNameAlignment] = {};
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(*paddedEnd - nameEnd, sizeof padding));
    const vyr::MutableByteRange bytes = vyr::MutableByteRange(padding).first(size);
    VYR_PASS_IF_FAILED(file.Read(nameEnd, bytes));
    padded = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t byte) { return byte == 0; });
    return vyr::sOK;
}

} // namespace

/// What 7z reads of a header.
struct SevenZipCpio::Read
{
    Take take = Take::No;
    CpioHeader header;
    bool trailer = false;
    /// 7z writes something for it: a file, a link or a folder.
    bool writes = false;
};

/// Whether 7z, having read the header at `at`, writes a member whose header, name or data, as far as the file goes,
/// holds a byte of the room: one that it writes something for under a name that the system opens.
vyr::result_t SevenZipCpio::WritesFromRoom(std::uint64_t at, const Read& read, bool& writes)
{
    writes = false;
    if (read.trailer || !read.writes)
        return vyr::sOK;
    const CpioHeader& header = read.header;
    const std::uint64_t nameAt = at + header.headerSize;
    const std::uint64_t data = header.NameEnd().value_or(fileSize_);
    const std::uint64_t end = header.fileSize == 0 || data >= fileSize_
                                  ? nameAt + header.nameSize
                                  : data + std::min(header.fileSize, fileSize_ - data);
    if (FirstRoomByte(*room_, at) >= end)
        return vyr::sOK;
    std::uint8_t name[kLongestWrittenName + 1];
    const vyr::MutableByteRange text = vyr::MutableByteRange(name).first(
        static_cast<std::size_t>(std::min<std::uint64_t>(header.nameSize - 1, sizeof name)));
    VYR_PASS_IF_FAILED(reads_.Read(nameAt, text));
    writes = OpensName(
        vyr::ByteRange(text).first(static_cast<std::size_t>(std::find(text.begin(), text.end(), 0) - text.begin())));
    return vyr::sOK;
}

/// A header as 7z takes it (SevenZipCpio), `at` bytes into the file, of the form and byte order of the archive's first
/// (`first`: the archive's first header, where 7z tries the place).
vyr::result_t SevenZipCpio::ReadHeader(std::uint64_t at, CpioForm form, bool bigEndian, bool first, Read& read)
{
    read = {};
    const std::size_t headerSize = HeaderSize(form);
    if (!vyr::RangeFits(at, headerSize, fileSize_))
        return vyr::sOK;
    std::uint8_t buffer[kNewHeaderSize];
    const vyr::MutableByteRange header = vyr::MutableByteRange(buffer).first(headerSize);
    VYR_PASS_IF_FAILED(reads_.Read(at, header));
    if (form == CpioForm::Binary)
    {
        if (std::memcmp(header.data(), bigEndian ? kCpioBinaryBeMagic : kCpioBinaryLeMagic,
                        sizeof kCpioBinaryLeMagic) != 0)
            return vyr::sOK;
    }
    else
    {
        if (std::memcmp(header.data(), kCpioAsciiMagic, sizeof kCpioAsciiMagic) != 0 ||
            AsciiForm(header[kCpioAsciiKindField]) != form)
            return vyr::sOK;
        const bool hexadecimal = form != CpioForm::OldAscii;
        const auto isDigit = [hexadecimal](std::uint8_t byte) {
            return (byte >= '0' && byte <= (hexadecimal ? '9' : '7')) ||
                   (hexadecimal && (byte | ' ') >= 'a' && (byte | ' ') <= 'f');
        };
        if (!std::all_of(header.begin() + kCpioAsciiMagicSize, header.end(), isDigit))
            return vyr::sOK;
        // The new form without a CRC holds zeros in the check field.
        constexpr std::size_t kCheckField = kNewHeaderSize - kNewDigits;
        if (form == CpioForm::NewAscii &&
            ReadCpioNumber(vyr::ByteRange(header).subspan(kCheckField), kHexadecimalBits) != 0)
            return vyr::sOK;
    }
    read.header = ParseHeader(form, header, at);
    const CpioHeader& parsed = read.header;
    if (parsed.mode > kSevenZipLargestMode)
        return vyr::sOK;
    if (first && form != CpioForm::Binary && form != CpioForm::OldAscii && !kDeviceTypes[parsed.Type()] &&
        ReadCpioNumber(
            vyr::ByteRange(header).subspan(kCpioAsciiMagicSize + kNewRdevMajorField * kNewDigits, kNewDigits),
            kHexadecimalBits) != 0)
        return vyr::sOK;
    const std::optional<std::uint64_t> nameEnd = vyr::CheckedAdd(at + headerSize, parsed.nameSize);
    if (parsed.nameSize == 0 || !nameEnd || *nameEnd > fileSize_)
        return vyr::sOK;
    bool padded = true;
    VYR_PASS_IF_FAILED(NamePaddedWithZeros(reads_, fileSize_, parsed, *nameEnd, padded));
    if (!padded)
        return vyr::sOK;
    constexpr unsigned kFifoType = 1;
    constexpr unsigned kFolderType = 4;
    if ((parsed.Type() == kFifoType || parsed.Type() == kFolderType) && parsed.fileSize != 0)
        return vyr::sOK;
    // The name ends with its only NUL.
    std::uint8_t last = 0;
    VYR_PASS_IF_FAILED(reads_.Read(*nameEnd - 1, vyr::MutableByteRange(&last, 1)));
    if (last != 0)
        return vyr::sOK;
    std::uint8_t name[kNameLook];
    const std::uint64_t text = parsed.nameSize - 1;
    const std::size_t look = static_cast<std::size_t>(std::min<std::uint64_t>(text, kNameLook));
    VYR_PASS_IF_FAILED(reads_.Read(at + headerSize, vyr::MutableByteRange(name).first(look)));
    const vyr::ByteRange looked = vyr::ByteRange(name).first(look);
    if (std::find(looked.begin(), looked.end(), 0) != looked.end())
        return vyr::sOK;
    read.take = text > kNameLook ? Take::Unsure : Take::Yes;
    read.trailer = look == sizeof kTrailerName && text == look &&
                   std::memcmp(looked.data(), kTrailerName, sizeof kTrailerName) == 0;
    // A member of another type under a name of dots it writes as "_", under an empty one as the archive's name; a
    // folder of such a name it makes nowhere.
    read.writes = !read.trailer && (parsed.Type() != kFolderType || CpioNameWritesMember(looked, look == text));
    return vyr::sOK;
}

/// An ASCII archive opens with its first header that 7z takes, a binary one with its first two, either with a trailer
/// first; 7z stops at a header that it does not take, at the trailer and at the file's end, and writes out the members
/// in front.
vyr::result_t SevenZipCpio::Open(std::uint64_t at, bool& opens, bool& sure)
{
    std::uint8_t magic[kCpioAsciiMagicSize];
    VYR_PASS_IF_FAILED(reads_.Read(at, magic));
    const auto [form, bigEndian] = FormOfMagic(magic);
    const bool binary = form == CpioForm::Binary;
    const std::size_t before = written_.size();
    unsigned taken = 0;
    bool trailerFirst = false;
    sure = true;
    std::optional<std::uint64_t> fromRoom;
    for (std::uint64_t next = at;;)
    {
        // The walk from the room's side follows the headers that the signer wrote whatever their number.
        if (!room_ && taken == kMostSteps)
        {
            // Further than the check follows: every place from here on may be a member.
            everyPlaceFrom_ = std::min(everyPlaceFrom_, next);
            sure = false;
            break;
        }
        Read read;
        VYR_PASS_IF_FAILED(ReadHeader(next, form, bigEndian, next == at, read));
        if (read.take == Take::No)
            break;
        bool writesRoom = false;
        if (room_ && !fromRoom)
            VYR_PASS_IF_FAILED(WritesFromRoom(next, read, writesRoom));
        if (writesRoom)
            fromRoom = next;
        sure = sure && read.take == Take::Yes;
        if (read.trailer)
        {
            trailerFirst = taken == 0;
            ++taken;
            break;
        }
        ++taken;
        if (read.writes)
            written_.push_back(next);
        const std::optional<std::uint64_t> end = read.header.DataEnd();
        if (!end || *end >= fileSize_)
            break;
        next = *end;
    }
    // An archive that starts with its trailer opens, empty, whatever follows.
    opens = trailerFirst || taken >= (binary ? 2U : 1U);
    if (!opens)
        written_.resize(before);
    else if (fromRoom)
        fromRoom_ = fromRoom;
    return vyr::sOK;
}

/// Tries each place of the window that holds a cpio magic in turn, as 7z does: `stopped` once an archive surely opens
/// at one (7z tries no place behind an archive that opens) or, while FindWrittenFromRoom walks, one writes from the
/// room.
vyr::result_t SevenZipCpio::TryPlaces(const RoomWindow& window, bool& stopped)
{
    stopped = false;
    CpioMagicMemo magics;
    for (std::uint64_t next = window.positions.begin; next < window.positions.end;)
    {
        const auto [hit, form] =
            FindCpioMagic(window.bytes, window.offset, next, window.positions.end, fileSize_, &magics);
        if (form == CpioForm::None)
            break;
        bool opens = false;
        bool sure = false;
        VYR_PASS_IF_FAILED(Open(hit, opens, sure));
        if (fromRoom_ || (opens && sure))
        {
            stopped = true;
            break;
        }
        next = hit + 1;
    }
    return vyr::sOK;
}

vyr::result_t SevenZipCpio::FindWrittenFromRoom(const vyr::vector_t<StreamSpan>& room,
                                                std::optional<std::uint64_t>& found)
{
    found.reset();
    if (room.empty())
        return vyr::sOK;
    room_ = &room;
    // Where a header's fixed part, of the binary form at least, lies whole in covered bytes: one that reaches into the
    // room the search of the room judges.
    vyr::vector_t<StreamSpan> covered;
    for (const StreamSpan& span : CoveredSpans(room, std::min(fileSize_, kSevenZipSearchEnd + kBinaryHeaderSize)))
    {
        const StreamSpan starts = {
            span.begin,
            std::min(span.end - std::min<std::uint64_t>(span.end, kBinaryHeaderSize - 1), kSevenZipSearchEnd)};
        if (starts.begin < starts.end)
            covered.push_back(starts);
    }
    const vyr::result_t walked =
        ForEachRoomWindow(file_, fileSize_, covered, 0, kCpioAsciiMagicSize - 1, [this](const RoomWindow& window) {
            bool stopped = false;
            VYR_PASS_IF_FAILED(TryPlaces(window, stopped));
            return stopped ? vyr::sFalse : vyr::sOK;
        });
    room_ = nullptr;
    if (walked != vyr::sFalse)
        VYR_PASS_IF_FAILED(walked);
    found = fromRoom_;
    return vyr::sOK;
}

vyr::result_t SevenZipCpio::Writes(std::uint64_t position, bool& writes)
{
    // A header that 7z does not take, or takes and writes nothing for, it writes nothing for whatever lies in front of
    // it: the walk from the file's start is for the others alone.
    writes = false;
    if (!vyr::RangeFits(position, kCpioAsciiMagicSize, fileSize_))
        return vyr::sOK;
    std::uint8_t magic[kCpioAsciiMagicSize];
    VYR_PASS_IF_FAILED(reads_.Read(position, magic));
    const auto [form, bigEndian] = FormOfMagic(magic);
    Read read;
    VYR_PASS_IF_FAILED(ReadHeader(position, form, bigEndian, false, read));
    if (read.take == Take::No || !read.writes)
        return vyr::sOK;
    // The places not tried yet, a block of bytes at a time: each place's magic and form lie in the magic's bytes
    // behind it, so the runs of places tried need not be those of the search's windows.
    constexpr std::uint64_t kAfter = kCpioAsciiMagicSize - 1;
    for (const std::uint64_t end = std::min(fileSize_, position + 1); from_ < end;)
    {
        const StreamSpan places{from_, std::min(end, from_ + (HeldReads::kBlock - kAfter))};
        vyr::ByteRange bytes;
        VYR_PASS_IF_FAILED(places_.View(
            places.begin, static_cast<std::size_t>(std::min(fileSize_, places.end + kAfter) - places.begin), bytes));
        from_ = places.end;
        bool stopped = false;
        VYR_PASS_IF_FAILED(TryPlaces(RoomWindow{bytes, places.begin, places}, stopped));
        if (stopped)
            from_ = UINT64_MAX;
    }
    writes = position >= everyPlaceFrom_ || std::find(written_.begin(), written_.end(), position) != written_.end();
    return vyr::sOK;
}

constinit const ArchiveKind kCpioKind = {
    "cpio",
    "GNU cpio -id, reading the file on its standard input; 7z at the start of a file, at any byte of the first 8 MiB "
    "of a file that it does not know, and told -tcpio at any byte of the first 8 MiB of any file",
    "anywhere in any file, where GNU cpio comes to it (it reads headers of the form of the first that it meets and "
    "stops at one that runs past the end), and in the first 8 MiB of any file where 7z, told no type in a file that it "
    "does not know or told -tcpio in any other, opens the first archive that it takes, whatever came before it, where "
    "the header, the name with its padding and a link's target lie in the file, and at the start of any file where 7z "
    "opens an archive there; with its fixed part or its name in the room, "
    "so its magic up to 173 bytes (binary: 89) in front of it, over covered bytes; in covered bytes anywhere in front "
    "of a room, where GNU cpio comes to it and writes its name or data from the room (FindWrittenFromRoom); in covered "
    "bytes in front of a room of a file that 7z does not recognise, however far in (GNU cpio; 7z in the first 8 "
    "MiB), an ASCII header where its name or data runs on by its size into the room (CarryCpioHeader), and a binary "
    "one that 7z or GNU cpio takes whole (CarryCpioBinaryHeader); in covered bytes of a file that 7z recognises, of "
    "the first archive that 7z -tcpio opens in the first 8 MiB, where 7z writes a member's name or data from the room "
    "(SevenZipCpio::FindWrittenFromRoom)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
