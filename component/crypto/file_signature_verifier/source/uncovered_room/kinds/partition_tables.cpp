// Partition tables: a GPT header whose CRC-32 holds, an MBR whose partitions 7z takes, and an Apple partition map, and
// the partitions that each names, which 7z writes out.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <iterator>
#include <utility>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// GPT: the header in the second sector of 512 bytes (UEFI 2.10 §5.3.2), its signature and revision 1.0, a size of at
// most 512 bytes at 12 and the CRC-32 of those bytes, taken with its own field zeroed, at 16; its own LBA at 24; the
// entries' LBA at 72, their count at 80, the size of each at 84 and their CRC-32 at 88. The protective MBR in front
// of it ends with 0x55 0xAA.
constexpr std::uint8_t kGptMagic[] = {'E', 'F', 'I', ' ', 'P', 'A', 'R', 'T', 0, 0, 1, 0};
constexpr std::uint64_t kGptSector = 512;
constexpr std::size_t kGptHeaderOffset = 512;
constexpr std::size_t kGptHeaderSizeField = 12;
constexpr std::size_t kGptCrcField = 16;
constexpr std::size_t kGptOwnLbaField = 24;
constexpr std::size_t kGptEntriesLbaField = 72;
constexpr std::size_t kGptEntriesField = 80;
constexpr std::size_t kGptEntrySizeField = 84;
constexpr std::size_t kGptEntriesCrcField = 88;
constexpr std::size_t kGptFieldsRead = 92;
constexpr std::uint32_t kGptLongestHeader = 512;
/// Entries of more bytes than this count with their CRC unchecked: sgdisk writes 16 KiB of them, and a reader that
/// reads more reads no more of the room than the search's budget lets it.
constexpr std::uint64_t kGptEntriesChecked = 1024 * 1024;

/// Whether the CRC-32 of the entries' `size` bytes at `at` is `expected`.
vyr::result_t HasGptEntriesCrc(const ArchiveProbe& probe, std::uint64_t at, std::uint64_t size, std::uint32_t expected)
{
    if (size > kGptEntriesChecked)
        return vyr::sOK;
    if (!vyr::RangeFits(at, size, probe.fileSize))
        return vyr::sFalse;
    std::array<std::uint8_t, kCheckReach> read;
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < size;)
    {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(read.size(), size - done));
        vyr::ByteRange bytes;
        VYR_PASS_IF_FAILED(At(probe, at + done, vyr::MutableByteRange(read).first(part), bytes));
        crc = static_cast<std::uint32_t>(libdeflate_crc32(crc, bytes.data(), bytes.size()));
        done += part;
    }
    return Found(crc == expected);
}

/// Whether `header`, the bytes from a GPT header's signature on, at least its size and kGptFieldsRead, is one that 7z
/// takes by its own fields: a size of 0 to 512 bytes whose CRC-32 holds, its own LBA 1.
bool TakesGptHeader(vyr::ByteRange header)
{
    const auto size = vyr::LoadLe<std::uint32_t>(header, kGptHeaderSizeField);
    if (size > kGptLongestHeader || vyr::LoadLe<std::uint64_t>(header, kGptOwnLbaField) != 1)
        return false;
    std::array<std::uint8_t, kGptLongestHeader> copy;
    std::copy(header.begin(), header.begin() + size, copy.begin());
    if (size >= kGptCrcField + sizeof(std::uint32_t))
        std::fill_n(copy.begin() + kGptCrcField, sizeof(std::uint32_t), 0);
    else if (size > kGptCrcField)
        std::fill(copy.begin() + kGptCrcField, copy.begin() + size, 0);
    return vyr::LoadLe<std::uint32_t>(header, kGptCrcField) ==
           static_cast<std::uint32_t>(libdeflate_crc32(0, copy.data(), size));
}

/// The bytes of a GPT header from its signature on that 7z reads: its fixed fields, or as many as its size states.
std::size_t GptHeaderRead(vyr::ByteRange fields)
{
    return std::max<std::size_t>(vyr::LoadLe<std::uint32_t>(fields, kGptHeaderSizeField), kGptFieldsRead);
}

/// Where a GPT header's entries lie from the disk's start, and how many bytes they fill: none where the LBA places them
/// past 64 bits.
struct GptEntries
{
    std::uint64_t at = 0;
    std::uint64_t size = 0;
    std::uint32_t entrySize = 0;
};

std::optional<GptEntries> GetGptEntries(vyr::ByteRange fields)
{
    const std::uint64_t lba = vyr::LoadLe<std::uint64_t>(fields, kGptEntriesLbaField);
    const auto entrySize = vyr::LoadLe<std::uint32_t>(fields, kGptEntrySizeField);
    if (lba > UINT64_MAX / kGptSector)
        return std::nullopt;
    return GptEntries{lba * kGptSector, std::uint64_t{vyr::LoadLe<std::uint32_t>(fields, kGptEntriesField)} * entrySize,
                      entrySize};
}

/// 7z, told no type or told `-tgpt`, finds the header anywhere in a file that it does not recognise. Measured on
/// mutations of every field of a disk that sgdisk made: a header size of 0 to 512 bytes whose CRC holds, its own LBA
/// 1, the entries' CRC over their count times their size at their LBA, and 0x55 0xAA at the end of the sector in
/// front; the backup's LBA, the usable LBAs, the reserved field and the rest of the protective MBR count for nothing.
vyr::result_t DetectGpt(const ArchiveProbe& probe)
{
    const auto fields = Front(probe, kGptFieldsRead);
    if (!fields || probe.position < kGptHeaderOffset ||
        vyr::LoadLe<std::uint32_t>(*fields, kGptHeaderSizeField) > kGptLongestHeader)
        return vyr::sFalse;
    const auto header = Front(probe, GptHeaderRead(*fields));
    if (!header || !TakesGptHeader(*header))
        return vyr::sFalse;
    std::array<std::uint8_t, sizeof kBootSectorSignature> read{};
    vyr::ByteRange protective;
    const vyr::result_t mbr = Around(probe, sizeof kBootSectorSignature, read, protective);
    if (mbr != vyr::sOK || protective != vyr::ByteRange(kBootSectorSignature))
        return vyr::sFalse;
    const std::uint64_t disk = probe.position - kGptHeaderOffset;
    const std::optional<GptEntries> entries = GetGptEntries(*fields);
    if (!entries || entries->at > UINT64_MAX - disk)
        return vyr::sFalse;
    return HasGptEntriesCrc(probe, disk + entries->at, entries->size,
                            vyr::LoadLe<std::uint32_t>(*fields, kGptEntriesCrcField));
}

// A GPT entry: its type's GUID, none in an empty entry, at 0; its first and last LBA at 32 and 40.
constexpr std::size_t kGptTypeSize = 16;
constexpr std::size_t kGptFirstLbaField = 32;
constexpr std::size_t kGptLastLbaField = 40;
constexpr std::uint32_t kGptSmallestEntry = 128;

/// A GPT header that lies whole in covered bytes in front of a room, which 7z takes (DetectGpt): 7z, plain and
/// -tgpt, reads the entries where the header places them, refuses the table where their CRC-32 fails, an entry is
/// smaller than 128 bytes or one that is not empty ends in front of where it starts, and writes each partition that
/// an entry names, from its first LBA to its last from the disk's start, as far as the file goes, whatever the usable
/// LBAs and the backup say. So the disk reaches the room where the header's bytes that its CRC covers, the entries
/// (whose CRC the forger keeps by four bytes) or a partition reach into it, or the entries lie further than the pass
/// holds (measured on disks that sgdisk made and a partition's LBAs moved, behind 0 and 4 KiB of a part and in a
/// signed image's overlay).
bool CarryGpt(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    if (ReadsPastHeld(carried, kGptHeaderOffset + kGptFieldsRead))
        return true;
    const vyr::ByteRange fields = held.subspan(kGptHeaderOffset, kGptFieldsRead);
    if (vyr::LoadLe<std::uint32_t>(fields, kGptHeaderSizeField) > kGptLongestHeader ||
        vyr::LoadLe<std::uint64_t>(fields, kGptOwnLbaField) != 1)
        return false;
    if (ReadsPastHeld(carried, kGptHeaderOffset + GptHeaderRead(fields)))
        return true;
    if (!TakesGptHeader(held.subspan(kGptHeaderOffset, GptHeaderRead(fields))) ||
        held.subspan(kBootSectorSignatureField, sizeof kBootSectorSignature) != vyr::ByteRange(kBootSectorSignature))
        return false;
    const std::optional<GptEntries> entries = GetGptEntries(fields);
    if (!entries || entries->entrySize < kGptSmallestEntry || entries->size == 0)
        return false;
    const std::optional<std::uint64_t> end = vyr::CheckedAdd(entries->at, entries->size);
    if (!end || ReadsPastHeld(carried, *end))
        return true;
    if (!Spend(carried, entries->size))
        return false;
    const vyr::ByteRange array =
        held.subspan(static_cast<std::size_t>(entries->at), static_cast<std::size_t>(entries->size));
    if (static_cast<std::uint32_t>(libdeflate_crc32(0, array.data(), array.size())) !=
        vyr::LoadLe<std::uint32_t>(fields, kGptEntriesCrcField))
        return false;
    bool reaches = false;
    for (std::size_t at = 0; at + entries->entrySize <= array.size(); at += entries->entrySize)
    {
        const vyr::ByteRange entry = array.subspan(at, entries->entrySize);
        if (std::all_of(entry.begin(), entry.begin() + kGptTypeSize, [](std::uint8_t byte) { return byte == 0; }))
            continue;
        const std::uint64_t first = vyr::LoadLe<std::uint64_t>(entry, kGptFirstLbaField);
        const std::uint64_t last = vyr::LoadLe<std::uint64_t>(entry, kGptLastLbaField);
        if (first > last)
            return false;
        reaches = reaches || last >= UINT64_MAX / kGptSector || (last + 1) * kGptSector > carried.toRoom;
    }
    return reaches;
}

// MBR: four partition entries of 16 bytes at 446 (a status, a start in CHS, a type, an end in CHS, the first sector
// and the count of sectors), and 0x55 0xAA at 510.
constexpr std::size_t kMbrEntriesField = 446;
constexpr std::size_t kMbrEntrySize = 16;
constexpr std::size_t kMbrEntries = 4;
constexpr std::size_t kMbrTypeField = 4;
constexpr std::size_t kMbrFirstSectorField = 8;
constexpr std::size_t kMbrSectorsField = 12;
constexpr std::uint8_t kMbrInactive = 0x00;
constexpr std::uint8_t kMbrActive = 0x80;

/// Only at the start of the file: 7z looks for an MBR nowhere else.
std::uint64_t MbrReach(bool /*executable*/)
{
    return kBootSectorSignatureField + 1;
}

/// The partition types that 7z opens as a FAT file system when the table holds no other partition.
constexpr std::uint8_t kMbrFatTypes[] = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E, 0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E, 0x27};
constexpr std::uint64_t kMbrSectorSize = 512;

/// What 7z makes of an MBR's four entries (`entries`, from 446): how many partitions they name, none where it refuses
/// the table, and whether the last of them, at `lastFirst`, is of a FAT type.
struct MbrPartitions
{
    std::size_t count = 0;
    std::uint64_t lastFirst = 0;
    bool lastFat = false;
};

/// Measured on mutations of every field, told no type and -tmbr alike: an entry of type 0 is empty, whatever else it
/// holds; each other entry must be inactive or active, start at sector 1 or later and hold at least a sector, and end
/// within 32 bits of sectors; each must start where the one before it ends or behind. The CHS fields and the boot
/// code count for nothing.
MbrPartitions ReadMbrPartitions(vyr::ByteRange entries)
{
    MbrPartitions partitions;
    std::uint64_t end = 0;
    for (std::size_t index = 0; index < kMbrEntries; ++index)
    {
        const vyr::ByteRange entry = entries.subspan(index * kMbrEntrySize, kMbrEntrySize);
        const std::uint8_t type = entry[kMbrTypeField];
        if (type == 0)
            continue;
        const std::uint64_t first = vyr::LoadLe<std::uint32_t>(entry, kMbrFirstSectorField);
        const std::uint64_t sectors = vyr::LoadLe<std::uint32_t>(entry, kMbrSectorsField);
        if ((entry[0] != kMbrInactive && entry[0] != kMbrActive) || first == 0 || sectors == 0 ||
            first + sectors > UINT32_MAX || first < end)
            return {};
        end = first + sectors;
        partitions.lastFirst = first;
        partitions.lastFat =
            std::find(std::begin(kMbrFatTypes), std::end(kMbrFatTypes), type) != std::end(kMbrFatTypes);
        ++partitions.count;
    }
    return partitions;
}

/// 7z, told no type, opens a file that starts with an MBR and writes its partitions out (plain `7z x` of a part that
/// readers write out, such as a PE image's certificate table or a JAR's signature block, says "Type = MBR"), the
/// entries as ReadMbrPartitions takes them, one at least. A table of one partition 7z opens as what the partition
/// holds: one of a FAT type (kMbrFatTypes) as a FAT file system alone, so that it writes nothing unless the partition
/// starts as a FAT boot sector; of two or more, it writes each partition out as it is.
vyr::result_t DetectMbr(const ArchiveProbe& probe)
{
    if (probe.position != kBootSectorSignatureField)
        return vyr::sFalse;
    std::array<std::uint8_t, kMbrEntries * kMbrEntrySize> read{};
    vyr::ByteRange entries;
    const vyr::result_t found = Around(probe, kBootSectorSignatureField - kMbrEntriesField, read, entries);
    if (found != vyr::sOK)
        return found;
    const MbrPartitions partitions = ReadMbrPartitions(entries);
    if (partitions.count != 1 || !partitions.lastFat)
        return Found(partitions.count != 0);
    std::array<std::uint8_t, kFatBootSectorStart> start{};
    vyr::ByteRange sector;
    const vyr::result_t fat =
        At(probe, probe.position - kBootSectorSignatureField + partitions.lastFirst * kMbrSectorSize, start, sector);
    if (fat != vyr::sOK)
        return fat;
    return Found(StartsAsFatBootSector(sector));
}

/// An MBR that starts a file, whole in covered bytes in front of a room: 7z told -tmbr, in a file of any kind (one that
/// starts as an executable too, a signed PE image whose headers' padding holds the table among them), writes each
/// partition that ReadMbrPartitions takes out, a lone one of a FAT type too whatever it holds, and, behind the last,
/// the rest of the file to its end. So whatever room lies behind the table is written out under a partition's name or
/// the rest's (a room that lies wholly in front of the first partition or between two, which 7z passes over, counts
/// all the same). Measured on tables made by hand and by sgdisk, a GPT disk's protective one among them, behind which
/// the room lay, at a part's start and 4 KiB in (where 7z takes no MBR).
bool CarryMbr(const CarriedHeader& carried)
{
    return carried.position == 0 && carried.held.size() >= kMbrSectorSize &&
           ReadMbrPartitions(carried.held.subspan(kMbrEntriesField, kMbrEntries * kMbrEntrySize)).count != 0;
}

// Apple partition map (big-endian): the driver descriptor's "ER", its block size at 2 and a field at 12; in each block
// behind it, one entry of the map: "PM", a pad of zeros, the count of the map's entries, the partition's first block
// and its count of blocks.
constexpr std::uint8_t kApmMagic[] = {'E', 'R'};
constexpr std::size_t kApmBlockSizeField = 2;
constexpr std::size_t kApmDescriptorDataField = 12;
constexpr std::uint16_t kApmSmallestBlock = 512;
constexpr std::uint16_t kApmLargestBlock = 4096;
constexpr std::uint8_t kApmEntryMagic[] = {'P', 'M', 0, 0};
constexpr std::size_t kApmEntriesField = 4;
constexpr std::size_t kApmFirstBlockField = 8;
constexpr std::size_t kApmBlocksField = 12;
constexpr std::size_t kApmEntryFieldsRead = 16;

/// Whether a descriptor's block size is one that 7z takes: a power of two from 512 to 4096.
bool TakesApmBlockSize(std::uint16_t blockSize) noexcept
{
    return std::has_single_bit(blockSize) && blockSize >= kApmSmallestBlock && blockSize <= kApmLargestBlock;
}

/// The size of the blocks in which 7z reads the map's entries and places its partitions: the smallest, where the
/// block behind the descriptor's first 512 bytes opens with an entry's magic, else the descriptor's block size
/// (measured on maps of each block size whose entries lie 512 bytes apart, or a block apart).
std::uint64_t ApmBlockSize(std::uint16_t blockSize, vyr::ByteRange atSmallestBlock) noexcept
{
    return std::equal(kApmEntryMagic, kApmEntryMagic + 2, atSmallestBlock.begin()) ? kApmSmallestBlock : blockSize;
}

/// An entry of the map at `index` (from 1) in blocks of `blockSize`: whether 7z takes it, with the count of entries
/// that the first states (`entries`, set by the first); and where its partition ends.
bool TakesApmEntry(vyr::ByteRange entry, std::uint64_t index, std::uint32_t& entries, std::uint64_t blockSize,
                   std::uint64_t& end) noexcept
{
    const auto stated = vyr::LoadBe<std::uint32_t>(entry, kApmEntriesField);
    const std::uint64_t first = vyr::LoadBe<std::uint32_t>(entry, kApmFirstBlockField);
    const std::uint64_t blocks = vyr::LoadBe<std::uint32_t>(entry, kApmBlocksField);
    if (!std::equal(std::begin(kApmEntryMagic), std::end(kApmEntryMagic), entry.begin()) || stated == 0 ||
        (index > 1 && stated != entries) || first + blocks > UINT32_MAX)
        return false;
    entries = stated;
    end = blocks == 0 ? 0 : (first + blocks) * blockSize;
    return true;
}

/// 7z, told no type, finds the driver descriptor anywhere in a file that it does not recognise and writes each
/// partition out. Measured on mutations of every field: "ER", a block size of 512, 1024, 2048 or 4096, zeros at 12,
/// and entries (ApmBlockSize apart) that each start with "PM" and a zero pad, state one count of entries that is not
/// zero, and a first block and a count of blocks whose sum fits in 32 bits; the other fields of the descriptor and the
/// names and types of the entries count for nothing. 7z writes each partition out, the map's own among them, so a map
/// counts where one of its partitions holds a block; entries further than a check reads count unread.
vyr::result_t DetectApplePartitionMap(const ArchiveProbe& probe)
{
    const auto descriptor = Front(probe, kApmDescriptorDataField + sizeof(std::uint32_t));
    if (!descriptor)
        return vyr::sFalse;
    const auto descriptorBlock = vyr::LoadBe<std::uint16_t>(*descriptor, kApmBlockSizeField);
    if (!TakesApmBlockSize(descriptorBlock) || vyr::LoadBe<std::uint32_t>(*descriptor, kApmDescriptorDataField) != 0)
        return vyr::sFalse;
    std::array<std::uint8_t, kApmEntryFieldsRead> read{};
    vyr::ByteRange entry;
    vyr::result_t found = At(probe, probe.position + kApmSmallestBlock, read, entry);
    if (found != vyr::sOK)
        return found;
    const std::uint64_t blockSize = ApmBlockSize(descriptorBlock, entry);
    std::uint32_t entries = 0;
    bool holdsABlock = false;
    std::uint64_t index = 1;
    for (; index == 1 || (index <= entries && index * blockSize < kCheckReach); ++index)
    {
        found = At(probe, probe.position + index * blockSize, read, entry);
        if (found != vyr::sOK)
            return found;
        std::uint64_t end = 0;
        if (!TakesApmEntry(entry, index, entries, blockSize, end))
            return vyr::sFalse;
        holdsABlock = holdsABlock || end != 0;
    }
    return Found(holdsABlock || index <= entries);
}

/// An Apple partition map whose descriptor lies whole in covered bytes in front of a room, which 7z takes: 7z, plain
/// and -tapm, reads the entries behind the descriptor, refuses the map where one is not one that it takes, and writes
/// each partition out from its first block, as far as the file goes; it writes nothing of the blocks that no
/// partition holds. So the map reaches the room where an entry, or the block where 7z looks for the first entry's
/// magic, or a partition reaches into it, or an entry lies further than the pass holds (measured on maps made by hand
/// and by xorriso, behind 0 and 4 KiB of a part and in a signed image's overlay).
bool CarryApplePartitionMap(const CarriedHeader& carried)
{
    const vyr::ByteRange held = carried.held;
    // The descriptor's fields that lie in the room the forger writes.
    if (ReadsPastHeld(carried, kApmBlockSizeField + sizeof(std::uint16_t)))
        return true;
    const auto descriptorBlock = vyr::LoadBe<std::uint16_t>(held, kApmBlockSizeField);
    if (!TakesApmBlockSize(descriptorBlock))
        return false;
    if (ReadsPastHeld(carried, kApmDescriptorDataField + sizeof(std::uint32_t)))
        return true;
    if (vyr::LoadBe<std::uint32_t>(held, kApmDescriptorDataField) != 0)
        return false;
    if (ReadsPastHeld(carried, kApmSmallestBlock + kApmEntryFieldsRead))
        return true;
    const std::uint64_t blockSize = ApmBlockSize(descriptorBlock, held.subspan(kApmSmallestBlock));
    std::uint32_t entries = 0;
    bool reaches = false;
    for (std::uint64_t index = 1; index == 1 || index <= entries; ++index)
    {
        if (ReadsPastHeld(carried, index * blockSize + kApmEntryFieldsRead))
            return true;
        if (!Spend(carried, kApmEntryFieldsRead))
            return false;
        std::uint64_t end = 0;
        if (!TakesApmEntry(held.subspan(static_cast<std::size_t>(index * blockSize), kApmEntryFieldsRead), index,
                           entries, blockSize, end))
            return false;
        reaches = reaches || end > carried.toRoom;
    }
    return reaches;
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::PartitionTable, kGptMagic, DetectGpt, kGptHeaderOffset, SevenZipSearchReach,
     HeaderBefore(kGptFieldsRead), 0, 0, CarryGpt, UINT64_MAX, nullptr, kSevenZipSearchEnd},
    // The entries lie in front of 0x55 0xAA, which may lie in covered bytes behind them.
    {UncoveredArchive::MasterBootRecord, kBootSectorSignature, DetectMbr, kBootSectorSignatureField, MbrReach, 0,
     kBootSectorSignatureField - kMbrEntriesField, 0, CarryMbr, UINT64_MAX, nullptr, kBootSectorSignatureField + 1},
    {UncoveredArchive::ApplePartitionMap, kApmMagic, DetectApplePartitionMap, 0, SevenZipSearchReach,
     HeaderBefore(kApmDescriptorDataField + sizeof(std::uint32_t)), 0, 0, CarryApplePartitionMap, UINT64_MAX, nullptr,
     kSevenZipSearchEnd},
};

} // namespace

constinit const ArchiveKind kPartitionTableKind = {
    "partition table",
    "7z, told no type (or -tgpt for a GPT), in a file that it does not recognise, and told the kind's type in any "
    "file; in covered bytes in front of a room, 7z told no type, -tgpt, -tmbr or -tapm in a file of any kind",
    "a GPT header's or an Apple partition map's signature starting in the first 8 MiB of any file; an MBR only at its "
    "start, its last two bytes in covered bytes behind the room too where its entries lie in it; in covered bytes in "
    "front of a room, a GPT header or an Apple map in the first 8 MiB of any file where its entries or a partition "
    "that they name reach into the room (CarryGpt, CarryApplePartitionMap), and an MBR that starts any file, whatever "
    "room lies behind it (CarryMbr)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
