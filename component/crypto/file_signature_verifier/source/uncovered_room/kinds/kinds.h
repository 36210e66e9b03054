// The kinds of archive, each defined in the file of its name beside this one.
#pragma once

#include "uncovered_room/archive_kinds.h"

#include <cstring>
#include <optional>
#include <span>

namespace filesystem_services::file_signature_verifier::detail {

extern const ArchiveKind kTarKind;
extern const ArchiveKind kZipKind;
extern const ArchiveKind kCabinetKind;
extern const ArchiveKind kSevenZipKind;
extern const ArchiveKind kLhaKind;
extern const ArchiveKind kRarKind;
extern const ArchiveKind kArjKind;
extern const ArchiveKind kIso9660Kind;
extern const ArchiveKind kDiskImageKind;
extern const ArchiveKind kArcKind;
extern const ArchiveKind kNsisKind;
extern const ArchiveKind kCpioKind;
extern const ArchiveKind kCompressedStreamKind;
extern const ArchiveKind kSquashfsKind;
extern const ArchiveKind kWimKind;
extern const ArchiveKind kFatKind;
extern const ArchiveKind kCompoundFileKind;
extern const ArchiveKind kExtKind;
extern const ArchiveKind kXarKind;
extern const ArchiveKind kUdfKind;
extern const ArchiveKind kExecutableKind;
extern const ArchiveKind kCramfsKind;
extern const ArchiveKind kFirmwareVolumeKind;
extern const ArchiveKind kHfsPlusKind;
extern const ArchiveKind kLogicalPartitionsKind;
extern const ArchiveKind kHelpFileKind;
extern const ArchiveKind kUniversalBinaryKind;
extern const ArchiveKind kRpmKind;
extern const ArchiveKind kVirtualDiskKind;
extern const ArchiveKind kPartitionTableKind;
extern const ArchiveKind kBinHexKind;
extern const ArchiveKind kUuencodedKind;
extern const ArchiveKind kNtfsKind;
extern const ArchiveKind kPpmdKind;

/// Where 7z stops looking for a signature in a file or a part that it does not open at its start, told the kind's type
/// or none: it finds one that starts in the first 8 MiB, at 8 MiB itself too, and none a byte further, whatever the
/// file starts with (an executable's "MZ" or not), and a header whose signature starts there and runs on across that
/// offset counts. Measured so on every kind that it looks for there: tar's "ustar", LHA of levels 0 to 2, NSIS, UDIF
/// trailers, squashfs, cramfs, WIM, XAR, ext, UEFI firmware volumes and capsules, FAT, compound files, UDF, GPT, Apple
/// partition maps, HFS+, Android logical partitions and sparse images, VHD, VHDX, VDI, VMDK, QCOW and compiled HTML
/// help, each placed with its signature at that offset and a byte further. Each such kind's reach is this one.
inline constexpr std::uint64_t kSevenZipSearchEnd = (std::uint64_t{8} << 20) + 1;

/// kSevenZipSearchEnd, as a detector's reach (SignedArchiveDetector::reach).
std::uint64_t SevenZipSearchReach(bool executable) noexcept;

/// The signature that ends a boot sector of 512 bytes, an MBR's (a GPT disk's protective one too), a FAT volume's or an
/// NTFS volume's, and where it lies in the sector.
inline constexpr std::uint8_t kBootSectorSignature[] = {0x55, 0xAA};
inline constexpr std::size_t kBootSectorSignatureField = 510;

/// The jumps that open a volume's boot sector: a short one, whose displacement follows, then a NOP; or a near one,
/// whose displacement of 16 bits follows.
inline constexpr std::uint8_t kBootShortJump = 0xEB;
inline constexpr std::uint8_t kBootNop = 0x90;
inline constexpr std::size_t kBootNopField = 2;
inline constexpr std::uint8_t kBootNearJump = 0xE9;

/// Whether `sector`, of kBootNopField bytes or more, opens with one of those jumps.
constexpr bool StartsWithBootJump(vyr::ByteRange sector) noexcept
{
    return (sector[0] == kBootShortJump && sector[kBootNopField] == kBootNop) || sector[0] == kBootNearJump;
}

/// The bytes of a FAT boot sector's start that StartsAsFatBootSector looks at.
inline constexpr std::size_t kFatBootSectorStart = 40;

/// Whether `start`, the first bytes of a sector, starts as a FAT boot sector that 7z opens: a jump past its parameter
/// block, and a parameter block whose counts 7z takes (kinds/fat.cpp).
bool StartsAsFatBootSector(vyr::ByteRange start) noexcept;

/// The covered bytes that a carry walks: those that the pass holds from the header's start, up to the room. A walk that
/// goes on past them runs on into the room, or past what the pass holds, which it holds short of the room only far
/// from it, and counts either way.
inline vyr::ByteRange CarriedBytes(const CarriedHeader& header) noexcept
{
    return header.held.first(static_cast<std::size_t>(std::min<std::uint64_t>(header.held.size(), header.toRoom)));
}

/// Records that a carry's walk came to a member or entry `at` bytes from the header's start (CarriedHeader::walked),
/// where the pass may take one as a header of its own: within 7z's search, the furthest that the carries that walk on
/// look for their signatures.
inline void RecordWalked(const CarriedHeader& header, std::uint64_t at)
{
    if (header.walked && header.position + at < kSevenZipSearchEnd)
        header.walked->push_back(header.position + at);
}

/// Whether the reading of a carried header that goes on to `end` bytes from its start leaves the covered bytes in front
/// of the room: it reads the room there, or bytes further than the pass holds, which it gives more of (Carry).
inline bool ReadsPastHeld(const CarriedHeader& header, std::uint64_t end) noexcept
{
    return end > header.toRoom || end > header.held.size();
}

/// Where a carry's walk leaves a stream's member or an archive's entry: `carries` where its reader's reading of it runs
/// on into the room or cannot be followed; else, as `end`, where it ends in covered bytes, counted from the carried
/// header's start, behind which its readers look for the next one, or none where they stop there.
struct MemberWalk
{
    bool carries = false;
    std::optional<std::uint64_t> end;
};

/// Walks the members of a stream, or the entries of an archive, one behind another from the carried header's own, as
/// their readers read on: `member(at)` walks the one that starts `at` bytes from the header's start (the header's own
/// at 0), and `next(end)`, behind one that ends in covered bytes, finds the start of the next one that the readers
/// take there, or that the next one's header lies in the room (carries). Whether the walk carries its readers on into
/// the room. Each member or entry that it comes to behind the header is recorded (RecordWalked).
template <class Member, class Next>
bool WalkMembers(const CarriedHeader& header, Member member, Next next)
{
    std::uint64_t at = 0;
    for (MemberWalk walk = member(at);;)
    {
        if (walk.carries || !walk.end)
            return walk.carries;
        const MemberWalk following = next(*walk.end);
        if (following.carries || !following.end)
            return following.carries;
        // A member that ends where it starts would be read again and again; one that a kind does not stop at counts.
        if (*following.end <= at)
            return true;
        at = *following.end;
        RecordWalked(header, at);
        walk = member(at);
    }
}

/// Up to `buffer.size()` bytes, and at least one, at `at` from a carried header's start as the file holds them: the
/// covered bytes in front of the room as CoveredFrom reads them, and the room's bytes, read from the file into
/// `buffer`, as they are. Empty at the file's end; none where they cannot be read.
std::optional<vyr::ByteRange> FileBytesFrom(const CarriedHeader& header, std::uint64_t at,
                                            std::span<std::uint8_t> buffer);

/// The header of a next member, `buffer.size()` bytes at `at` from a carried header's start, as its readers take it
/// where `takes` says: the member's start where the header lies whole in covered bytes; where it reaches into the room,
/// where the forger writes the rest, whether the file's bytes there, as they are, are taken (carries); neither where
/// they are not, or the file ends in front of its end.
template <class Takes>
MemberWalk NextMemberAt(const CarriedHeader& header, std::uint64_t at, std::span<std::uint8_t> buffer, Takes takes)
{
    if (!Spend(header, buffer.size()))
        return {};
    if (at + buffer.size() <= header.toRoom)
    {
        const std::optional<vyr::ByteRange> bytes = CoveredAt(header, at, buffer.size());
        if (!bytes)
            return {true};
        return takes(*bytes) ? MemberWalk{false, at} : MemberWalk{};
    }
    for (std::size_t got = 0; got < buffer.size();)
    {
        const std::span<std::uint8_t> rest = buffer.subspan(got);
        const std::optional<vyr::ByteRange> bytes = FileBytesFrom(header, at + got, rest);
        if (!bytes)
            return {true};
        if (bytes->empty())
            return {};
        if (bytes->data() != rest.data())
            std::memcpy(rest.data(), bytes->data(), bytes->size());
        got += bytes->size();
    }
    return {takes(vyr::ByteRange(buffer.data(), buffer.size()))};
}

/// A deflate stream that starts at `at` in the covered bytes, as DeflateCarries inflates it: where it ends, its
/// `trailer` behind it, in covered bytes, the end of that trailer.
MemberWalk DeflateMember(const CarriedHeader& header, std::uint64_t at, std::uint64_t trailer);

/// A bzip2 stream that starts at `at` in the covered bytes, as 7z and bzip2 -dc decode it by its blocks: where it ends
/// in covered bytes, behind its CRC and the bits that fill its last byte; it carries where it runs on into the room,
/// or where its header is not one of a stream.
MemberWalk Bzip2Member(const CarriedHeader& header, std::uint64_t at);

/// Whether a deflate stream that starts at `at` in the covered bytes carries its reader on into the room, as 7z
/// inflates it: the stream is walked over those bytes up to the room as zlib decodes it (WalkDeflate), a window at a
/// time where they leave those that the pass holds (CoveredFrom), each block as it comes, stored or Huffman-coded, and
/// counts unless it ends, its final block and then its `trailer` (the bytes that its format puts behind it) in covered
/// bytes, or meets an error there at which 7z was seen to stop too (zlib refuses some Huffman codes that 7z decodes
/// by). What it reads counts against the checks' budget, not what it writes, which it counts but does not write out;
/// where the budget runs out it stops and takes nothing (CarriedHeader::budget).
bool DeflateCarries(const CarriedHeader& header, std::uint64_t at, std::uint64_t trailer);

/// Whether a deflate stream that starts at `at` in the covered bytes carries its reader on into the room, as 7z
/// inflates it (DeflateCarries) or as unar decodes a solid NSIS installer's stream, a stored block's length with its
/// data straight behind it, no complement: the walks run alike up to the first stored block, from where unar's is
/// walked on (WalkDeflateLengthsAlone), so that the two cost little more than one.
bool UnarDeflateCarries(const CarriedHeader& header, std::uint64_t at);

/// Whether the file starts with an lzma stream's header that 7z or unar takes there (its readers look nowhere else).
vyr::result_t HasLzmaStreamAtStart(IStreamReader& file, std::uint64_t fileSize);

} // namespace filesystem_services::file_signature_verifier::detail
