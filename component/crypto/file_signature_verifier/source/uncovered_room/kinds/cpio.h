// What GNU cpio makes of a file given on its standard input: it passes over bytes until a header of one of its forms
// starts, reads headers of that form alone from then on, wherever each starts, and writes the member of each header
// that it takes. What 7z makes of a file that it does not recognise, and told -tcpio of any file: it tries each place
// of the first 8 MiB where a header's magic starts, in turn, and writes out the members of the first archive that opens
// there. A header counts where either would take it and write something for it, and only there.
#pragma once

#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/kinds/tar_checksum_search.h"

#include <vyr/vector.h>

#include <array>
#include <cstdint>
#include <optional>

namespace filesystem_services::file_signature_verifier::detail {

struct RoomWindow;

/// The forms of header that GNU cpio tells apart by their first bytes; binary headers of both byte orders are one.
enum class CpioForm : std::uint8_t
{
    None,
    NewAscii,
    CrcAscii,
    OldAscii,
    Binary,
    Tar,
};

/// A number as GNU cpio reads it from a field of ASCII digits: spaces in front; then digits of any hexadecimal value,
/// in either case, each `bitsPerDigit` bits wide (so an "octal" field takes 8, 9 and A to F as well), up to a NUL or
/// the field's end; another byte ends the number with the digits so far moved up by one more digit. A field of spaces
/// or one that starts with a NUL is 0; the value wraps at 64 bits.
std::uint64_t ReadCpioNumber(vyr::ByteRange field, unsigned bitsPerDigit) noexcept;

/// Whether a header's name, up to its first NUL and as far as `name` holds it (`whole`: all of it), makes GNU cpio
/// write something: one that is empty, "TRAILER!!!" (the archive's end) or made only of ".", ".." and slashes does not.
bool CpioNameWritesMember(vyr::ByteRange name, bool whole) noexcept;

/// Where each cpio magic (the ASCII one of a form that GNU cpio tells, and the binary one of either byte order) first
/// starts at or behind a place that a search of one run of bytes asked about, so that a search further on in the same
/// bytes scans none of them again. It holds for those bytes alone: whoever changes them clears it.
struct CpioMagicMemo
{
    static constexpr std::uint64_t kUnasked = UINT64_MAX;
    std::array<std::uint64_t, 3> from{kUnasked, kUnasked, kUnasked};
    std::array<std::uint64_t, 3> at{};
};

/// Reads of a file served from a block of it held in memory, read anew where a read falls outside it: a walk that
/// reads a header's fields one by one, header after header, reads the file once a block.
class HeldReads
{
public:
    HeldReads(IStreamReader& file, std::uint64_t fileSize) : file_(file), fileSize_(fileSize) {}

    static constexpr std::size_t kBlock = 64 * 1024;

    /// The `bytes.size()` bytes at `at`, as ReadExact reads them.
    vyr::result_t Read(std::uint64_t at, vyr::MutableByteRange bytes);
    /// The `size` bytes at `at`, at most a block of them that lie whole in the file, held until the next read.
    vyr::result_t View(std::uint64_t at, std::size_t size, vyr::ByteRange& bytes);

private:
    IStreamReader& file_;
    const std::uint64_t fileSize_;
    vyr::WindowBytes held_;
    std::uint64_t heldAt_ = 0;
};

/// What GNU cpio reads of a stream: the form of the first header it meets, found when first asked by one pass from the
/// stream's start to it, and how far it reads on from there.
class CpioStream
{
public:
    /// The stream's tar headers are found by `tarChecksums`, its byte 0 the file's byte `origin` there.
    CpioStream(IStreamReader& file, std::uint64_t fileSize, TarHeadersByChecksum& tarChecksums, std::uint64_t origin)
        : file_(file), fileSize_(fileSize), tarChecksums_(tarChecksums), origin_(origin), reads_(file, fileSize)
    {}

    /// Whether GNU cpio, reading the stream, comes to a header of `form` at `position` that it would take: the first
    /// header it meets is of that form (and so the pass ends there at the latest), and no header that it reads in
    /// front ends the archive or runs past the end of the stream. It follows those headers only as far as their
    /// reading is certain (ReadOn), and takes `position` to be reached where it is not.
    vyr::result_t Reaches(CpioForm form, std::uint64_t position, bool& reaches);

    /// The tar header, whatever its magic, that GNU cpio reads last in front of `roomBegin`, where it lies whole in
    /// front of it and GNU cpio writes its member's data on past it, by its size (however far past the stream's end,
    /// as it writes what there is): a header that lies whole in covered bytes carries it into the room that starts
    /// there. Where GNU cpio's reading of the headers in front is not certain, the first of them counts.
    vyr::result_t ReadsTarDataInto(std::uint64_t roomBegin, std::optional<std::uint64_t>& header);

    /// The first header that GNU cpio, reading the stream from its start, comes to whose fixed part lies in covered
    /// bytes and of which it writes a name or data from the room (`room`: sorted, without overlaps), as WritesFromRoom
    /// says; none where there is none. A header whose name and data lie whole in covered bytes is honest content,
    /// however far it lies from the room, and one whose fixed part reaches into the room the search by signature takes.
    /// Where GNU cpio's reading of a header is not certain (ReadOn), the walk goes on from each place it may. Headers
    /// that start in the room add to `spent`, and past `budget` the room is crowded (UncoveredArchive::CrowdedRoom).
    vyr::result_t FindWrittenFromRoom(const vyr::vector_t<StreamSpan>& room, std::uint64_t budget, std::uint64_t& spent,
                                      UncoveredFinding& finding);

private:
    vyr::result_t FindFirst();
    /// Whether GNU cpio writes a name or data from the room for the header of the stream's form at `at`.
    vyr::result_t WritesFromRoom(std::uint64_t at, const vyr::vector_t<StreamSpan>& room, bool& writes);
    /// Where GNU cpio may go on looking for a header behind the one at `at` whose reading ReadOn finds not certain:
    /// behind its name, or behind its data.
    vyr::result_t FindAlternatives(std::uint64_t at, std::array<std::uint64_t, 2>& next);
    /// The first place from `from` on, and before `to`, where a header of the stream's form starts; `to` where none
    /// does.
    vyr::result_t FindNext(std::uint64_t from, std::uint64_t to, std::uint64_t& at);
    /// Where GNU cpio goes on looking for a header behind the one of the stream's form at `at`: UINT64_MAX where it
    /// stops there, 0 where that is not certain.
    vyr::result_t ReadOn(std::uint64_t at, std::uint64_t& next);

    /// ReadOn's answer where GNU cpio stops, and how many headers are followed at most before the rest is taken to be
    /// reached.
    static constexpr std::uint64_t kStops = UINT64_MAX;
    static constexpr unsigned kMostSteps = 256;

    IStreamReader& file_;
    const std::uint64_t fileSize_;
    TarHeadersByChecksum& tarChecksums_;
    const std::uint64_t origin_;
    bool found_ = false;
    CpioForm first_ = CpioForm::None;
    std::uint64_t firstAt_ = 0;
    /// The headers that GNU cpio reads, in order, and where the search for the next one goes on, until the reading
    /// stops or is not certain.
    vyr::vector_t<std::uint64_t> read_;
    std::uint64_t from_ = 0;
    bool done_ = false;
    bool stops_ = false;
    /// The bytes that FindNext read last, from `heldAt_`, and the magics found in them.
    vyr::WindowBytes held_;
    std::uint64_t heldAt_ = 0;
    CpioMagicMemo heldMagics_;
    /// The reads of headers and names.
    HeldReads reads_;
};

/// What 7z, told no type, makes of the cpio archives of a file that it does not recognise, and told -tcpio of those of
/// any file (a JAR, a cabinet), as measured on it: it tries each place where a header's magic starts in the first 8 MiB
/// (kSevenZipSearchEnd), in turn, and opens the first archive whose headers it takes there, trying no place behind it.
/// It takes a header whose fields hold only digits of their form (no spaces, no NULs; "070701" with a check field of
/// zero), whose mode fits in 16 bits, whose name is not empty, ends with its only NUL, lies in the file and is padded
/// with zeros, which is not a FIFO or a folder with data, and, where it starts an archive of a new form, of a device's
/// major number only if it is a device's. An archive ends at the first header that 7z does not take, at the trailer or
/// at the file's end, where a member's data may run past it; an ASCII archive opens with its first header, a binary one
/// only where its second header, of the same byte order, is taken too (so the first one's data lies in the file), and
/// either where its first header is the trailer, whatever follows. It writes something for every member of any type (a
/// file of the data where it makes no such type, "_" for a name of dots, the archive's name for an empty one) but the
/// trailer and a folder named by dots and slashes alone or by nothing. Empty members in front of one of the same device
/// and inode take its data, and it makes each of them behind the first a hard link to the first one's file: told -y it
/// takes the file of a member's own name away first, so that members of one name leave nothing, but run as users run
/// it, who answer no to replacing a file or stop it there, it keeps the first one's file, so each such member counts
/// too.
class SevenZipCpio
{
public:
    SevenZipCpio(IStreamReader& file, std::uint64_t fileSize)
        : file_(file), fileSize_(fileSize), reads_(file, fileSize), places_(file, fileSize)
    {}

    /// Whether 7z writes something for a header at `position`, one in the first 8 MiB: a member of an archive that it
    /// may open there or in front. Where its reading is not certain (a name longer than it looks at, more headers than
    /// it follows), the places behind count too, of a header that it takes.
    vyr::result_t Writes(std::uint64_t position, bool& writes);

    /// The first header from which 7z told -tcpio, in a file of any type that it recognises (a signed one among them),
    /// writes a member whose header, name or data holds a byte of the room (sorted, without overlaps): it tries each
    /// place of its search in turn, as in a file that it does not know, and opens the first archive that it takes
    /// there, writing its members' data as far as the file goes, under names that the system opens. The places tried
    /// are those of the covered bytes: an archive that opens in the room in front of them the search of the room
    /// judges. None where there is none. Not to be mixed with Writes on one object.
    vyr::result_t FindWrittenFromRoom(const vyr::vector_t<StreamSpan>& room, std::optional<std::uint64_t>& found);

private:
    enum class Take : std::uint8_t
    {
        No,
        Yes,
        /// Taken, unless by a rule that the check does not look at.
        Unsure,
    };
    struct Read;

    vyr::result_t ReadHeader(std::uint64_t at, CpioForm form, bool bigEndian, bool first, Read& read);
    /// The archive that 7z would open at `at`: its members that it writes something for go to `written_`.
    vyr::result_t Open(std::uint64_t at, bool& opens, bool& sure);
    vyr::result_t WritesFromRoom(std::uint64_t at, const Read& read, bool& writes);
    vyr::result_t TryPlaces(const RoomWindow& window, bool& stopped);

    static constexpr unsigned kMostSteps = 256;

    IStreamReader& file_;
    const std::uint64_t fileSize_;
    /// The reads of headers and names, and those of the places that Writes tries.
    HeldReads reads_;
    HeldReads places_;
    /// Where the search for the next place to try goes on; UINT64_MAX once an archive surely opens.
    std::uint64_t from_ = 0;
    /// The headers that 7z writes something for, in the order found, and from where on every place counts.
    vyr::vector_t<std::uint64_t> written_;
    std::uint64_t everyPlaceFrom_ = UINT64_MAX;
    /// The room, while FindWrittenFromRoom walks, and the first header that writes from it of an archive that opens.
    const vyr::vector_t<StreamSpan>* room_ = nullptr;
    std::optional<std::uint64_t> fromRoom_;
};

} // namespace filesystem_services::file_signature_verifier::detail
