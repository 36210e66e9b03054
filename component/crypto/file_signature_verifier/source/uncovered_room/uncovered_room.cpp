#include "uncovered_room/uncovered_room.h"

#include "stream_readers.h"
#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/detector_table.h"
#include "uncovered_room/kinds/cpio.h"
#include "uncovered_room/kinds/gnu_tar_walk.h"
#include "uncovered_room/kinds/kinds.h"
#include "uncovered_room/kinds/tar.h"
#include "uncovered_room/kinds/tar_checksum_search.h"
#include "uncovered_room/kinds/zip.h"
#include "uncovered_room/probe_reading.h"

#include <vyr/framework.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

/// What the checks of candidates may look at, beyond the bytes of the room that the search reads once: this many
/// bytes for each byte of room, and a fixed allowance on top, so that the search costs about what reading the room
/// does, whatever it holds. A real signature, timestamp or tag holds next to no structure that starts as an archive's
/// header; a room that makes the checks spend more is crowded with them, which only a forgery is, and counts as a
/// finding of its own (CrowdedRoom).
constexpr std::uint64_t kChecksPerRoomByte = 1;
constexpr std::uint64_t kCheckAllowance = 1 << 20;
/// What the carries may look at for each covered byte that the pass over covered bytes holds: a stream's walk reads
/// the bytes that it lies in, and one honest stream as long as those bytes, walked once, stays within them however far
/// in front of the room it ends. Headers whose walks go over the same bytes again and again spend it, as a room crowded
/// with candidates does.
constexpr std::uint64_t kCarryChecksPerCoveredByte = 2;
/// How many covered bytes in front of a room the pass over them reads at a time, with the bytes that a carry of a
/// bounded reach holds behind (kLongestBoundedCarry), so that no more lie in memory however far in front of the room
/// the covered bytes go; a carry whose reading leaves them reads on (Carry).
constexpr std::uint64_t kCarryStretch = std::uint64_t{1} << 20;
/// The most covered bytes from a header's start that a carry that does not read on through the file
/// (SignedArchiveDetector::carryReadsOn) is given, where its reading leaves those that the pass holds: a stream or an
/// archive longer than this that ends in covered bytes counts as running on into the room, as a reading past what the
/// guard reads must.
constexpr std::uint64_t kLongestHeldCarry = std::uint64_t{64} << 20;
/// What a carry's read of the file past the bytes that the pass holds costs (ICarriedReading): a page, as a
/// predicate's read outside its view does, and a part of each byte read, so that a walk that reads on through a
/// stream once costs a little more than its decoder looks at, within the budget that those bytes add, while walks
/// that read the same bytes again and again run it out.
constexpr std::uint64_t kCarriedReadCost = kOutOfViewCost;
constexpr std::uint64_t kCarriedBytesPerCheck = 8;
/// The least that such a read takes, where a walk by sizes asks for the few bytes of its next header: the headers
/// that lie close behind it are read with it.
constexpr std::uint64_t kCarriedReadAhead = 64 << 10;
/// What one candidate costs, in bytes looked at, before its check reads anything: finding and calling it.
constexpr std::uint64_t kCandidateCost = 64;
/// The most of a part that the search decodes into memory. The parts that readers write out decoded are zip entries
/// that the module reads whole to verify them, a JAR's text of at most 16 MiB or a signature block of 1 MiB; a larger
/// one is no entry of a file that was trusted.
constexpr std::uint64_t kLargestDecodedPart = 16 << 20;

void AppendRange(vyr::vector_t<StreamSpan>& ranges, std::uint64_t offset, std::uint64_t size)
{
    if (size == 0)
        return;
    ranges.push_back({offset, vyr::CheckedAdd(offset, size).value_or(UINT64_MAX)});
}

/// Whether every byte is zero, read a word at a time and ended at the first block that is not.
bool AllZeros(vyr::ByteRange bytes) noexcept
{
    constexpr std::size_t kBlock = 64;
    std::size_t index = 0;
    for (; index + kBlock <= bytes.size(); index += kBlock)
    {
        std::uint64_t any = 0;
        for (std::size_t word = 0; word < kBlock; word += sizeof any)
        {
            std::uint64_t value = 0;
            std::memcpy(&value, bytes.data() + index + word, sizeof value);
            any |= value;
        }
        if (any != 0)
            return false;
    }
    return std::all_of(bytes.begin() + index, bytes.end(), [](std::uint8_t byte) { return byte == 0; });
}

/// Sorted, without overlaps, and within the file.
vyr::vector_t<StreamSpan> Normalise(const vyr::vector_t<StreamSpan>& ranges, std::uint64_t fileSize)
{
    vyr::vector_t<StreamSpan> sorted;
    for (const StreamSpan& range : ranges)
    {
        if (range.begin < fileSize)
            sorted.push_back({range.begin, std::min(range.end, fileSize)});
    }
    std::sort(sorted.begin(), sorted.end(), [](StreamSpan a, StreamSpan b) { return a.begin < b.begin; });

    vyr::vector_t<StreamSpan> merged;
    for (const StreamSpan& range : sorted)
    {
        if (!merged.empty() && range.begin <= merged.back().end)
            merged.back().end = std::max(merged.back().end, range.end);
        else
            merged.push_back(range);
    }
    return merged;
}

/// The spans of a part that lie in the file, and none that is empty.
vyr::vector_t<StreamSpan> ClipToFile(const vyr::vector_t<StreamSpan>& layout, std::uint64_t fileSize)
{
    vyr::vector_t<StreamSpan> clipped;
    for (const StreamSpan& span : layout)
    {
        if (span.begin < std::min(span.end, fileSize))
            clipped.push_back({span.begin, std::min(span.end, fileSize)});
    }
    return clipped;
}

/// The bytes of `room` (sorted, without overlaps) that lie in the part, at their offsets in it.
vyr::vector_t<StreamSpan> RoomInPart(const vyr::vector_t<StreamSpan>& room, const vyr::vector_t<StreamSpan>& layout)
{
    vyr::vector_t<StreamSpan> inPart;
    std::uint64_t start = 0;
    for (const StreamSpan& span : layout)
    {
        const auto* range = std::upper_bound(room.begin(), room.end(), span.begin,
                                             [](std::uint64_t offset, StreamSpan next) { return offset < next.end; });
        for (; range != room.end() && range->begin < span.end; ++range)
        {
            const std::uint64_t begin = std::max(range->begin, span.begin);
            const std::uint64_t end = std::min(range->end, span.end);
            inPart.push_back({start + (begin - span.begin), start + (end - span.begin)});
        }
        start += span.end - span.begin;
    }
    return inPart;
}

/// The window with the bytes that a search holds `before` the positions and `after` them, no more than it has.
RoomWindow Narrowed(const RoomWindow& window, std::uint64_t before, std::uint64_t after) noexcept
{
    const std::uint64_t begin =
        std::max(window.offset, window.positions.begin - std::min(window.positions.begin, before));
    const std::uint64_t end = std::min(window.offset + window.bytes.size(), window.positions.end + after);
    return {
        window.bytes.subspan(static_cast<std::size_t>(begin - window.offset), static_cast<std::size_t>(end - begin)),
        begin, window.positions, window.coveredBefore, window.coveredAfter};
}

class RoomScan
{
public:
    /// `everyKind`: the file is one that 7z, told no type, does not recognise, so it is searched for every kind,
    /// those that it opens as among them, and for the carries of every kind. `tarByMagic`: tar headers are
    /// sought by their magic too, not only at the start. `wholeFile`: the file itself, which a user gives GNU cpio on
    /// its standard input, rather than a part that readers write out of it and 7z then searches; only there does a tar
    /// header without magic count further in. `opensAs`: the kinds that 7z, told their type, opens a file that it
    /// recognises as (UncoveredRoom::OpensAs). `startsAs`: the kinds whose header at the start of the file is the
    /// file's own (UncoveredRoom::StartsAs). `sightings`: what the file's hashing saw of its covered bytes
    /// (UncoveredRoom::Sightings). `tarChecksums`: the tar headers found by their checksum in the file whose bytes from
    /// `origin` the stream's are, which the searches of the file and of its parts share; the scan finds its own where
    /// null.
    RoomScan(IStreamReader& file, bool everyKind, bool tarByMagic, bool wholeFile,
             vyr::vector_t<UncoveredArchive> opensAs, vyr::vector_t<UncoveredArchive> startsAs,
             const CoveredSightings* sightings, TarHeadersByChecksum* tarChecksums, std::uint64_t origin = 0)
        : file_(file), fileSize_(file.GetSize()), everyKind_(everyKind), tarByMagic_(tarByMagic), wholeFile_(wholeFile),
          opensAs_(std::move(opensAs)), startsAs_(std::move(startsAs)), sightings_(everyKind ? nullptr : sightings),
          origin_(origin), tarChecksums_(tarChecksums ? *tarChecksums : ownTarChecksums_)
    {}

    vyr::result_t Scan(const vyr::vector_t<StreamSpan>& ranges, UncoveredFinding& finding)
    {
        const vyr::vector_t<StreamSpan> room = Normalise(ranges, fileSize_);
        VYR_PASS_IF_FAILED(StartsAsExecutable(file_, executable_));
        budget_ = kCheckAllowance;
        for (const StreamSpan& range : room)
            budget_ += kChecksPerRoomByte * (range.end - range.begin);
        if (!room.empty() && room.front().begin < kTarHeaderSize)
        {
            const vyr::result_t atStart = HasTarHeaderAtStart(file_, fileSize_);
            VYR_PASS_IF_FAILED(atStart);
            if (atStart == vyr::sOK)
            {
                finding = {UncoveredArchive::Tar, 0};
                return vyr::sOK;
            }
        }
        if (!room.empty() && room.front().begin == 0)
        {
            const vyr::result_t lzma = HasLzmaStreamAtStart(file_, fileSize_);
            VYR_PASS_IF_FAILED(lzma);
            if (lzma == vyr::sOK)
            {
                finding = {UncoveredArchive::CompressedStream, 0};
                return vyr::sOK;
            }
        }
        // One read of the room serves the tar pass and the search by signature, each window narrowed to the bytes
        // that each holds around the positions. A tar header counts before anything else that the room holds, so the
        // tar pass goes on to the room's end where the search by signature has found something, or failed.
        UncoveredFinding bySignature;
        vyr::result_t signatureSearch = vyr::sOK;
        // A tar header counts where it lies whole in the bytes that the search holds around the room (kTarReachBefore,
        // kTarReachAfter); `examined` carries the search without magic on from one window of a range to the next,
        // where it finds the headers that GNU cpio comes to in the file.
        std::uint64_t examined = 0;
        const auto searchTar = [&](const RoomWindow& window) -> vyr::result_t {
            std::optional<std::uint64_t> header;
            VYR_PASS_IF_FAILED(FindTarMagicHeader(window, file_, fileSize_, header));
            for (std::uint64_t from = std::max(examined, window.offset); !header && wholeFile_;)
            {
                header = tarChecksums_.Find(window, origin_, from, UINT64_MAX, true);
                if (!header)
                    break;
                bool reached = true;
                VYR_PASS_IF_FAILED(cpio_.Reaches(CpioForm::Tar, *header, reached));
                if (!reached)
                    from = *std::exchange(header, std::nullopt) + 1;
            }
            // GNU tar, given the file, passes over blocks that are not headers up to one that is.
            for (std::uint64_t from = std::max(examined, window.offset); !header && wholeFile_;)
            {
                header = FindGnuTarHeader(window, from);
                if (!header)
                    break;
                bool reached = true;
                VYR_PASS_IF_FAILED(gnuTar_.Reaches(*header, reached));
                if (!reached)
                    from = *std::exchange(header, std::nullopt) + 1;
            }
            const std::uint64_t held = window.offset + window.bytes.size();
            if (held >= kTarHeaderSize)
                examined = std::max(examined, held - kTarHeaderSize + 1);
            if (header)
                finding = {UncoveredArchive::Tar, *header};
            return vyr::sOK;
        };
        const std::uint64_t before = tarByMagic_ ? std::max(kTarReachBefore, kReachBefore) : kReachBefore;
        const std::uint64_t after = tarByMagic_ ? std::max(kTarReachAfter, kCheckReach) : kCheckReach;
        const vyr::result_t scanned = ForEachRoomWindow(
            file_, fileSize_, room, before, after,
            [&](const RoomWindow& window) -> vyr::result_t {
                if (tarByMagic_)
                {
                    VYR_PASS_IF_FAILED(searchTar(Narrowed(window, kTarReachBefore, kTarReachAfter)));
                    if (finding.archive != UncoveredArchive::None)
                        return vyr::sFalse;
                }
                if (bySignature.archive == UncoveredArchive::None && signatureSearch == vyr::sOK)
                    signatureSearch = ScanWindow(Narrowed(window, kLongestHeaderBefore, kCheckReach), bySignature);
                const bool searched = bySignature.archive != UncoveredArchive::None || vyr::FAILED(signatureSearch);
                return searched && !tarByMagic_ ? vyr::sFalse : vyr::sOK;
            },
            kLongestHeaderBefore);
        if (scanned != vyr::sFalse)
            VYR_PASS_IF_FAILED(scanned);
        if (finding.archive != UncoveredArchive::None)
            return vyr::sOK;
        VYR_PASS_IF_FAILED(signatureSearch);
        finding = bySignature;
        // GNU cpio reads the file from its start, and writes the name or the data of a header that lies in covered
        // bytes however far in front of the room, where they run on into it.
        if (finding.archive == UncoveredArchive::None && wholeFile_)
            VYR_PASS_IF_FAILED(cpio_.FindWrittenFromRoom(room, budget_, spent_, finding));
        if (finding.archive == UncoveredArchive::None && wholeFile_ && !everyKind_)
            VYR_PASS_IF_FAILED(FindSevenZipWrittenFromRoom(room, finding));
        if (finding.archive == UncoveredArchive::None)
            return FindCarriedHeaders(room, finding);
        return vyr::sOK;
    }

    vyr::result_t CheckPadding(const vyr::vector_t<StreamSpan>& padding, UncoveredFinding& finding)
    {
        for (const StreamSpan& range : Normalise(padding, fileSize_))
        {
            std::uint64_t position = range.begin;
            const vyr::result_t blank =
                ForEachWindow(file_, range.begin, range.end - range.begin, [&position](vyr::ByteRange window) {
                    const auto* const other =
                        std::find_if(window.begin(), window.end(), [](std::uint8_t byte) { return byte != 0; });
                    position += static_cast<std::uint64_t>(other - window.begin());
                    return other == window.end() ? vyr::sOK : vyr::sFalse;
                });
            VYR_PASS_IF_FAILED(blank);
            if (blank == vyr::sFalse)
            {
                finding = {UncoveredArchive::NonZeroPadding, position};
                return vyr::sOK;
            }
        }
        return vyr::sOK;
    }

private:
    /// 7z told -ttar or -tcpio opens the first archive of the kind that it takes in the first 8 MiB of a file that it
    /// recognises, a signed one among them, and writes its members' data as far as the file goes, a FIFO's or a
    /// device's too, where GNU cpio stops at a member that runs past the stream's end and makes those with no data.
    /// The carries of these kinds, which would take what neither writes, stay in files that 7z does not recognise.
    vyr::result_t FindSevenZipWrittenFromRoom(const vyr::vector_t<StreamSpan>& room, UncoveredFinding& finding)
    {
        std::optional<std::uint64_t> header;
        VYR_PASS_IF_FAILED(FindSevenZipTarWrittenFromRoom(file_, fileSize_, room, header));
        if (header)
        {
            finding = {UncoveredArchive::Tar, *header};
            return vyr::sOK;
        }
        VYR_PASS_IF_FAILED(SevenZipCpio(file_, fileSize_).FindWrittenFromRoom(room, header));
        if (header)
            finding = {UncoveredArchive::Cpio, *header};
        return vyr::sOK;
    }

    /// A header that lies whole in covered bytes in front of a range of the room, further than the windows hold it,
    /// and whose reader's reading of it runs on into the range (SignedArchiveDetector::carry). Each detector with a
    /// carry looks for its signature in the covered bytes from the range before, or the start of the file, as far in
    /// front as its carry reaches and as far into the file as its readers look (carryReach): 7z's 8 MiB, told no type
    /// in a file that it does not recognise (a part that readers write out, or a file that is only a signature) or the
    /// kind's type in any other, where it searches every byte, a PE image's headers, sections and overlay, a compound
    /// file's sectors or an archive's members, but for the kind that it opens the file as (UncoveredRoom::OpensAs);
    /// arj's 16 MiB; or up to the range where cabextract takes it anywhere. The bytes are read a stretch at a time
    /// (kCarryStretch), each with kLongestBoundedCarry bytes behind it, and searched for the signatures as the windows
    /// are, but for a stretch that the file's hashing saw whole and found none in (CoveredSightings): a large file's
    /// covered bytes are so read once, by its hashing, but where they hold a signature. A carry reads a header's fixed
    /// part and sums sizes, as little as reading the bytes costs, so that many covered headers cost no more than the
    /// bytes they lie in; what it looks at beyond the fixed part (a text, a CRC's bytes) counts against the checks'
    /// budget, as each byte held, or passed over as the sightings tell, adds to it once.
    vyr::result_t FindCarriedHeaders(const vyr::vector_t<StreamSpan>& room, UncoveredFinding& finding)
    {
        const DetectorTable& table = DetectorTable::Carriers();
        vyr::vector_t<std::size_t> carriers;
        for (std::size_t index = 0; index < table.Count(); ++index)
        {
            const SignedArchiveDetector& detector = table.At(index);
            if (everyKind_ ||
                (CarriesInRecognisedFile(detector) && std::ranges::find(opensAs_, detector.archive) == opensAs_.end()))
                carriers.push_back(index);
        }
        vyr::vector_t<SearchRange> hits(table.Count());
        vyr::vector_t<vyr::vector_t<std::size_t>> candidates(table.Count());
        vyr::Bytes covered;
        std::uint64_t coveredFrom = 0;
        for (const StreamSpan& range : room)
        {
            // GNU cpio reads the part from its start, however far, a tar header whatever its magic among them; a file
            // that readers recognise its own walk follows (CpioStream::FindWrittenFromRoom).
            std::optional<std::uint64_t> tar;
            if (everyKind_)
                VYR_PASS_IF_FAILED(cpio_.ReadsTarDataInto(range.begin, tar));
            if (tar)
            {
                finding = {UncoveredArchive::Tar, *tar};
                return vyr::sOK;
            }
            const std::uint64_t gapFrom = std::exchange(coveredFrom, range.end);
            coveredFrom_ = gapFrom;
            // Where each detector's signature may start: from `first` up to `end`.
            const auto first = [&](const SignedArchiveDetector& detector) {
                return std::max(gapFrom, range.begin - std::min(range.begin, detector.carryBefore));
            };
            const auto end = [&](const SignedArchiveDetector& detector) {
                return std::min(range.begin, CarrySignatureEnd(detector, executable_));
            };
            std::uint64_t from = range.begin;
            std::uint64_t to = 0;
            for (const std::size_t index : carriers)
            {
                if (first(table.At(index)) < end(table.At(index)))
                {
                    from = std::min(from, first(table.At(index)));
                    to = std::max(to, end(table.At(index)));
                }
            }
            for (std::uint64_t stretch = from; stretch < to; stretch += kCarryStretch)
            {
                const std::uint64_t stretchEnd = std::min(to, stretch + kCarryStretch);
                const std::uint64_t readEnd = std::min(range.begin, stretchEnd + kLongestBoundedCarry);
                Hold(stretch, readEnd);
                if (sightings_ && sightings_->HoldsNoSignature(stretch, readEnd))
                    continue;
                covered.resize(static_cast<std::size_t>(readEnd - stretch));
                VYR_PASS_IF_FAILED(ReadExact(file_, stretch, covered));
                // One pass over the stretch finds every carrier's signatures, which each carrier then tries in turn.
                std::uint64_t pending = 0;
                for (const std::size_t index : carriers)
                {
                    const SignedArchiveDetector& detector = table.At(index);
                    const StreamSpan starts = {std::max(first(detector), stretch), std::min(end(detector), stretchEnd)};
                    hits[index] = FindCarrySearchRange(detector, covered.size(), stretch, starts, end(detector));
                    candidates[index].clear();
                    if (IsPassed(table, index, hits[index]))
                        pending |= std::uint64_t{1} << index;
                    else
                        FindBeyondPass(detector, covered, hits[index], candidates[index]);
                }
                FindCandidates(covered, table, hits, pending, candidates);
                for (const std::size_t index : carriers)
                {
                    VYR_PASS_IF_FAILED(
                        FindCarriedHeader(table, index, covered, stretch, candidates[index], range.begin, finding));
                    if (finding.archive != UncoveredArchive::None)
                        return vyr::sOK;
                }
            }
        }
        return vyr::sOK;
    }

    /// Where the signatures of `detector`'s headers that start in `starts` lie in the covered bytes that the pass holds
    /// from `offset`, `held` of them, in front of `signatureEnd` (its carry's reach, or the room), as offsets in those
    /// bytes: a signature that lies within its header (tar's "ustar") is looked for as far into it as it lies, and lies
    /// whole in the bytes held.
    static SearchRange FindCarrySearchRange(const SignedArchiveDetector& detector, std::size_t held,
                                            std::uint64_t offset, StreamSpan starts, std::uint64_t signatureEnd)
    {
        const std::uint64_t hitsFrom = starts.begin + detector.magicOffset;
        const std::uint64_t hitsEnd = std::min(
            offset + held, std::min(starts.end + detector.magicOffset, signatureEnd) + detector.magic.size() - 1);
        if (starts.begin >= starts.end || hitsFrom >= hitsEnd)
            return {};
        return {static_cast<std::size_t>(hitsFrom - offset), static_cast<std::size_t>(hitsEnd - offset)};
    }

    /// Whether the pass over a window (FindFirstCandidates) looks for a detector of `table` in its range.
    static bool IsPassed(const DetectorTable& table, std::size_t index, SearchRange range) noexcept
    {
        const vyr::ByteRange magic = table.At(index).magic;
        return index < DetectorTable::kMostPassed && range.end >= range.begin &&
               range.end - range.begin >= magic.size() && !magic.empty();
    }

    /// The places of a detector's signature in `hits` of `bytes`, in order, for one that the pass does not look for
    /// (IsPassed): none where its range cannot hold it.
    static void FindBeyondPass(const SignedArchiveDetector& detector, vyr::ByteRange bytes, SearchRange hits,
                               vyr::vector_t<std::size_t>& candidates)
    {
        if (hits.begin >= hits.end)
            return;
        const auto* const end = bytes.data() + hits.end;
        for (const std::uint8_t* hit = FindMagic(bytes.data() + hits.begin, end, detector.magic); hit != end;
             hit = FindMagic(hit + 1, end, detector.magic))
            candidates.push_back(static_cast<std::size_t>(hit - bytes.data()));
    }

    /// The headers of the detector of `table` at `index` whose signature lies at `candidates` of the covered bytes
    /// that the pass holds from `offset`, in front of a range of the room from `roomAt`: the first whose carry runs on
    /// into the range.
    vyr::result_t FindCarriedHeader(const DetectorTable& table, std::size_t index, vyr::ByteRange covered,
                                    std::uint64_t offset, const vyr::vector_t<std::size_t>& candidates,
                                    std::uint64_t roomAt, UncoveredFinding& finding)
    {
        const SignedArchiveDetector& detector = table.At(index);
        if (walkedRoom_ != roomAt)
        {
            walked_.clear();
            bzip2Streams_.Clear();
            descriptorSearches_.Clear();
            walkedRoom_ = roomAt;
        }
        for (const std::size_t hit : candidates)
        {
            const std::uint64_t position = offset + hit - detector.magicOffset;
            if (!WithinReach(detector, position, fileSize_, executable_) || IsOwnHeader(detector, position) ||
                std::ranges::binary_search(walked_, WalkedMember{position, index}))
                continue;
            bool carries = false;
            walking_.clear();
            VYR_PASS_IF_FAILED(Carry(detector, covered.subspan(hit - detector.magicOffset), position, roomAt, carries));
            if (carries)
                finding = {detector.archive, position};
            else if (spent_ > budget_)
                finding = {UncoveredArchive::CrowdedRoom, position};
            if (finding.archive != UncoveredArchive::None)
                return vyr::sOK;
            KeepWalked(index);
        }
        return vyr::sOK;
    }

    /// Keeps the members or entries that the last carry's walk, of the detector at `index`, came to, which ended in
    /// covered bytes (walking_), among those that the pass passes over for that detector (walked_). Another kind's
    /// header may start there, as a tar header's name may hold a gzip member's first bytes, and is still tried.
    void KeepWalked(std::size_t index)
    {
        if (walking_.empty())
            return;
        const std::size_t kept = walked_.size();
        for (const std::uint64_t position : walking_)
            walked_.push_back({position, index});
        std::ranges::inplace_merge(walked_, walked_.begin() + static_cast<std::ptrdiff_t>(kept));
    }

    /// Adds to the budget for the covered bytes from `begin` to `end` that the pass holds, each once.
    void Hold(std::uint64_t begin, std::uint64_t end) noexcept
    {
        if (end <= heldEnd_)
            return;
        budget_ += kCarryChecksPerCoveredByte * (end - std::max(begin, heldEnd_));
        heldEnd_ = end;
    }

    /// The covered bytes from a carried header's start up to the room, past those that the pass holds, read a window
    /// at a time (ICarriedReading): each read costs its bytes' part and a page (kCarriedReadCost), and the covered
    /// bytes that it reaches past those held before add to the budget as the pass's own do, each once.
    class CarryReading final : public ICarriedReading
    {
    public:
        CarryReading(RoomScan& scan, std::uint64_t position, std::uint64_t toRoom)
            : scan_(scan), position_(position), toRoom_(std::min(toRoom, scan.fileSize_ - position))
        {}

        std::optional<vyr::ByteRange> Read(std::uint64_t at, std::uint64_t least, std::uint64_t most) override
        {
            if (vyr::FAILED(result_) || least > kCarriedWindow || at >= toRoom_ || toRoom_ - at < least)
                return std::nullopt;
            const std::uint64_t windowEnd = windowAt_ + window_.size();
            if (at < windowAt_ || windowEnd - std::min(windowEnd, at) < std::max<std::uint64_t>(least, 1))
            {
                // A walk that goes on behind the window reads a whole window more; one that jumps, what it asks for
                // and the headers close behind.
                const bool onwards = !window_.empty() && at >= windowAt_ && at <= windowEnd;
                const std::uint64_t size = std::min(
                    toRoom_ - at,
                    onwards ? kCarriedWindow : std::clamp(std::max(least, most), kCarriedReadAhead, kCarriedWindow));
                scan_.Hold(position_, position_ + at + size);
                scan_.spent_ += kCarriedReadCost + size / kCarriedBytesPerCheck;
                if (scan_.spent_ > scan_.budget_)
                {
                    exhausted_ = true;
                    return std::nullopt;
                }
                window_.resize(static_cast<std::size_t>(size));
                result_ = ReadExact(scan_.file_, position_ + at, window_);
                windowAt_ = at;
                if (vyr::FAILED(result_))
                {
                    window_.clear();
                    return std::nullopt;
                }
            }
            const std::uint64_t offset = at - windowAt_;
            return vyr::ByteRange(window_).subspan(static_cast<std::size_t>(offset),
                                                   static_cast<std::size_t>(std::min(most, window_.size() - offset)));
        }

        /// A read of the file that failed, to be passed on; sOK else.
        vyr::result_t Result() const noexcept { return result_; }

        /// A read that would have spent more than the checks' budget.
        bool Exhausted() const noexcept { return exhausted_; }

    private:
        RoomScan& scan_;
        const std::uint64_t position_;
        const std::uint64_t toRoom_;
        vyr::Bytes window_;
        std::uint64_t windowAt_ = 0;
        vyr::result_t result_ = vyr::sOK;
        bool exhausted_ = false;
    };

    /// Whether the header at `position`, of whose covered bytes `held` are held, carries its reader's reading on into
    /// the room from `roomBegin` (SignedArchiveDetector::carry). A carry that reads on through the file
    /// (SignedArchiveDetector::carryReadsOn) walks the covered bytes up to the room a window at a time
    /// (CarryReading), however far the room lies, so that an honest stream or archive of any length that ends in
    /// covered bytes holds nothing. Another counts a reading that leaves the bytes held as one that runs on, so where
    /// those end in front of the room it is asked again of more, read from the file, up to the room or
    /// kLongestHeldCarry bytes; each asking of more stands in for the one before, whose cost it gives back, and the
    /// bytes read past those held before add to the budget as the pass's own do. Either way one long walk costs what
    /// its bytes do, and many over the same bytes run the budget out.
    vyr::result_t Carry(const SignedArchiveDetector& detector, vyr::ByteRange held, std::uint64_t position,
                        std::uint64_t roomBegin, bool& carries)
    {
        const std::uint64_t toRoom = roomBegin - position;
        if (detector.carryReadsOn)
        {
            CarryReading reading(*this, position, toRoom);
            const CarriedHeader header{
                held,     toRoom, position,     fileSize_, executable_, &spent_,        &cpio_,
                &budget_, &file_, coveredFrom_, &reading,  &walking_,   &bzip2Streams_, &descriptorSearches_};
            carries = detector.carry(header);
            VYR_PASS_IF_FAILED(reading.Result());
            // A walk that the budget stopped takes nothing: the pass counts the room as crowded.
            if (reading.Exhausted())
                carries = false;
            return vyr::sOK;
        }
        const std::uint64_t spentBefore = spent_;
        vyr::Bytes more;
        for (;;)
        {
            const CarriedHeader header{held,    toRoom, position, fileSize_, executable_,
                                       &spent_, &cpio_, &budget_, &file_,    coveredFrom_};
            carries = detector.carry(header);
            if (!carries || held.size() >= toRoom || held.size() >= kLongestHeldCarry || spent_ > budget_)
                return vyr::sOK;
            // First 8 MiB, then twice as many each time.
            const std::uint64_t size =
                std::min({toRoom, std::max<std::uint64_t>(2 * held.size(), kSevenZipSearchEnd), kLongestHeldCarry});
            // The bytes held before are let go first, as they are read again.
            more = {};
            more.resize(static_cast<std::size_t>(size));
            VYR_PASS_IF_FAILED(ReadExact(file_, position, more));
            held = more;
            Hold(position, position + size);
            spent_ = spentBefore;
        }
    }

    static vyr::result_t Report(vyr::result_t detected, UncoveredArchive archive, std::uint64_t offset,
                                UncoveredFinding& finding)
    {
        if (detected == vyr::sOK)
            finding = {archive, offset};
        return vyr::FAILED(detected) ? detected : vyr::sOK;
    }

    /// Looks at each position of the window where a detector's signature starts, each detector in turn.
    vyr::result_t ScanWindow(const RoomWindow& window, UncoveredFinding& finding)
    {
        // Every signature holds a byte other than zero, so none starts in zeros, which most room is; but one may start
        // in the covered bytes in front of the positions, as far as any detector reaches in front of the room
        // (kLongestHeaderBefore, as the window is read), whose header's rest the zeros of the room are (a VHD footer's
        // reserved bytes, an LHA header's last extended header).
        const auto positions = static_cast<std::size_t>(window.positions.begin - window.offset);
        const auto inFront =
            static_cast<std::size_t>(std::min<std::uint64_t>({kLongestHeaderBefore, window.coveredBefore, positions}));
        if (AllZeros(window.bytes.subspan(positions - inFront)))
            return vyr::sOK;
        const DetectorTable& table = DetectorTable::Get();
        const std::size_t count = table.Count();
        // A kind that 7z finds told its type counts in every room but that of a file that 7z, so told, opens as the
        // kind itself (KindScope::TypedInAnyFile).
        const auto searched = [&](std::size_t index) {
            return everyKind_ || index < table.OfEveryRoomCount() ||
                   std::ranges::find(opensAs_, table.At(index).archive) == opensAs_.end();
        };
        ranges_.resize(count);
        firsts_.resize(count);
        std::uint64_t pending = 0;
        for (std::size_t index = 0; index < count; ++index)
        {
            ranges_[index] = FindSearchRange(table.At(index), window);
            firsts_[index] = ranges_[index].begin;
            if (searched(index) && IsPassed(table, index, ranges_[index]))
                pending |= std::uint64_t{1} << index;
        }
        const std::uint64_t found = FindFirstCandidates(window.bytes, table, ranges_, pending, firsts_);
        for (std::size_t index = 0; index < count; ++index)
        {
            if (!searched(index) || (index < DetectorTable::kMostPassed && !(found & (std::uint64_t{1} << index))))
                continue;
            VYR_PASS_IF_FAILED(ScanDetector(table.At(index), window, ranges_[index], firsts_[index], finding));
            if (finding.archive != UncoveredArchive::None)
                return vyr::sOK;
        }
        return vyr::sOK;
    }

    /// Where a detector's signature may start in the window: among the positions, or as far in front of them in the
    /// covered bytes there as its reach before the room says (GetReachBefore), or behind them as its reach after it
    /// says (GetReachAfter), ending at most its length less one further, and within the detector's reach, or as far as
    /// the trailers that end the file (LastTrailerAt) or a signature near its end (SignedArchiveDetector::tail), whose
    /// candidates ScanDetector sorts out.
    SearchRange FindSearchRange(const SignedArchiveDetector& detector, const RoomWindow& window) const
    {
        const vyr::ByteRange bytes = window.bytes;
        const auto first = static_cast<std::size_t>(window.positions.begin - window.offset);
        const auto starts = static_cast<std::size_t>(window.positions.end - window.offset);
        const std::size_t begin =
            first -
            static_cast<std::size_t>(std::min<std::uint64_t>({GetReachBefore(detector), window.coveredBefore, first}));
        const auto behind = static_cast<std::size_t>(std::min(GetReachAfter(detector), window.coveredAfter));
        std::size_t end = std::min(bytes.size(), starts + behind + detector.magic.size() - 1);
        if (detector.reach)
        {
            std::uint64_t reach = detector.reach(executable_) + detector.magic.size() - 1;
            if (const std::optional<std::uint64_t> trailer = LastTrailerAt(detector, fileSize_))
                reach = std::max(reach, *trailer + detector.magic.size());
            if (detector.tail != 0)
                reach = std::max(reach, fileSize_);
            end = reach <= window.offset + begin ? begin : std::min<std::size_t>(end, reach - window.offset);
        }
        return {begin, end};
    }

    /// Whether a header whose signature starts at `at` of the window, in covered bytes in front of its positions,
    /// reaches into the room as far as its readers read it (SignedArchiveDetector::before, ::header), beyond a field
    /// that they read only so as to refuse it (SignedArchiveDetector::onlyRefusing): the forger writes the rest there.
    static bool ReachesRoom(const SignedArchiveDetector& detector, const RoomWindow& window, std::ptrdiff_t at)
    {
        const std::uint64_t position = window.offset + static_cast<std::uint64_t>(at);
        const std::uint64_t extent =
            detector.header ? detector.header(window.bytes, static_cast<std::size_t>(at)) : detector.before + 1;
        const std::uint64_t end = position + extent;
        if (end <= window.positions.begin)
            return false;
        const StreamSpan refusing = detector.onlyRefusing;
        return refusing.end == 0 || window.positions.begin < position + refusing.begin ||
               window.positions.end > position + refusing.end || window.positions.end + window.coveredAfter < end;
    }

    /// Whether the header of `detector`'s kind at `position` is the file's own at its start (UncoveredRoom::StartsAs).
    bool IsOwnHeader(const SignedArchiveDetector& detector, std::uint64_t position) const noexcept
    {
        return position == 0 && std::ranges::find(startsAs_, detector.archive) != startsAs_.end();
    }

    /// Checks each candidate of a detector in its range from `from` on, where the first lies.
    vyr::result_t ScanDetector(const SignedArchiveDetector& detector, const RoomWindow& window, SearchRange range,
                               std::size_t from, UncoveredFinding& finding)
    {
        const vyr::ByteRange bytes = window.bytes;
        const auto* const searchEnd = bytes.begin() + range.end;
        for (const std::uint8_t* hit = bytes.begin() + from;; ++hit)
        {
            hit = FindMagic(hit, searchEnd, detector.magic);
            if (hit == searchEnd)
                break;
            const std::uint64_t position = window.offset + static_cast<std::uint64_t>(hit - bytes.begin());
            if (ReadsAtEnd(detector) && !WithinReach(detector, position, fileSize_, executable_))
                continue;
            const ArchiveProbe probe{file_,  fileSize_,      position,    std::max(position, window.positions.begin),
                                     bytes,  window.offset,  executable_, &spent_,
                                     &cpio_, &sevenZipCpio_, &zipEnds_};
            const std::uint64_t structure = probe.position - std::min(probe.position, detector.magicOffset);
            if ((position + detector.magic.size() <= probe.roomAt &&
                 !ReachesRoom(detector, window, hit - bytes.begin())) ||
                IsOwnHeader(detector, structure))
                continue;
            spent_ += kCandidateCost;
            VYR_PASS_IF_FAILED(Report(detector.detect(probe), detector.archive, structure, finding));
            if (finding.archive == UncoveredArchive::None && spent_ > budget_)
                finding = {UncoveredArchive::CrowdedRoom, structure};
            if (finding.archive != UncoveredArchive::None)
                return vyr::sOK;
        }
        return vyr::sOK;
    }

    IStreamReader& file_;
    const std::uint64_t fileSize_;
    const bool everyKind_;
    const bool tarByMagic_;
    const bool wholeFile_;
    const vyr::vector_t<UncoveredArchive> opensAs_;
    const vyr::vector_t<UncoveredArchive> startsAs_;
    const CoveredSightings* const sightings_;
    const std::uint64_t origin_;
    TarHeadersByChecksum ownTarChecksums_;
    TarHeadersByChecksum& tarChecksums_;
    bool executable_ = false;
    std::uint64_t budget_ = 0;
    std::uint64_t spent_ = 0;
    /// The furthest byte that the pass over covered bytes has held, of which each byte adds to the budget once.
    std::uint64_t heldEnd_ = 0;
    /// Where the covered bytes in front of the range of the room that the pass over covered bytes looks in start.
    std::uint64_t coveredFrom_ = 0;
    CpioStream cpio_{file_, fileSize_, tarChecksums_, origin_};
    GnuTarBlocks gnuTar_{file_, fileSize_};
    SevenZipCpio sevenZipCpio_{file_, fileSize_};
    ZipLocalEnds zipEnds_{file_, fileSize_};
    /// The starts of members and entries that carries' walks came to and that end in covered bytes in front of the
    /// range of the room from `walkedRoom_`, each with the index of the detector whose walk it was, in order, and those
    /// of the last walk (CarriedHeader::walked).
    using WalkedMember = std::pair<std::uint64_t, std::size_t>;
    vyr::vector_t<WalkedMember> walked_;
    std::uint64_t walkedRoom_ = UINT64_MAX;
    vyr::vector_t<std::uint64_t> walking_;
    /// The bzip2 streams that carries' walks decoded to an end in covered bytes in front of that range of the room.
    DecodedBzip2Streams bzip2Streams_;
    /// The stretches of those covered bytes in which searches for a data descriptor's signature found none.
    DescriptorSearches descriptorSearches_;
    /// Each window's search ranges and first candidates, by the detectors' index.
    vyr::vector_t<SearchRange> ranges_;
    vyr::vector_t<std::size_t> firsts_;
};

} // namespace

std::string_view GetArchiveName(UncoveredArchive archive) noexcept
{
    switch (archive)
    {
    case UncoveredArchive::None:
        return "nothing";
    case UncoveredArchive::ZipEndRecord:
        return "a zip end record";
    case UncoveredArchive::ZipLocalHeader:
        return "a zip local header";
    case UncoveredArchive::Cabinet:
        return "a cabinet";
    case UncoveredArchive::Iso9660:
        return "an ISO 9660 volume descriptor";
    case UncoveredArchive::SevenZip:
        return "a 7z archive";
    case UncoveredArchive::Lha:
        return "an LHA header";
    case UncoveredArchive::Rar:
        return "a RAR archive";
    case UncoveredArchive::Tar:
        return "a tar header";
    case UncoveredArchive::DiskImage:
        return "a disk image trailer";
    case UncoveredArchive::Arj:
        return "an ARJ archive";
    case UncoveredArchive::Arc:
        return "an ARC archive";
    case UncoveredArchive::CompressedStream:
        return "a compressed stream";
    case UncoveredArchive::Cpio:
        return "a cpio archive";
    case UncoveredArchive::Squashfs:
        return "a squashfs image";
    case UncoveredArchive::Wim:
        return "a WIM image";
    case UncoveredArchive::Fat:
        return "a FAT boot sector";
    case UncoveredArchive::Nsis:
        return "an NSIS installer";
    case UncoveredArchive::CompoundFile:
        return "a compound file";
    case UncoveredArchive::Ext:
        return "an ext file system";
    case UncoveredArchive::Xar:
        return "a XAR archive";
    case UncoveredArchive::Udf:
        return "a UDF volume descriptor";
    case UncoveredArchive::ElfImage:
        return "an ELF image";
    case UncoveredArchive::MachOImage:
        return "a Mach-O image";
    case UncoveredArchive::PeImage:
        return "a PE image";
    case UncoveredArchive::TerseExecutable:
        return "a terse executable";
    case UncoveredArchive::Cramfs:
        return "a cramfs image";
    case UncoveredArchive::FirmwareVolume:
        return "a UEFI firmware volume";
    case UncoveredArchive::FirmwareCapsule:
        return "a UEFI capsule";
    case UncoveredArchive::BinHex:
        return "a BinHex file";
    case UncoveredArchive::Uuencoded:
        return "a uuencoded file";
    case UncoveredArchive::HfsPlus:
        return "an HFS+ volume header";
    case UncoveredArchive::LogicalPartitions:
        return "an Android logical partition table";
    case UncoveredArchive::HelpFile:
        return "a compiled HTML help file";
    case UncoveredArchive::UniversalBinary:
        return "a universal Mach-O binary";
    case UncoveredArchive::Rpm:
        return "an RPM package";
    case UncoveredArchive::VirtualDisk:
        return "a virtual disk image";
    case UncoveredArchive::PartitionTable:
        return "a GPT partition table";
    case UncoveredArchive::MasterBootRecord:
        return "an MBR partition table";
    case UncoveredArchive::ApplePartitionMap:
        return "an Apple partition map";
    case UncoveredArchive::Ntfs:
        return "an NTFS boot sector";
    case UncoveredArchive::Ppmd:
        return "a PPMd stream";
    case UncoveredArchive::NonZeroPadding:
        return "bytes other than zeros in padding";
    case UncoveredArchive::CrowdedRoom:
        return "more archive headers than a search checks";
    case UncoveredArchive::UndecodedPart:
        return "a part that readers write out decoded, which cannot be decoded";
    }
    return "an archive";
}

SignedParts LocateSignedParts(vyr::ByteRange bytes, const vyr::vector_t<vyr::ByteRange>& parts)
{
    SignedParts located{bytes.size(), {}};
    const std::less_equal<const std::uint8_t*> notAfter;
    for (const vyr::ByteRange part : parts)
    {
        if (notAfter(bytes.begin(), part.begin()) && notAfter(part.end(), bytes.end()))
        {
            const auto begin = static_cast<std::uint64_t>(part.begin() - bytes.begin());
            located.parts.push_back({begin, begin + part.size()});
        }
    }
    return located;
}

void UncoveredRoom::AddRange(std::uint64_t offset, std::uint64_t size)
{
    AppendRange(ranges_, offset, size);
}

void UncoveredRoom::AddSignatureRoom(std::uint64_t offset, std::uint64_t size, const SignedParts& verdict)
{
    for (const StreamSpan& part : FindSignatureRoom(size, verdict))
        AppendRange(ranges_, offset + part.begin, part.end - part.begin);
}

vyr::vector_t<StreamSpan> UncoveredRoom::FindSignatureRoom(std::uint64_t size, const SignedParts& verdict)
{
    vyr::vector_t<StreamSpan> signedParts;
    if (verdict.size == size)
        signedParts = verdict.parts;
    std::sort(signedParts.begin(), signedParts.end(), [](StreamSpan a, StreamSpan b) { return a.begin < b.begin; });

    vyr::vector_t<StreamSpan> room;
    std::uint64_t position = 0;
    for (const StreamSpan& part : signedParts)
    {
        if (position < part.begin)
            room.push_back({position, std::min(part.begin, size)});
        position = std::max(position, part.end);
    }
    if (position < size)
        room.push_back({position, size});
    return room;
}

void UncoveredRoom::AddCatalogueRange(std::uint64_t offset, std::uint64_t size)
{
    AppendRange(catalogueRanges_, offset, size);
}

void UncoveredRoom::AddPadding(std::uint64_t offset, std::uint64_t size)
{
    AppendRange(padding_, offset, size);
}

void UncoveredRoom::AddFilePart(vyr::vector_t<StreamSpan> layout)
{
    fileParts_.push_back(std::move(layout));
}

void UncoveredRoom::AddFilePart(std::uint64_t offset, std::uint64_t size)
{
    vyr::vector_t<StreamSpan> layout;
    AppendRange(layout, offset, size);
    AddFilePart(std::move(layout));
}

void UncoveredRoom::AddEncodedPart(std::shared_ptr<const IEncodedPart> part)
{
    encodedParts_.push_back(std::move(part));
}

void UncoveredRoom::OpensAs(UncoveredArchive archive)
{
    opensAs_.push_back(archive);
}

void UncoveredRoom::StartsAs(UncoveredArchive archive)
{
    startsAs_.push_back(archive);
}

void UncoveredRoom::Clear() noexcept
{
    opensAs_.clear();
    startsAs_.clear();
    sightings_.Clear();
    ranges_.clear();
    catalogueRanges_.clear();
    padding_.clear();
    fileParts_.clear();
    encodedParts_.clear();
}

vyr::result_t UncoveredRoom::Find(IStreamReader& file, bool byCatalogue, UncoveredFinding& finding) const
{
    finding = {};
    const std::uint64_t fileSize = file.GetSize();
    const auto isWholeFile = [fileSize](const vyr::vector_t<StreamSpan>& part) {
        return part.size() == 1 && part.front().begin == 0 && part.front().end >= fileSize;
    };
    const vyr::vector_t<StreamSpan>& ranges = byCatalogue ? catalogueRanges_ : ranges_;
    // The file's tar headers found by their checksum serve the parts that are one span of it too.
    TarHeadersByChecksum tarChecksums;
    RoomScan scan(file, std::any_of(fileParts_.begin(), fileParts_.end(), isWholeFile), true, true, opensAs_, startsAs_,
                  &sightings_, &tarChecksums);
    VYR_PASS_IF_FAILED(scan.Scan(ranges, finding));

    const vyr::vector_t<StreamSpan> room = Normalise(ranges, fileSize);
    for (const vyr::vector_t<StreamSpan>& part : fileParts_)
    {
        if (finding.archive != UncoveredArchive::None || isWholeFile(part))
            continue;
        const vyr::vector_t<StreamSpan> layout = ClipToFile(part, fileSize);
        const vyr::vector_t<StreamSpan> partRoom = RoomInPart(room, layout);
        if (partRoom.empty())
            continue;
        // A tar header found by its magic lies whole in the part as in the file, and so the file's own search finds
        // those of a part that is one span of the file; the pass reads the room a second time, so it is left to it.
        filesystem_services::detail::SpanStreamReader partFile(file, layout);
        const bool oneSpan = layout.size() == 1;
        VYR_PASS_IF_FAILED(RoomScan(partFile, true, !oneSpan, false, {}, {}, nullptr, oneSpan ? &tarChecksums : nullptr,
                                    layout.front().begin)
                               .Scan(partRoom, finding));
        if (finding.archive != UncoveredArchive::None)
            finding.offset = partFile.SourceOffset(finding.offset);
    }
    for (const auto& part : encodedParts_)
    {
        if (finding.archive != UncoveredArchive::None || byCatalogue)
            break;
        vyr::Bytes decoded;
        std::optional<vyr::ByteRange> content = part->Held();
        if (!content)
        {
            const vyr::result_t result = part->Decode(file, kLargestDecodedPart, decoded);
            VYR_PASS_IF_FAILED(result);
            if (result == vyr::sOK)
                content = decoded;
        }
        if (!content || content->size() > kLargestDecodedPart)
        {
            finding = {UncoveredArchive::UndecodedPart, part->Origin()};
            break;
        }
        filesystem_services::detail::MemoryStreamReader partFile(*content);
        VYR_PASS_IF_FAILED(
            RoomScan(partFile, true, true, false, {}, {}, nullptr, nullptr).Scan({{0, content->size()}}, finding));
        if (finding.archive != UncoveredArchive::None)
            finding.offset = part->Origin();
    }
    return finding.archive == UncoveredArchive::None ? scan.CheckPadding(padding_, finding) : vyr::sOK;
}

} // namespace filesystem_services::file_signature_verifier::detail
