// The guard's detectors over a file that is room from its first byte to its last, as a catalogue's verdict and the
// file's own, in a part that readers hand out as a file (its spans out of order, as a stream's sectors may lie), and
// as a file that is only a signature, which is searched for more kinds.
//
// Then the same bytes but the last kControlSize as a file of which only some is room, as the control bytes say: where
// the room lies, whether a part of the file is one that readers hand out, whether 7z opens the file as a zip, whether
// it starts as an executable, and whether it lies behind filler up to one of the offsets at which readers stop looking
// or the pass goes from one stretch to the next (kShifts, less up to 255 bytes), so that headers in covered bytes in
// front of the room are handed to the carries and read on through the file. The search must find the same with the
// sightings of the covered bytes that hashing gathers, fed in windows of the size that the control bytes give, as
// without them.
#include "uncovered_room/uncovered_room.h"
#include "stream_readers.h"

#include <vyr/vector.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

using namespace filesystem_services;

void WholeRoom(const std::uint8_t* data, std::size_t size)
{
    detail::MemoryStreamReader file({data, size});
    UncoveredRoom room;
    room.AddRange(0, size);
    room.AddCatalogueRange(size / 2, size);
    room.AddPadding(size - size / 4, size);
    const auto check = [&](bool byCatalogue) {
        UncoveredFinding finding;
        if (vyr::FAILED(room.Find(file, byCatalogue, finding)) ||
            (finding.archive != UncoveredArchive::None && finding.offset >= size))
            std::abort();
    };
    check(false);
    check(true);
    room.AddFilePart({{size / 3, size}, {0, size / 3}});
    check(false);
    check(true);
    room.AddFilePart(0, size);
    check(false);
}

/// The control bytes at the input's end: the mode, where the room starts and how long it is, where a part or a second
/// range of room starts, which offset the file lies behind and how much less, and the sightings' window.
constexpr std::size_t kControlSize = 12;

enum Mode : std::uint8_t
{
    /// The file from the part's start to its end is a part that readers hand out as a file of their own.
    kPart = 0x01,
    /// The part is the whole file, as a file that is only a signature is.
    kWholePart = 0x02,
    /// The room from the part's start to the file's end too, instead of a part.
    kSecondRange = 0x04,
    /// 7z opens the file as a zip, by its own end record.
    kOpensAsZip = 0x08,
    /// The file lies behind filler (kShifts), where kShiftedToo's bits of the shift's byte are clear too.
    kShifted = 0x10,
    /// The filler starts as an executable does.
    kExecutable = 0x20,
    /// The room is a catalogue's too, searched as one.
    kCatalogue = 0x40,
};

/// The offsets that the file may lie behind, less up to 255 bytes: where readers stop looking for headers, or the
/// carries' reading on through the file goes from one window to the next.
constexpr std::uint64_t kShifts[] = {std::uint64_t{64} << 10, std::uint64_t{512} << 10,       std::uint64_t{1} << 20,
                                     std::uint64_t{8} << 20,  (std::uint64_t{8} << 20) + 256, std::uint64_t{16} << 20,
                                     std::uint64_t{2} << 20,  std::uint64_t{4} << 10};

constexpr std::uint8_t kShiftedToo = 0x18;
/// The filler is 0xA5 where this bit of the shift's byte is set, zeros else.
constexpr std::uint8_t kFilledShift = 0x80;

std::uint64_t Load24(const std::uint8_t* bytes)
{
    return bytes[0] | (std::uint64_t{bytes[1]} << 8) | (std::uint64_t{bytes[2]} << 16);
}

/// Feeds the sightings the file's bytes that the room leaves covered, in order, `window` bytes at a time, as hashing
/// reads them.
void SeeCovered(file_signature_verifier::detail::CoveredSightings& sightings, vyr::ByteRange file,
                vyr::vector_t<StreamSpan> room, std::uint64_t window)
{
    std::sort(room.begin(), room.end(), [](StreamSpan a, StreamSpan b) { return a.begin < b.begin; });
    room.push_back({file.size(), file.size()});
    std::uint64_t position = 0;
    for (const StreamSpan& range : room)
    {
        while (position < std::min<std::uint64_t>(range.begin, file.size()))
        {
            const std::uint64_t size = std::min(window, range.begin - position);
            sightings.See(position, file.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(size)));
            position += size;
        }
        position = std::max(position, range.end);
    }
}

void SomeRoom(const std::uint8_t* data, std::size_t size)
{
    if (size < kControlSize)
        return;
    const std::uint8_t* const control = data + size - kControlSize;
    const std::size_t bytes = size - kControlSize;
    const std::uint8_t mode = control[0];
    // One input in eight or so: a file behind filler costs the search what reading megabytes does.
    const bool shifted = (mode & kShifted) && (control[10] & kShiftedToo) == 0;
    const std::uint64_t shift = shifted ? kShifts[control[10] % std::size(kShifts)] - control[11] : 0;

    vyr::Bytes file;
    file.resize(static_cast<std::size_t>(shift + bytes));
    if (shift != 0)
        std::fill_n(file.begin(), shift, static_cast<std::uint8_t>((control[10] & kFilledShift) != 0 ? 0xA5 : 0));
    if (bytes != 0)
        std::memcpy(file.data() + shift, data, bytes);
    if ((mode & kExecutable) && file.size() >= 2)
    {
        file[0] = 'M';
        file[1] = 'Z';
    }
    const std::uint64_t fileSize = file.size();

    // The room's offsets count from the input's bytes, behind the filler.
    const std::uint64_t roomFrom = shift + Load24(control + 1) % (bytes + 1);
    const std::uint64_t length = Load24(control + 4);
    const std::uint64_t roomEnd =
        length == 0 ? fileSize : std::min(fileSize, roomFrom + length % (fileSize - roomFrom + 1));
    const std::uint64_t otherFrom = shift + Load24(control + 7) % (bytes + 1);
    vyr::vector_t<StreamSpan> ranges{{roomFrom, roomEnd}};

    UncoveredRoom room;
    room.AddRange(roomFrom, roomEnd - roomFrom);
    if (mode & kCatalogue)
        room.AddCatalogueRange(roomFrom, roomEnd - roomFrom);
    if (mode & kSecondRange)
    {
        room.AddRange(otherFrom, fileSize - otherFrom);
        if (mode & kCatalogue)
            room.AddCatalogueRange(otherFrom, fileSize - otherFrom);
        ranges.push_back({otherFrom, fileSize});
    }
    else if (mode & kWholePart)
        room.AddFilePart(0, fileSize);
    else if (mode & kPart)
        room.AddFilePart(otherFrom, fileSize - otherFrom);
    if (mode & kOpensAsZip)
        room.OpensAs(UncoveredArchive::ZipLocalHeader);

    detail::MemoryStreamReader reader(file);
    const auto find = [&](bool byCatalogue) {
        UncoveredFinding finding;
        if (vyr::FAILED(room.Find(reader, byCatalogue, finding)) ||
            (finding.archive != UncoveredArchive::None && finding.offset >= fileSize))
            std::abort();
        return finding;
    };
    const UncoveredFinding unseen = find(false);
    // The sightings, in windows of odd sizes, as hashing reads: over a file behind filler they would cost the run
    // more than all the rest.
    if (shift == 0)
    {
        SeeCovered(room.Sightings(), file, ranges, 1 + 2 * std::uint64_t{control[11]});
        const UncoveredFinding seen = find(false);
        if (seen.archive != unseen.archive || seen.offset != unseen.offset)
            std::abort();
    }
    if (mode & kCatalogue)
        find(true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WholeRoom(data, size);
    SomeRoom(data, size);
    return 0;
}
