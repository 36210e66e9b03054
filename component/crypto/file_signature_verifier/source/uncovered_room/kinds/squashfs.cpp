// squashfs: a superblock of a known major version, in either byte order, under the magic of plain or of LZMA images.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// squashfs: the superblock's magic, in either byte order, and the major version at 28. 7z also takes the magic that
// marks an LZMA image ("shsq", and "qshs" big-endian) and reads the rest as it reads any image, so a mksquashfs image
// of stored data under that magic has its files written out.
constexpr std::uint8_t kSquashfsLeMagic[] = {'h', 's', 'q', 's'};
constexpr std::uint8_t kSquashfsBeMagic[] = {'s', 'q', 's', 'h'};
constexpr std::uint8_t kSquashfsLzmaLeMagic[] = {'s', 'h', 's', 'q'};
constexpr std::uint8_t kSquashfsLzmaBeMagic[] = {'q', 's', 'h', 's'};
constexpr std::size_t kSquashfsMajorField = 28;
constexpr std::uint16_t kSquashfsLatestMajor = 4;

// The fields of a version 4 superblock that 7z checks before it reads a table.
constexpr std::size_t kSuperblock4Size = 96;
constexpr std::size_t kBlockSizeField = 12;
constexpr std::size_t kCompressionField = 20;
constexpr std::size_t kBlockLogField = 22;
constexpr std::size_t kFlagsField = 24;
constexpr std::size_t kBytesUsedField = 40;
constexpr std::size_t kIdTableField = 48;
constexpr std::size_t kXattrTableField = 56;
constexpr std::size_t kInodeTableField = 64;
constexpr std::size_t kDirectoryTableField = 72;
constexpr std::size_t kFragmentTableField = 80;
constexpr std::size_t kExportTableField = 88;
constexpr std::uint16_t kSmallestBlockLog = 12;
constexpr std::uint16_t kLargestBlockLog = 23;
/// The flag that asks for checks of the data, which 7z does not read.
constexpr std::uint16_t kCheckFlag = 0x0004;
/// The largest image that 7z opens, in bytes used: at the start of a file, and where it finds one further on.
constexpr std::uint64_t kLargestBytesUsedAtStart = 0xFFFFFFFF000;
constexpr std::uint64_t kLargestBytesUsed = std::numeric_limits<std::int64_t>::max();

/// The compressors of version 4 that 7z reads: zlib, LZMA, LZO, xz and zstd; not LZ4. It refuses any other, even
/// where every block is stored.
constexpr bool Is7zCompression(std::uint16_t compression) noexcept
{
    return (compression >= 1 && compression <= 4) || compression == 6;
}

/// Measured on mutations of every field of a version 4 superblock that mksquashfs writes: 7z takes blocks of 4 KiB to
/// 8 MiB whose size is the power of two that their log gives, the compressors above, any flags but the check flag,
/// any minor version and a size up to kLargestBytesUsedAtStart at the start of a file and kLargestBytesUsed further on
/// that reaches the start of the ids' table, wherever that lies (the id table's index moved with it is taken there);
/// it reads the counts of inodes, fragments and ids, the root inode and the other tables' starts against what the
/// tables hold, and refuses a table moved with its content, so those count whatever they say. Majors 1 to 3 lay the
/// superblock out otherwise, and no tool at hand writes them; 7z took no image of version 4 turned big-endian field by
/// field, but that is no proof that it takes none: those count by their major alone.
bool TakesSuperblock4(vyr::ByteRange superblock, std::uint64_t position) noexcept
{
    const auto blockLog = vyr::LoadLe<std::uint16_t>(superblock, kBlockLogField);
    const auto bytesUsed = vyr::LoadLe<std::uint64_t>(superblock, kBytesUsedField);
    return blockLog >= kSmallestBlockLog && blockLog <= kLargestBlockLog &&
           vyr::LoadLe<std::uint32_t>(superblock, kBlockSizeField) == std::uint32_t{1} << blockLog &&
           Is7zCompression(vyr::LoadLe<std::uint16_t>(superblock, kCompressionField)) &&
           (vyr::LoadLe<std::uint16_t>(superblock, kFlagsField) & kCheckFlag) == 0 &&
           bytesUsed <= (position == 0 ? kLargestBytesUsedAtStart : kLargestBytesUsed) &&
           vyr::LoadLe<std::uint64_t>(superblock, kIdTableField) <= bytesUsed;
}

template <bool BigEndian>
vyr::result_t DetectSquashfs(const ArchiveProbe& probe)
{
    const auto header = Front(probe, kSquashfsMajorField + sizeof(std::uint16_t));
    if (!header)
        return vyr::sFalse;
    const auto load16 = [](vyr::ByteRange bytes, std::size_t at) {
        return BigEndian ? vyr::LoadBe<std::uint16_t>(bytes, at) : vyr::LoadLe<std::uint16_t>(bytes, at);
    };
    const auto major = load16(*header, kSquashfsMajorField);
    if (major < 1 || major > kSquashfsLatestMajor)
        return vyr::sFalse;
    if (BigEndian || major < kSquashfsLatestMajor)
        return vyr::sOK;
    const auto superblock = Front(probe, kSuperblock4Size);
    if (!superblock)
        return vyr::sFalse;
    return Found(TakesSuperblock4(*superblock, probe.position));
}

// The starts of the tables that 7z reads, from the image's start: the extended attributes', the inodes', the
// directories', the fragments', the export table's and the ids' (those that an image leaves out are all ones).
constexpr std::size_t kTableFields[] = {kIdTableField,        kXattrTableField,    kInodeTableField,
                                        kDirectoryTableField, kFragmentTableField, kExportTableField};
constexpr std::uint64_t kNoTable = UINT64_MAX;

/// A superblock that lies whole in covered bytes in front of a room of a file that 7z does not recognise: 7z reads
/// the tables that the superblock places, the inodes' and the directories' (which hold the names) among them, and
/// the files' blocks and fragments that the inodes place, all of them within the bytes used in an image that
/// mksquashfs writes, the data in front of the tables. So an image counts where its bytes used or a table's start
/// reach into the room: where the forger writes the tables, he names what he likes (measured on mksquashfs's
/// images, stored and compressed, whose data or tables the room holds, behind 0 and 4 KiB of a part); one whose
/// bytes used and tables end in front of it holds nothing of it, 7z writing nothing of the padding behind. A
/// superblock of another major or byte order, which lays its fields out otherwise, counts as in the room
/// (DetectSquashfs).
template <bool BigEndian>
bool CarrySquashfs(const CarriedHeader& carried)
{
    if (carried.toRoom < kSuperblock4Size || carried.held.size() < kSuperblock4Size)
        return false;
    const vyr::ByteRange superblock = carried.held.first(kSuperblock4Size);
    const auto major = BigEndian ? vyr::LoadBe<std::uint16_t>(superblock, kSquashfsMajorField)
                                 : vyr::LoadLe<std::uint16_t>(superblock, kSquashfsMajorField);
    if (major < 1 || major > kSquashfsLatestMajor)
        return false;
    if (BigEndian || major < kSquashfsLatestMajor)
        return true;
    if (!TakesSuperblock4(superblock, carried.position))
        return false;
    if (vyr::LoadLe<std::uint64_t>(superblock, kBytesUsedField) > carried.toRoom)
        return true;
    return std::any_of(std::begin(kTableFields), std::end(kTableFields), [&](std::size_t field) {
        const std::uint64_t start = vyr::LoadLe<std::uint64_t>(superblock, field);
        return start != kNoTable && start >= carried.toRoom;
    });
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Squashfs, kSquashfsLeMagic, DetectSquashfs<false>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<false>, UINT64_MAX},
    {UncoveredArchive::Squashfs, kSquashfsBeMagic, DetectSquashfs<true>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<true>, UINT64_MAX},
    {UncoveredArchive::Squashfs, kSquashfsLzmaLeMagic, DetectSquashfs<false>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<false>, UINT64_MAX},
    {UncoveredArchive::Squashfs, kSquashfsLzmaBeMagic, DetectSquashfs<true>, 0, SevenZipSearchReach,
     HeaderBefore(kSuperblock4Size), 0, 0, CarrySquashfs<true>, UINT64_MAX},
};

} // namespace

constinit const ArchiveKind kSquashfsKind = {
    "squashfs",
    "7z, told no type, in a file that it does not recognise",
    "the magic starting in the first 8 MiB of such a file, the superblock within the file; in covered bytes in front "
    "of a room, where the bytes used or a table reach into the room (CarrySquashfs)",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
