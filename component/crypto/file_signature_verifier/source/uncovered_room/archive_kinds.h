// The kinds of archive that ordinary readers find in a file, each as those readers take it, so that chance bytes in a
// signature or a compressed stream never pass for one. Each kind lives in a file of its own under kinds/, with its
// predicate, its reach and the readers it stands for; GetArchiveKinds lists them, in the order the search tries them.
#pragma once

#include "stream_reading.h"
#include "uncovered_room/room_windows.h"
#include "uncovered_room/uncovered_room.h"

#include <vyr/checked_math.h>
#include <vyr/range.h>

#include <algorithm>
#include <optional>
#include <string_view>

namespace filesystem_services::file_signature_verifier::detail {

/// The most that the check of one candidate reads from where its structure begins. A first header so large that its
/// checksum lies further counts without the checksum: no archive that a reader opens needs one, chance bytes do not
/// state one behind a signature, and checking it would cost as much as reading it again for each candidate.
inline constexpr std::size_t kCheckReach = 4096;

/// The furthest in front of the room that a detector's signature may start (SignedArchiveDetector::before): an NTFS
/// boot sector's last two bytes, which 7z wants, lie 509 bytes behind its OEM name's start.
inline constexpr std::size_t kReachBefore = 512;

/// The furthest in front of the room that the signature of a header may start whose readers read it by the sizes that
/// its fields state (SignedArchiveDetector::before, ::header), beyond kReachBefore: a RAR 4 marker and a main header
/// and a file header of the most that a block's 16-bit size states, which 7z, bsdtar and unar read. An LHA header of
/// level 2 (its 16-bit size, which lhasa, 7z, bsdtar and unar read up to 65,535 bytes) and ARJ's main and file headers
/// (each basic header up to 2,600 bytes) lie within it. The search reads this far in front of a range of the room only
/// where covered bytes lie there, and only these kinds look for their signature so far in them. Readers read some such
/// headers further, by sizes that run past it: an ARJ main header's extended headers (arj walks a hundred of 60,000
/// bytes), an LHA header of level 3 (lhasa reads one of 300,000 bytes, bsdtar and unar at a file's start one of 1 MiB)
/// and a RAR 5 header (7z, bsdtar and unrar-free up to 2 MiB, unar at a file's start of any size). The signature of
/// one that reaches the room from further in front lies in covered bytes with the header's fixed fields, and the
/// kind's carry counts it, reading on by those sizes as far as its readers do, from the range of the room in front or
/// the file's start (SignedArchiveDetector::carry, ::carryBefore, ::carryReach).
inline constexpr std::size_t kLongestHeaderBefore = 7 + 2 * 0xFFFF;

/// How far in front of the room a compressed stream's header counts, as its readers read on from it through whatever
/// follows: the covered bytes behind a header further in front decide what it holds there.
inline constexpr std::size_t kStreamReachBefore = 192;

/// The furthest behind the room that a detector's signature may start (SignedArchiveDetector::after): a FAT boot
/// sector's last two bytes, 510 bytes behind its first.
inline constexpr std::size_t kReachAfter = 510;

class CpioStream;
class SevenZipCpio;
class ZipLocalEnds;

/// What a detector needs to know of where it looks.
struct ArchiveProbe
{
    IStreamReader& file;
    std::uint64_t fileSize = 0;
    /// Where the archive's signature lies.
    std::uint64_t position = 0;
    /// The first byte of the room at `position` or behind it: `position` but for a structure that starts in covered
    /// bytes in front of the room (SignedArchiveDetector::before), which counts only where it reaches this far.
    std::uint64_t roomAt = 0;
    /// Bytes of the file from `viewOffset` that the search holds already, reaching `kCheckReach` past `position`
    /// wherever the file does: a check takes what lies there without reading the file again.
    vyr::ByteRange view = {};
    std::uint64_t viewOffset = 0;
    /// The file starts as a self-extracting executable does, with the DOS header's magic number.
    bool executable = false;
    /// Counts the bytes that checks look at, a read of the file outside the view as a page, when not null.
    std::uint64_t* spent = nullptr;
    /// What GNU cpio makes of the file, when known: without it, a header that it would take counts in any file.
    CpioStream* cpio = nullptr;
    /// What 7z makes of the cpio archives of the file, told no type where it does not recognise it and told -tcpio in
    /// any file, when known: without it, a header that GNU cpio would take counts.
    SevenZipCpio* sevenZipCpio = nullptr;
    /// Where the data of the file's local headers end, when known: without it, a local header that 7z may walk to
    /// counts.
    ZipLocalEnds* zipEnds = nullptr;
};

/// The covered bytes from a carried header's start up to the room that lie past those that the pass holds
/// (CarriedHeader::held): a carry whose reading leaves those reads on through the file here, a window at a time, so
/// that a stream or an archive of any length is walked to where it ends, in no more memory than a window.
class ICarriedReading
{
public:
    /// Up to `most` bytes from `at`, counted from the header's start, as many as lie in the window that holds `at` and
    /// in front of the room, at least `least` of them: valid until the next call. None where fewer than `least` lie in
    /// front of the room (the walk runs on into it), where the file cannot be read (the pass reports that), or where
    /// the read would spend more than the checks' budget.
    virtual std::optional<vyr::ByteRange> Read(std::uint64_t at, std::uint64_t least, std::uint64_t most) = 0;

protected:
    ~ICarriedReading() = default;
};

/// The bzip2 streams that carries' walks decoded over covered bytes in front of a range of the room and that ended
/// there, by their starts and ends in the file. A stream that one walk decoded another comes to again: a zip entry's
/// bzip2 data, which the zip walk decodes up to its end, is a stream of its own to 7z told no type, whose kind walks it
/// from its magic. The second takes the end that the first found, as decoding the same bytes again would find it, and
/// so pays for them once. Only streams of kLeastRecordedBzip2Stream bytes and more are kept, so that few are.
class DecodedBzip2Streams
{
public:
    static constexpr std::uint64_t kLeastRecordedBzip2Stream = std::uint64_t{64} << 10;

    /// Where the stream that starts at `start` in the file ends, where a walk decoded it to an end in covered bytes.
    std::optional<std::uint64_t> EndOf(std::uint64_t start) const noexcept
    {
        const auto found = std::ranges::lower_bound(streams_, start, {}, &StreamSpan::begin);
        return found != streams_.end() && found->begin == start ? std::optional(found->end) : std::nullopt;
    }

    /// Records a stream that a walk decoded from `start` to an end in covered bytes at `end`, where it is long enough
    /// to be kept.
    void Record(std::uint64_t start, std::uint64_t end)
    {
        if (end - start < kLeastRecordedBzip2Stream)
            return;
        const auto at = std::ranges::lower_bound(streams_, start, {}, &StreamSpan::begin);
        if (at == streams_.end() || at->begin != start)
            streams_.insert(at, StreamSpan{start, end});
    }

    void Clear() noexcept { streams_.clear(); }

private:
    vyr::vector_t<StreamSpan> streams_;
};

/// The stretches of covered bytes in front of a range of the room over which a search for a zip data descriptor's
/// signature passed and found none, by their starts and ends in the file: each ends where the search found one, or at
/// the room. The members of a zip behind descriptors without their signature are each searched from their data on to
/// the room, and the pass tries each of their local headers as one of its own, as 7z walks on from none of them; a
/// search that comes to a stretch takes its end, as passing over the same bytes again would find it, and so pays for
/// them once. Stretches do not overlap, as each ends at the first signature behind its start. Only those of
/// kLeastRecordedStretch bytes and more are kept, so that few are.
class DescriptorSearches
{
public:
    static constexpr std::uint64_t kLeastRecordedStretch = std::uint64_t{64} << 10;

    /// The first stretch that ends behind `at` in the file: one that holds `at`, or the next one behind it.
    std::optional<StreamSpan> After(std::uint64_t at) const noexcept
    {
        const auto found = std::ranges::upper_bound(stretches_, at, {}, &StreamSpan::end);
        return found != stretches_.end() ? std::optional(*found) : std::nullopt;
    }

    /// Records that a search from `begin` in the file found no signature in front of `end`, where the stretch is long
    /// enough to be kept or joins one that is.
    void Record(std::uint64_t begin, std::uint64_t end)
    {
        const auto at = std::ranges::lower_bound(stretches_, end, {}, &StreamSpan::end);
        if (at != stretches_.end() && at->end == end)
            at->begin = std::min(at->begin, begin);
        else if (end - begin >= kLeastRecordedStretch)
            stretches_.insert(at, StreamSpan{begin, end});
    }

    void Clear() noexcept { stretches_.clear(); }

private:
    vyr::vector_t<StreamSpan> stretches_;
};

/// A header that lies whole in covered bytes in front of a room, as the pass over those bytes hands it to a detector's
/// carry (SignedArchiveDetector::carry).
struct CarriedHeader
{
    /// The covered bytes from the header's start that the pass holds: up to the room, or, for a header further in front
    /// of it than any carry of a bounded reach (kLongestBoundedCarry), at least that many. A carry reads the rest up
    /// to the room through `reading` (CoveredAt, CoveredFrom).
    vyr::ByteRange held;
    /// How far the room starts from the header's start.
    std::uint64_t toRoom = 0;
    /// Where the header starts in the file, and the file's size.
    std::uint64_t position = 0;
    std::uint64_t fileSize = 0;
    bool executable = false;
    /// Counts the bytes that the carry looks at beyond the header's fixed part, and those that it decodes.
    std::uint64_t* spent = nullptr;
    /// What GNU cpio makes of the file, reading it from its start, when known: without it, a header that it would
    /// take counts.
    CpioStream* cpio = nullptr;
    /// What the checks may spend in all, which grows as the carry reads on over covered bytes that the pass did not
    /// hold before: a carry that would spend more stops there and takes nothing, and the pass counts the room as
    /// crowded (CrowdedRoom). No limit when null.
    const std::uint64_t* budget = nullptr;
    /// The file, for a carry that asks what lies in front of the header, and where the covered bytes that the header
    /// lies in start: an HFS+ volume's alternate header follows its primary one there.
    IStreamReader* file = nullptr;
    std::uint64_t coveredFrom = 0;
    /// The covered bytes past `held`, up to the room; none when null, where a walk that leaves `held` counts.
    ICarriedReading* reading = nullptr;
    /// Where a carry that walks on from one member or entry to the next, as its readers do, records the start in the
    /// file of each one behind the header that it comes to in covered bytes, in order: where the walk ends in covered
    /// bytes, a walk from any of them ends there too, so the pass takes none of them as a header of its own (RoomScan::
    /// FindCarriedHeader). None when null.
    vyr::vector_t<std::uint64_t>* walked = nullptr;
    /// The bzip2 streams that walks decoded to an end in covered bytes in front of the same range of the room, which a
    /// walk that comes to one again takes the end of; none when null.
    DecodedBzip2Streams* bzip2Streams = nullptr;
    /// The stretches in front of the same range of the room that searches for a data descriptor's signature passed
    /// over and found none in, which a search that comes to one takes the end of; none when null.
    DescriptorSearches* descriptorSearches = nullptr;
};

/// The most covered bytes that a carry's reading on through the file (ICarriedReading) holds at a time: a stream's
/// decoder asks for this many, a walk by sizes for what its next header takes, and no read may take more.
inline constexpr std::uint64_t kCarriedWindow = std::uint64_t{1} << 20;

/// Adds `bytes` to what the carry has spent: whether it may go on, within the checks' budget.
inline bool Spend(const CarriedHeader& header, std::uint64_t bytes) noexcept
{
    if (!header.spent)
        return true;
    *header.spent += bytes;
    return !header.budget || *header.spent <= *header.budget;
}

/// The `size` bytes at `at` of the covered bytes from the header's start: from those that the pass holds, else read on
/// through the file (CarriedHeader::reading), valid until the next read. None where they do not lie whole in front of
/// the room, so that the walk runs on into it, or where they cannot be read, which counts as well.
std::optional<vyr::ByteRange> CoveredAt(const CarriedHeader& header, std::uint64_t at, std::uint64_t size);

/// The `size` bytes at `at` of the covered bytes from the header's start, as CoveredAt reads them, however many: where
/// they are more than a window holds, copied into `copy` a window at a time (a directory of any length), valid while
/// `copy` is. None where they do not lie whole in front of the room, or cannot be read.
std::optional<vyr::ByteRange> CoveredCopy(const CarriedHeader& header, std::uint64_t at, std::uint64_t size,
                                          vyr::Bytes& copy);

/// Up to `most` bytes from `at` of the covered bytes from the header's start, and at least `least` of them, as
/// CoveredAt reads them: for a walk that reads on through every byte (a stream's decoder, a search). Empty where fewer
/// than `least` lie in front of the room, or the bytes cannot be read.
vyr::ByteRange CoveredFrom(const CarriedHeader& header, std::uint64_t at, std::uint64_t most, std::uint64_t least = 1);

/// The furthest in front of a room that a carry of a bounded reach may start (SignedArchiveDetector::carryBefore): a
/// gzip header with an extra field, a name and a comment of the longest that 7z reads, and a stored block of 65,535
/// bytes with the stream's trailer. The pass holds this many bytes behind any header that it hands to a carry.
inline constexpr std::uint64_t kLongestBoundedCarry = 10 + (2 + 65535) + 2 * (65535 + 1) + 2 + 5 + 65535 + 8;

/// Whether the file starts with the DOS header's magic number.
vyr::result_t StartsAsExecutable(IStreamReader& file, bool& executable);

/// A detector that starts from its signature: sOK when the structure is there, sFalse when not, or a failure to read.
struct SignedArchiveDetector
{
    UncoveredArchive archive;
    vyr::ByteRange magic;
    vyr::result_t (*detect)(const ArchiveProbe& probe);
    /// How far into the structure its signature lies.
    std::uint64_t magicOffset = 0;
    /// Where its readers stop looking for the signature, from the start of the file, in a file that starts as an
    /// executable or in another: the signature starts in front of that offset. No limit when null.
    std::uint64_t (*reach)(bool executable) = nullptr;
    /// How far in front of the room its signature may start, in covered bytes, at most kReachBefore, or for a kind
    /// whose readers read its header by the sizes that its fields state, kLongestHeaderBefore: as far as its
    /// readers read its header behind the signature's start before they list or write a member (its fixed part, and
    /// a name or field of bounded length), less one (HeaderBefore). A forger who finds a signature whole in covered
    /// bytes in front of a room writes the fields behind it there, and a reader that looks for the signature there
    /// reads them. A kind whose readers read on from its header through whatever follows (a compressed stream) goes
    /// as far as the search holds; one whose header's extent turns on its own fields says how far by `header`, or
    /// by its predicate (ArchiveProbe::roomAt).
    std::uint64_t before = 0;
    /// How far behind the room its signature may start, in covered bytes, for a kind whose readers take fields that lie
    /// in front of its signature (a FAT boot sector's jump and sizes, 510 bytes in front of its last two bytes): where
    /// those fields lie in the room, the forger writes them whatever the covered bytes behind hold, and a signature
    /// that those bytes hold by chance opens it. At most kReachAfter.
    std::uint64_t after = 0;
    /// The size of a structure that its readers read at the end of the file wherever it lies, as a trailer is read:
    /// one of that size that ends the file counts beyond `reach` too. None when 0.
    std::uint64_t trailer = 0;
    /// Whether the reader's reading of a header that lies whole in covered bytes in front of a room, from the header's
    /// own fields, runs on into the room before the reader stops or fails: a field, a text, or data that the reader
    /// copies whatever it holds (a stored block), that goes on over the covered bytes to the room or past its start,
    /// where the forger writes the rest. Such a header counts as one in the room does; what the reader makes of
    /// covered bytes that it decodes (a compressed block) the carry does not follow. None when null.
    bool (*carry)(const CarriedHeader& header) = nullptr;
    /// How far in front of the room such a header may start: at most kLongestBoundedCarry, or UINT64_MAX where the
    /// header's fields state offsets of any size.
    std::uint64_t carryBefore = 0;
    /// How far behind its signature's start its readers read its header, where its fields say so (a header's size, a
    /// name's length), from the bytes that the search holds around the signature (`held`, the signature at `at`);
    /// `before` is then the furthest that it may reach, less one. A candidate whose header so ends in covered bytes in
    /// front of the room does not count there. None when null: the extent is `before` and one.
    std::uint64_t (*header)(vyr::ByteRange held, std::size_t at) = nullptr;
    /// Where the readers that read on from such a header stop looking for its signature, from the start of the file,
    /// in a file of any format: the furthest of its readers' searches (7z's, told no type or the kind's, to
    /// kSevenZipSearchEnd; arj's of 16 MiB), or UINT64_MAX where one of them takes it anywhere (cabextract, GNU cpio),
    /// so that the pass looks for it up to the room however far in.
    std::uint64_t carryReach = UINT64_MAX;
    /// A field behind the signature's start that its readers read only so as to refuse a header (they want it zero):
    /// a room that holds only it in front of covered fields opens nothing that the covered fields do not, as a
    /// signed cabinet leaves its first reserved field out of the digest. None when empty.
    StreamSpan onlyRefusing = {};
    /// The carry counts only in a file that 7z, told no type, does not recognise (ArchiveProbe::unrecognised): in any
    /// other the reader that it stands for reads the file its own way, which the search follows elsewhere.
    bool carriesOnlyUnrecognised = false;
    /// The carry reads the covered bytes past those that the pass holds through CarriedHeader::reading, up to the room,
    /// and counts only where its walk runs on into the room or cannot be followed. A carry that does not is asked again
    /// of more bytes held, up to kLongestHeldCarry (RoomScan::Carry).
    bool carryReadsOn = false;
    /// The sectors by which a reader of the trailer measures the file, reading it from the start of the file's last
    /// sector and zeros behind the file's end (qemu-img a VHD's footer): a trailer that starts there and that the
    /// file's end cuts counts too. None when 0.
    std::uint64_t trailerSector = 0;
    /// How far from the end of the file a reader that reads the file's last bytes and looks for the signature among
    /// them finds it, wherever the file is long: a signature that starts as near the end counts beyond `reach` too,
    /// its predicate judging its place exactly. None when 0.
    std::uint64_t tail = 0;
};

/// What a detector's `header` gives where the bytes that the search holds do not show the header's extent: further
/// than the search looks in front of the room, so that the candidate counts.
inline constexpr std::uint64_t kHeaderUnseen = kLongestHeaderBefore + 1;

/// The field of `T` at `at` of `held`, little-endian or big-endian, when the bytes hold it.
template <class T, bool BigEndian = false>
std::optional<T> HeldField(vyr::ByteRange held, std::uint64_t at) noexcept
{
    if (!vyr::RangeFits(at, sizeof(T), held.size()))
        return std::nullopt;
    const vyr::ByteRange field = held.subspan(static_cast<std::size_t>(at), sizeof(T));
    return BigEndian ? vyr::LoadBe<T>(field) : vyr::LoadLe<T>(field);
}

/// A header's extent behind its signature's start of `extent` bytes, or unseen where it reaches past the search.
constexpr std::uint64_t WithinSearch(std::uint64_t extent) noexcept
{
    return std::min(extent, kHeaderUnseen);
}

/// The `before` of a header that its readers read `extent` bytes of behind its signature's start, within the search.
consteval std::uint64_t HeaderBefore(std::uint64_t extent)
{
    if (extent == 0 || extent - 1 > kLongestHeaderBefore)
        throw "a header's extent in front of the room reaches no further than the search holds";
    return extent - 1;
}

/// Where the furthest of a detector's trailers that end the file starts (SignedArchiveDetector::trailer): its size in
/// front of the file's end, or of its last sector's end for a reader that reads it by sectors (::trailerSector). None
/// for a detector of no trailer or in a file shorter than it.
inline std::optional<std::uint64_t> LastTrailerAt(const SignedArchiveDetector& detector,
                                                  std::uint64_t fileSize) noexcept
{
    const std::uint64_t sector = detector.trailerSector;
    const std::uint64_t cut = sector != 0 && fileSize % sector != 0 ? sector - fileSize % sector : 0;
    if (detector.trailer == 0 || fileSize + cut < detector.trailer)
        return std::nullopt;
    return fileSize + cut - detector.trailer;
}

/// Whether a detector's readers look for its signature at the end of the file beyond its reach (::trailer, ::tail).
constexpr bool ReadsAtEnd(const SignedArchiveDetector& detector) noexcept
{
    return detector.trailer != 0 || detector.tail != 0;
}

/// Whether a detector's signature at `position` lies within its reach (SignedArchiveDetector::reach), starts a
/// trailer that ends the file (::trailer, ::trailerSector) or lies near its end (::tail).
inline bool WithinReach(const SignedArchiveDetector& detector, std::uint64_t position, std::uint64_t fileSize,
                        bool executable)
{
    return !detector.reach || position < detector.reach(executable) ||
           (detector.trailer != 0 && fileSize >= detector.trailer && position == fileSize - detector.trailer) ||
           position == LastTrailerAt(detector, fileSize) ||
           (detector.tail != 0 && position < fileSize && fileSize - position <= detector.tail);
}

/// Where the pass over covered bytes in front of the room (the carries') stops taking a carrier's signature, from the
/// start of the file, in a file that starts as an executable or in another: as far as the readers that read on from
/// its header look (SignedArchiveDetector::carryReach), and, but for a trailer that ends the file, where its header
/// starts within its reach. Signatures start in front of it. The sightings of covered bytes that hashing gathers
/// (CoveredSightings) look for each carrier as far, so that a stretch that they tell free holds none that the pass
/// would take.
inline std::uint64_t CarrySignatureEnd(const SignedArchiveDetector& detector, bool executable) noexcept
{
    if (!detector.reach || ReadsAtEnd(detector))
        return detector.carryReach;
    const std::uint64_t reach = vyr::CheckedAdd(detector.reach(executable), detector.magicOffset).value_or(UINT64_MAX);
    return std::min(detector.carryReach, reach);
}

/// Whether a carrier's headers count in a file that 7z, told no type, recognises (but for the kind that it opens the
/// file as, UncoveredRoom::OpensAs): the pass over covered bytes looks for them there, and so do the sightings.
constexpr bool CarriesInRecognisedFile(const SignedArchiveDetector& detector) noexcept
{
    return detector.carry && !detector.carriesOnlyUnrecognised;
}

/// How far in front of the room the search takes a detector's signature: wherever any of its bytes lies in the room,
/// and as far as the detector's `before` says. Readers read a signature through whatever bytes lie around it, and the
/// covered bytes in front of a room may end with a field that the forger writes (a zip end record's comment length,
/// in front of the comment), so a header whose signature starts there and goes on in the room opens as any other.
constexpr std::uint64_t GetReachBefore(const SignedArchiveDetector& detector) noexcept
{
    return std::max<std::uint64_t>(detector.before, detector.magic.size() - 1);
}

/// How far behind the room the search takes a detector's signature: as far as the fields that its readers take in
/// front of it reach into the room (SignedArchiveDetector::after), so that it may start up to that many bytes less one
/// behind the room's last byte.
constexpr std::uint64_t GetReachAfter(const SignedArchiveDetector& detector) noexcept
{
    return detector.after;
}

/// Which room the search looks in for a kind.
enum class KindScope : std::uint8_t
{
    /// Every room: its readers find it in a file of any kind.
    EveryRoom,
    /// Every room but that of a file that 7z, told the kind's type, opens as the kind itself (UncoveredRoom::OpensAs):
    /// 7z, told no type, finds it only in a file that it does not recognise (a part that readers hand out as a file of
    /// its own, a file that is only a signature), but told the kind's type it looks at every byte of any other file
    /// and opens the first that it takes "with offset", in a JAR's comment or an APK's signing block as anywhere.
    TypedInAnyFile,
    /// Every room, by a pass of its own (kinds/tar.h), as a tar header is found by its checksum and not by a signature.
    OwnPass,
};

/// A kind of archive, as its readers take it.
struct ArchiveKind
{
    std::string_view name;
    /// The readers, as users run them, whose runs on mutations of the header the predicate stands for.
    std::string_view readers;
    /// Where a header counts: where its readers look for it in a file, and how much of it must lie there.
    std::string_view reach;
    KindScope scope = KindScope::EveryRoom;
    /// The signatures by which the search finds its candidates, each with its predicate.
    vyr::range_t<const SignedArchiveDetector> detectors;
};

/// Every kind, in the order in which the search tries them.
vyr::range_t<const ArchiveKind* const> GetArchiveKinds() noexcept;

} // namespace filesystem_services::file_signature_verifier::detail
