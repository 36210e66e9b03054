// Partition tables: a GPT header whose CRC-32 holds, an MBR whose partitions 7z takes, and an Apple partition map.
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

/// 7z, told no type or told `-tgpt`, finds the header anywhere in a file that it does not recognise. Measured on
/// mutations of every field of a disk that sgdisk made: a header size of 0 to 512 bytes whose CRC holds, its own LBA
/// 1, the entries' CRC over their count times their size at their LBA, and 0x55 0xAA at the end of the sector in
/// front; the backup's LBA, the usable LBAs, the reserved field and the rest of the protective MBR count for nothing.
vyr::result_t DetectGpt(const ArchiveProbe& probe)
{
    const auto fields = Front(probe, kGptFieldsRead);
    if (!fields || probe.position < kGptHeaderOffset)
        return vyr::sFalse;
    const auto size = vyr::LoadLe<std::uint32_t>(*fields, kGptHeaderSizeField);
    if (size > kGptLongestHeader || vyr::LoadLe<std::uint64_t>(*fields, kGptOwnLbaField) != 1)
        return vyr::sFalse;
    const auto header = Front(probe, std::max<std::size_t>(size, kGptFieldsRead));
    if (!header)
        return vyr::sFalse;
    std::array<std::uint8_t, kGptLongestHeader> copy;
    std::copy(header->begin(), header->begin() + size, copy.begin());
    if (size >= kGptCrcField + sizeof(std::uint32_t))
        std::fill_n(copy.begin() + kGptCrcField, sizeof(std::uint32_t), 0);
    else if (size > kGptCrcField)
        std::fill(copy.begin() + kGptCrcField, copy.begin() + size, 0);
    const auto crc = static_cast<std::uint32_t>(libdeflate_crc32(0, copy.data(), size));
    if (vyr::LoadLe<std::uint32_t>(*fields, kGptCrcField) != crc)
        return vyr::sFalse;
    std::array<std::uint8_t, sizeof kBootSectorSignature> read{};
    vyr::ByteRange protective;
    const vyr::result_t mbr = Around(probe, sizeof kBootSectorSignature, read, protective);
    if (mbr != vyr::sOK || protective != vyr::ByteRange(kBootSectorSignature))
        return vyr::sFalse;
    const std::uint64_t disk = probe.position - kGptHeaderOffset;
    const std::uint64_t lba = vyr::LoadLe<std::uint64_t>(*fields, kGptEntriesLbaField);
    const std::uint64_t entries = std::uint64_t{vyr::LoadLe<std::uint32_t>(*fields, kGptEntriesField)} *
                                  vyr::LoadLe<std::uint32_t>(*fields, kGptEntrySizeField);
    if (lba > (UINT64_MAX - disk) / kGptSector)
        return vyr::sFalse;
    return HasGptEntriesCrc(probe, disk + lba * kGptSector, entries,
                            vyr::LoadLe<std::uint32_t>(*fields, kGptEntriesCrcField));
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

/// 7z, told no type, opens a file that starts with an MBR and writes its partitions out (plain `7z x` of a part that
/// readers write out, such as a PE image's certificate table or a JAR's signature block, says "Type = MBR"). Measured
/// on mutations of every field: an entry of type 0 is empty, whatever else it holds; each other entry must be inactive
/// or active, start at sector 1 or later and hold at least a sector, and end within 32 bits of sectors; each must start
/// where the one before it ends or behind, and one must be there. The CHS fields and the boot code count for nothing.
/// A table of one partition 7z opens as what the partition holds: one of a FAT type (kMbrFatTypes) as a FAT file
/// system alone, so that it writes nothing unless the partition starts as a FAT boot sector; of two or more, it writes
/// each partition out as it is.
vyr::result_t DetectMbr(const ArchiveProbe& probe)
{
    if (probe.position != kBootSectorSignatureField)
        return vyr::sFalse;
    std::array<std::uint8_t, kMbrEntries * kMbrEntrySize> read{};
    vyr::ByteRange entries;
    const vyr::result_t found = Around(probe, kBootSectorSignatureField - kMbrEntriesField, read, entries);
    if (found != vyr::sOK)
        return found;
    std::uint64_t end = 0;
    std::size_t count = 0;
    std::uint64_t onlyFirst = 0;
    bool onlyFat = false;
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
            return vyr::sFalse;
        end = first + sectors;
        onlyFirst = first;
        onlyFat = std::find(std::begin(kMbrFatTypes), std::end(kMbrFatTypes), type) != std::end(kMbrFatTypes);
        ++count;
    }
    if (count != 1 || !onlyFat)
        return Found(count != 0);
    std::array<std::uint8_t, kFatBootSectorStart> start{};
    vyr::ByteRange sector;
    const vyr::result_t fat =
        At(probe, probe.position - kBootSectorSignatureField + onlyFirst * kMbrSectorSize, start, sector);
    if (fat != vyr::sOK)
        return fat;
    return Found(StartsAsFatBootSector(sector));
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

/// 7z, told no type, finds the driver descriptor anywhere in a file that it does not recognise and writes each
/// partition out. Measured on mutations of every field: "ER", a block size of 512, 1024, 2048 or 4096, zeros at 12,
/// and entries that each start with "PM" and a zero pad, state one count of entries that is not zero, and a first block
/// and a count of blocks whose sum fits in 32 bits; the other fields of the descriptor and the names and types of the
/// entries count for nothing. 7z writes each partition out, the map's own among them, so a map counts where one of
/// its partitions holds a block; entries further than a check reads count unread.
vyr::result_t DetectApplePartitionMap(const ArchiveProbe& probe)
{
    const auto descriptor = Front(probe, kApmDescriptorDataField + sizeof(std::uint32_t));
    if (!descriptor)
        return vyr::sFalse;
    const auto blockSize = vyr::LoadBe<std::uint16_t>(*descriptor, kApmBlockSizeField);
    if (!std::has_single_bit(blockSize) || blockSize < kApmSmallestBlock || blockSize > kApmLargestBlock ||
        vyr::LoadBe<std::uint32_t>(*descriptor, kApmDescriptorDataField) != 0)
        return vyr::sFalse;
    std::uint32_t entries = 0;
    bool holdsABlock = false;
    std::uint64_t index = 1;
    for (; index == 1 || (index <= entries && index * blockSize < kCheckReach); ++index)
    {
        std::array<std::uint8_t, kApmEntryFieldsRead> read{};
        vyr::ByteRange entry;
        const vyr::result_t found = At(probe, probe.position + index * blockSize, read, entry);
        if (found != vyr::sOK)
            return found;
        const auto stated = vyr::LoadBe<std::uint32_t>(entry, kApmEntriesField);
        const std::uint64_t first = vyr::LoadBe<std::uint32_t>(entry, kApmFirstBlockField);
        const std::uint64_t blocks = vyr::LoadBe<std::uint32_t>(entry, kApmBlocksField);
        if (!std::equal(std::begin(kApmEntryMagic), std::end(kApmEntryMagic), entry.begin()) || stated == 0 ||
            (index > 1 && stated != entries) || first + blocks > UINT32_MAX)
            return vyr::sFalse;
        entries = stated;
        holdsABlock = holdsABlock || blocks != 0;
    }
    return Found(holdsABlock || index <= entries);
}

constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::PartitionTable, kGptMagic, DetectGpt, kGptHeaderOffset, SevenZipSearchReach,
     HeaderBefore(kGptFieldsRead)},
    // The entries lie in front of 0x55 0xAA, which may lie in covered bytes behind them.
    {UncoveredArchive::MasterBootRecord, kBootSectorSignature, DetectMbr, kBootSectorSignatureField, MbrReach, 0,
     kBootSectorSignatureField - kMbrEntriesField},
    {UncoveredArchive::ApplePartitionMap, kApmMagic, DetectApplePartitionMap, 0, SevenZipSearchReach,
     HeaderBefore(kApmDescriptorDataField + sizeof(std::uint32_t))},
};

} // namespace

constinit const ArchiveKind kPartitionTableKind = {
    "partition table",
    "7z, told no type (or -tgpt for a GPT), in a file that it does not recognise",
    "a GPT header's or an Apple partition map's signature starting in the first 8 MiB of such a file; an MBR only at "
    "its start, its last two bytes in covered bytes behind the room too where its entries lie in it",
    KindScope::UnrecognisedFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
