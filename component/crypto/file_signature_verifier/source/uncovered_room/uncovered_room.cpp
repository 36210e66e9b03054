#include "uncovered_room/uncovered_room.h"

#include "stream_readers.h"
#include "uncovered_room/archive_kinds.h"
#include "uncovered_room/kinds/cpio.h"
#include "uncovered_room/kinds/tar.h"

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

class RoomScan
{
public:
    /// `everyKind`: the file is one that 7z, told no type, does not recognise, so it is searched for the
    /// kinds of KindScope::UnrecognisedFile too. `tarByMagic`: tar headers are sought by their magic too, not only at
    /// the start. `wholeFile`: the file itself, which a user gives GNU cpio on its standard input, rather than a part
    /// that readers write out of it and 7z then searches; only there does a tar header without magic count further in.
    RoomScan(IStreamReader& file, bool everyKind, bool tarByMagic = true, bool wholeFile = true)
        : file_(file), fileSize_(file.GetSize()), everyKind_(everyKind), tarByMagic_(tarByMagic), wholeFile_(wholeFile)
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
        if (tarByMagic_)
        {
            // A header counts where it lies whole in the bytes that the search holds around the room
            // (kTarReachBefore, kTarReachAfter); `examined` carries the search without magic on from one window of a
            // range to the next, where it finds the headers that GNU cpio comes to in the file.
            std::uint64_t examined = 0;
            const vyr::result_t tar = ForEachRoomWindow(
                file_, fileSize_, room, kTarReachBefore, kTarReachAfter,
                [this, &finding, &examined](const RoomWindow& window) -> vyr::result_t {
                    std::optional<std::uint64_t> header = FindTarMagicHeader(window);
                    for (std::uint64_t from = std::max(examined, window.offset); !header && wholeFile_;)
                    {
                        header = FindTarHeaderAnywhere(window, from);
                        if (!header)
                            break;
                        bool reached = true;
                        VYR_PASS_IF_FAILED(cpio_.Reaches(CpioForm::Tar, *header, reached));
                        if (!reached)
                            from = *std::exchange(header, std::nullopt) + 1;
                    }
                    const std::uint64_t held = window.offset + window.bytes.size();
                    if (held >= kTarHeaderSize)
                        examined = std::max(examined, held - kTarHeaderSize + 1);
                    if (header)
                        finding = {UncoveredArchive::Tar, *header};
                    return finding.archive == UncoveredArchive::None ? vyr::sOK : vyr::sFalse;
                });
            if (tar != vyr::sFalse)
                VYR_PASS_IF_FAILED(tar);
            if (finding.archive != UncoveredArchive::None)
                return vyr::sOK;
        }
        const vyr::result_t rest =
            ForEachRoomWindow(file_, fileSize_, room, kReachBefore, kCheckReach, [&](const RoomWindow& window) {
                VYR_PASS_IF_FAILED(ScanWindow(window, finding));
                return finding.archive == UncoveredArchive::None ? vyr::sOK : vyr::sFalse;
            });
        return vyr::FAILED(rest) ? rest : vyr::sOK;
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
    static vyr::result_t Report(vyr::result_t detected, UncoveredArchive archive, std::uint64_t offset,
                                UncoveredFinding& finding)
    {
        if (detected == vyr::sOK)
            finding = {archive, offset};
        return vyr::FAILED(detected) ? detected : vyr::sOK;
    }

    /// Looks at each position of the window where a detector's signature starts.
    vyr::result_t ScanWindow(const RoomWindow& window, UncoveredFinding& finding)
    {
        // Every signature holds a byte other than zero, so none starts in zeros, which most room is.
        if (AllZeros(window.bytes.subspan(static_cast<std::size_t>(window.positions.begin - window.offset))))
            return vyr::sOK;
        for (const KindScope scope : {KindScope::EveryRoom, KindScope::UnrecognisedFile})
        {
            if (scope == KindScope::UnrecognisedFile && !everyKind_)
                break;
            for (const ArchiveKind* kind : GetArchiveKinds())
            {
                if (kind->scope == scope)
                    VYR_PASS_IF_FAILED(ScanWindow(kind->detectors, window, finding));
                if (finding.archive != UncoveredArchive::None)
                    return vyr::sOK;
            }
        }
        return vyr::sOK;
    }

    vyr::result_t ScanWindow(vyr::range_t<const SignedArchiveDetector> detectors, const RoomWindow& window,
                             UncoveredFinding& finding)
    {
        const vyr::ByteRange bytes = window.bytes;
        const auto first = static_cast<std::size_t>(window.positions.begin - window.offset);
        const auto starts = static_cast<std::size_t>(window.positions.end - window.offset);
        for (const SignedArchiveDetector& detector : detectors)
        {
            // A signature that starts among the positions, or as far in front of them in the covered bytes there as
            // its reach before the room says, ends at most its length less one behind them, and within the detector's
            // reach.
            const std::size_t begin = first - static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  {GetReachBefore(detector), window.coveredBefore, first}));
            std::size_t end = std::min(bytes.size(), starts + detector.magic.size() - 1);
            if (detector.reach)
            {
                const std::uint64_t reach = detector.reach(executable_) + detector.magic.size() - 1;
                end = reach <= window.offset + begin ? begin : std::min<std::size_t>(end, reach - window.offset);
            }
            const auto* const searchEnd = bytes.begin() + end;
            for (const std::uint8_t* hit = bytes.begin() + begin;; ++hit)
            {
                hit = FindMagic(hit, searchEnd, detector.magic);
                if (hit == searchEnd)
                    break;
                const std::uint64_t position = window.offset + static_cast<std::uint64_t>(hit - bytes.begin());
                const ArchiveProbe probe{
                    file_,  fileSize_,     position,      std::max(position, window.positions.begin),
                    bytes,  window.offset, executable_,   &spent_,
                    &cpio_, everyKind_,    &sevenZipCpio_};
                const std::uint64_t structure = probe.position - std::min(probe.position, detector.magicOffset);
                spent_ += kCandidateCost;
                VYR_PASS_IF_FAILED(Report(detector.detect(probe), detector.archive, structure, finding));
                if (finding.archive == UncoveredArchive::None && spent_ > budget_)
                    finding = {UncoveredArchive::CrowdedRoom, structure};
                if (finding.archive != UncoveredArchive::None)
                    return vyr::sOK;
            }
        }
        return vyr::sOK;
    }

    IStreamReader& file_;
    const std::uint64_t fileSize_;
    const bool everyKind_;
    const bool tarByMagic_;
    const bool wholeFile_;
    bool executable_ = false;
    std::uint64_t budget_ = 0;
    std::uint64_t spent_ = 0;
    CpioStream cpio_{file_, fileSize_};
    SevenZipCpio sevenZipCpio_{file_, fileSize_};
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
    case UncoveredArchive::Cramfs:
        return "a cramfs image";
    case UncoveredArchive::FirmwareVolume:
        return "a UEFI firmware volume";
    case UncoveredArchive::FirmwareCapsule:
        return "a UEFI capsule";
    case UncoveredArchive::BinHex:
        return "a BinHex file";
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

void UncoveredRoom::Clear() noexcept
{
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
    RoomScan scan(file, std::any_of(fileParts_.begin(), fileParts_.end(), isWholeFile));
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
        VYR_PASS_IF_FAILED(RoomScan(partFile, true, layout.size() > 1, false).Scan(partRoom, finding));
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
        VYR_PASS_IF_FAILED(RoomScan(partFile, true, true, false).Scan({{0, content->size()}}, finding));
        if (finding.archive != UncoveredArchive::None)
            finding.offset = part->Origin();
    }
    return finding.archive == UncoveredArchive::None ? scan.CheckPadding(padding_, finding) : vyr::sOK;
}

} // namespace filesystem_services::file_signature_verifier::detail
