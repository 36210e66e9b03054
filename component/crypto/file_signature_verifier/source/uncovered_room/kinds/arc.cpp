// ARC: a first header as unar lists it, at the start of a file or in a self-extracting executable.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// ARC: a marker byte, the method, a name of 13 bytes ended by a NUL unless it fills them, the packed size, a date, a
// time, a CRC-16, and but for the oldest method the original size; the next header starts with the marker too.
constexpr std::uint8_t kArcMarker[] = {0x1A};
constexpr std::size_t kArcMethodField = 1;
constexpr std::size_t kArcNameField = 2;
constexpr std::size_t kArcNameSize = 13;
constexpr std::size_t kArcPackedSizeField = 15;
constexpr std::size_t kArcOriginalSizeField = 25;
constexpr std::size_t kArcOldHeaderSize = 25;
constexpr std::size_t kArcHeaderSize = 29;
constexpr std::uint8_t kArcOldMethod = 1;
/// The methods that end an archive, or that unar does not take as a first header.
constexpr std::uint8_t kArcRefusedMethods[] = {0x00, 0x1F, 0x80};
/// unar takes an archive at the start of any file, and one whose first header lies whole in the first 512 KiB of a
/// file that starts as an executable does ("Self-extracting ARC"), where it reads a header of the full size whatever
/// its method.
constexpr std::uint64_t kArcSfxEnd = 0x80000;
/// The largest original size that unar takes.
constexpr std::uint32_t kArcLargestOriginalSize = 0x1000000;

/// unar lists an ARC archive from a first header at the start of any file, or anywhere in the first 512 KiB of a file
/// that starts as an executable does, whatever its CRC, date and time: one of a method that does not end an archive,
/// whose name starts with a byte that is not a control character and holds none up to its end, whose packed data lies
/// in the file and is followed by the file's end or by another header's marker, and whose original size, where the
/// header states one, is not below the packed size nor above 16 MiB.
vyr::result_t DetectArc(const ArchiveProbe& probe)
{
    if (probe.position != 0 && !probe.executable)
        return vyr::sFalse;
    std::uint8_t method = 0;
    std::uint32_t packed = 0;
    const vyr::result_t read = MatchRecord<kArcOldHeaderSize>(probe, probe.position, [&](vyr::ByteRange header) {
        method = header[kArcMethodField];
        packed = vyr::LoadLe<std::uint32_t>(header, kArcPackedSizeField);
        const vyr::ByteRange name = header.subspan(kArcNameField, kArcNameSize);
        const auto* const nameEnd = std::find(name.begin(), name.end(), 0);
        return std::find(std::begin(kArcRefusedMethods), std::end(kArcRefusedMethods), method) ==
                   std::end(kArcRefusedMethods) &&
               nameEnd != name.begin() &&
               std::none_of(name.begin(), nameEnd, [](std::uint8_t byte) { return byte < ' '; });
    });
    if (read != vyr::sOK)
        return read;
    const std::size_t headerSize = method == kArcOldMethod ? kArcOldHeaderSize : kArcHeaderSize;
    if (probe.position != 0 && probe.position + kArcHeaderSize > kArcSfxEnd)
        return vyr::sFalse;
    if (method != kArcOldMethod)
    {
        const vyr::result_t sized = MatchRecord<sizeof(std::uint32_t)>(
            probe, probe.position + kArcOriginalSizeField, [packed](vyr::ByteRange original) {
                const auto size = vyr::LoadLe<std::uint32_t>(original);
                return size >= packed && size <= kArcLargestOriginalSize;
            });
        if (sized != vyr::sOK)
            return sized;
    }
    const std::uint64_t next = probe.position + headerSize + packed;
    if (next == probe.fileSize)
        return vyr::sOK;
    return MatchRecord<sizeof kArcMarker>(probe, next,
                                          [](vyr::ByteRange marker) { return marker[0] == kArcMarker[0]; });
}

/// Where unar looks for an ARC archive's first header.
std::uint64_t ArcReach(bool executable)
{
    return executable ? kArcSfxEnd : 1;
}

/// Readers read the header of the size that its method gives before they list its member.
std::uint64_t ArcHeaderExtent(vyr::ByteRange held, std::size_t at)
{
    const std::optional<std::uint8_t> method = HeldField<std::uint8_t>(held, at + kArcMethodField);
    return !method ? kHeaderUnseen : *method == kArcOldMethod ? kArcOldHeaderSize : kArcHeaderSize;
}

/// The method of the header that ends an archive.
constexpr std::uint8_t kArcEndMethod = 0x00;

/// Whether the first header, by its method and name, is one that unar lists (DetectArc).
bool TakesFirstHeader(vyr::ByteRange header) noexcept
{
    const std::uint8_t method = header[kArcMethodField];
    const vyr::ByteRange name = header.subspan(kArcNameField, kArcNameSize);
    const auto* const nameEnd = std::find(name.begin(), name.end(), 0);
    return std::find(std::begin(kArcRefusedMethods), std::end(kArcRefusedMethods), method) ==
               std::end(kArcRefusedMethods) &&
           nameEnd != name.begin() && std::none_of(name.begin(), nameEnd, [](std::uint8_t byte) { return byte < ' '; });
}

/// A first header that lies whole in covered bytes in front of a room, which unar takes where it lies (DetectArc,
/// ArcReach), its data within the file: unar reads each member's packed data by the packed size that its header states,
/// whatever the method, and
/// then the next header right behind it, and writes the member out of whatever those bytes hold, stopping at the end
/// marker, at a byte that is not a marker, or at the file's end. So the archive reaches the room where a member's
/// header or data runs on into it, or where the next header would start in it (measured on headers of one stored
/// member whose data the room holds from 200 bytes in, and of a whole member whose next header the room holds: unar
/// writes the room's bytes, under the covered name or the room's; an archive ended by its marker in covered bytes it
/// reads no further).
bool CarryArc(const CarriedHeader& carried)
{
    const vyr::ByteRange covered = CarriedBytes(carried);
    if (covered.size() < kArcOldHeaderSize || !TakesFirstHeader(covered.first(kArcOldHeaderSize)))
        return false;
    if (carried.position != 0 && (!carried.executable || carried.position + kArcHeaderSize > kArcSfxEnd))
        return false;
    std::uint64_t at = 0;
    for (bool first = true;; first = false)
    {
        if (carried.position + at >= carried.fileSize)
            return false;
        // The next header's marker and method: where the room holds them, the forger writes a header there.
        const std::optional<vyr::ByteRange> start = CoveredAt(carried, at, kArcMethodField + 1);
        if (!start)
            return true;
        const std::uint8_t method = (*start)[kArcMethodField];
        if ((*start)[0] != kArcMarker[0] || method == kArcEndMethod)
            return false;
        // A first header that the room holds a part of is the room's own (DetectArc); one behind it is the forger's.
        const std::size_t headerSize = method == kArcOldMethod ? kArcOldHeaderSize : kArcHeaderSize;
        const std::optional<vyr::ByteRange> header = CoveredAt(carried, at, headerSize);
        if (!header)
            return !first;
        if (!first && !Spend(carried, headerSize))
            return false;
        const std::uint32_t packed = vyr::LoadLe<std::uint32_t>(*header, kArcPackedSizeField);
        if (first && method != kArcOldMethod)
        {
            const auto original = vyr::LoadLe<std::uint32_t>(*header, kArcOriginalSizeField);
            if (original < packed || original > kArcLargestOriginalSize)
                return false;
        }
        // The member's data, which unar copies or decodes: one that runs on into the room is the forger's. unar takes
        // no first header whose data runs past the file's end.
        at += headerSize + std::uint64_t{packed};
        if (first && carried.position + at > carried.fileSize)
            return false;
        if (at > carried.toRoom)
            return true;
    }
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Arc, kArcMarker, DetectArc, 0, ArcReach, HeaderBefore(kArcHeaderSize), 0, 0, CarryArc,
     UINT64_MAX, ArcHeaderExtent, kArcSfxEnd, StreamSpan{}, false, true},
};

} // namespace

constinit const ArchiveKind kArcKind = {
    "ARC",
    "unar, lsar",
    "at the start of any file, or a header of 29 bytes whole in the first 512 KiB of a file that starts as an "
    "executable, whatever its method; its marker may be the covered byte in front of the room where its header of 25 "
    "or 29 bytes reaches into it; whole in covered bytes in front of a room in the first 512 KiB, where a member's "
    "header or packed data, "
    "or the next header behind them, reaches into the room (CarryArc)",
    KindScope::EveryRoom,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
