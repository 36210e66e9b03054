// FAT: a boot sector that jumps past its parameter block and states a layout that 7z takes, found by its last two
// bytes.
#include "uncovered_room/kinds/kinds.h"

#include "uncovered_room/probe_reading.h"

#include <vyr/framework.h>

#include <algorithm>
#include <array>
#include <bit>
#include <string_view>

namespace filesystem_services::file_signature_verifier::detail {
namespace {

// FAT: a boot sector of 512 bytes that ends with 0x55 0xAA and starts with a jump, and the BIOS parameter block
// behind it.
constexpr std::size_t kFatBootSectorSize = 512;
constexpr std::size_t kFatSectorSizeField = 11;
constexpr std::size_t kFatClusterField = 13;
constexpr std::size_t kFatReservedField = 14;
constexpr std::size_t kFatCountField = 16;
constexpr std::size_t kFatRootEntriesField = 17;
constexpr std::size_t kFatSectorsField = 19;
constexpr std::size_t kFatSectors32Field = 32;
constexpr std::size_t kFatBootSignatureField = 38;
constexpr std::uint16_t kFatSmallestSector = 512;
constexpr std::uint16_t kFatLargestSector = 4096;
constexpr std::uint32_t kFatDirectoryEntrySize = 32;
constexpr std::size_t kFatSizeField = 22;
/// The extended boot signature, which says that the parameter block runs on to kFatExtendedBlockEnd.
constexpr std::uint8_t kFatExtendedBootSignature = 0x29;
/// Where the parameter block ends: without the extended one, with it, and that of FAT32 (whose FAT size in 16 bits is
/// zero), with its extended one or not.
constexpr std::uint32_t kFatBlockEnd = 0x26;
constexpr std::uint32_t kFatExtendedBlockEnd = 0x3E;
constexpr std::uint32_t kFat32BlockEnd = 0x5A;
constexpr std::int32_t kByteValues = 256;

/// Where the boot sector's jump leads, measured on 7z for each displacement of volumes that mformat made: nowhere (a
/// displacement of 0), to itself, or forward behind the whole parameter block; but for FAT32, also to the end of the
/// block without its extension.
bool JumpsAsFatBootSector(vyr::ByteRange start) noexcept
{
    std::int32_t displacement = 0;
    std::int32_t next = 0;
    if (!StartsWithBootJump(start))
        return false;
    if (start[0] == kBootShortJump)
    {
        // A displacement from -128 to 127, in two's complement.
        displacement = start[1] < kByteValues / 2 ? start[1] : start[1] - kByteValues;
        next = 2;
    }
    else
    {
        displacement = static_cast<std::int16_t>(vyr::LoadLe<std::uint16_t>(start, 1));
        next = 3;
    }
    const std::int32_t target = next + displacement;
    if (displacement == 0 || target == 0)
        return true;
    if (vyr::LoadLe<std::uint16_t>(start, kFatSizeField) == 0)
        return target >= static_cast<std::int32_t>(kFat32BlockEnd);
    const std::uint32_t end =
        start[kFatBootSignatureField] == kFatExtendedBootSignature ? kFatExtendedBlockEnd : kFatBlockEnd;
    return target == static_cast<std::int32_t>(kFatBlockEnd) || target >= static_cast<std::int32_t>(end);
}

} // namespace

bool StartsAsFatBootSector(vyr::ByteRange start) noexcept
{
    if (start.size() < kFatBootSectorStart)
        return false;
    const auto sectorSize = vyr::LoadLe<std::uint16_t>(start, kFatSectorSizeField);
    const std::uint8_t cluster = start[kFatClusterField];
    const auto rootEntries = vyr::LoadLe<std::uint16_t>(start, kFatRootEntriesField);
    return JumpsAsFatBootSector(start) && sectorSize >= kFatSmallestSector && sectorSize <= kFatLargestSector &&
           std::has_single_bit(sectorSize) && std::has_single_bit(cluster) &&
           vyr::LoadLe<std::uint16_t>(start, kFatReservedField) != 0 && start[kFatCountField] != 0 &&
           (rootEntries * kFatDirectoryEntrySize) % sectorSize == 0 &&
           (vyr::LoadLe<std::uint16_t>(start, kFatSectorsField) != 0 ||
            vyr::LoadLe<std::uint32_t>(start, kFatSectors32Field) != 0);
}

namespace {

// What 7z reads of a volume behind its boot sector: the FAT, the root directory (in a region of its own, or FAT32's
// in clusters from a cluster that the sector names) and each directory's entries of 32 bytes: a name whose first
// byte ends the directory where it is zero, attributes (a long name's part, a volume label, a directory), the first
// cluster's high half (FAT32) and low half, and a size.
constexpr std::size_t kFatSize32Field = 36;
constexpr std::size_t kFatRootClusterField = 44;
constexpr std::size_t kFatEntryAttributesField = 11;
constexpr std::size_t kFatEntryClusterHighField = 20;
constexpr std::size_t kFatEntryClusterLowField = 26;
constexpr std::size_t kFatEntrySizeField = 28;
constexpr std::uint8_t kFatEndOfDirectory = 0x00;
constexpr std::uint8_t kFatLongName = 0x0F;
constexpr std::uint8_t kFatVolumeLabel = 0x08;
constexpr std::uint8_t kFatDirectory = 0x10;
constexpr std::uint8_t kFatDeleted = 0xE5;
/// The names of a directory's entries for itself and its parent, which 7z passes over whatever their attributes: only
/// these, padded with spaces. A name that merely starts with a dot (".       TXT") it writes as a file.
constexpr std::size_t kFatNameSize = 11;
constexpr std::string_view kFatSelfName = ".          ";
constexpr std::string_view kFatParentName = "..         ";
constexpr std::uint8_t kFatSmallestMedia = 0xF0;
/// The first cluster of the data region; the count of clusters under which the FAT's entries are of 12 bits.
constexpr std::uint32_t kFatFirstCluster = 2;
constexpr std::uint64_t kFat12Clusters = 4085;
constexpr std::uint32_t kFat32EntryMask = 0x0FFFFFFF;
/// The most clusters and directories that the carry follows: more than a volume's metadata within 7z's search names,
/// so that a chain that goes on further (a loop) counts.
constexpr std::uint64_t kFatMostSteps = std::uint64_t{1} << 22;

/// The most clusters of a volume whose FAT's size is given in 16 bits (FAT12 and FAT16), measured on 7z.
constexpr std::uint64_t kFat16MostClusters = 65524;

/// Whether the layout that the boot sector states fits its count of sectors as 7z reads it, measured on mutations of
/// each count of a volume that mformat made (FAT12 of 128 sectors, FAT32 of 34 MiB): a volume whose FAT's size is in
/// 16 bits has a root directory, sectors for the reserved ones, the FATs and the root directory, and at most
/// kFat16MostClusters clusters behind them; a FAT32 volume a sector behind its FATs.
bool FatLayoutFits(vyr::ByteRange sector) noexcept
{
    std::uint64_t fatSectors = vyr::LoadLe<std::uint16_t>(sector, kFatSizeField);
    const bool fat32 = fatSectors == 0;
    if (fat32)
        fatSectors = vyr::LoadLe<std::uint32_t>(sector, kFatSize32Field);
    const std::uint64_t rootEntries = vyr::LoadLe<std::uint16_t>(sector, kFatRootEntriesField);
    if (!fat32 && rootEntries == 0)
        return false;
    // A FAT32 volume's root directory lies in its clusters, whatever the count of entries says.
    const std::uint64_t sectorSize = vyr::LoadLe<std::uint16_t>(sector, kFatSectorSizeField);
    const std::uint64_t metadata = vyr::LoadLe<std::uint16_t>(sector, kFatReservedField) +
                                   sector[kFatCountField] * fatSectors +
                                   (fat32 ? 0 : rootEntries * kFatDirectoryEntrySize / sectorSize);
    std::uint64_t sectors = vyr::LoadLe<std::uint16_t>(sector, kFatSectorsField);
    if (sectors == 0)
        sectors = vyr::LoadLe<std::uint32_t>(sector, kFatSectors32Field);
    if (fat32)
        return sectors > metadata;
    return sectors >= metadata && (sectors - metadata) / sector[kFatClusterField] <= kFat16MostClusters;
}

/// 7z opens a volume whose layout fits (FatLayoutFits) where the FAT starts with a media byte of 0xF0 or more, and
/// writes something of it where the root directory of a volume whose FAT's size is in 16 bits does not end at its
/// first entry (measured on each media byte and on the root directory's first entry ended, deleted and moved by the
/// layout's counts). A FAT32 volume's root, in clusters of the FAT's chain, counts whatever it holds, and so does a
/// volume whose FAT or root directory lies past the file.
vyr::result_t FatVolumeOpens(const ArchiveProbe& probe, vyr::ByteRange sector, std::uint64_t volumeAt)
{
    if (!FatLayoutFits(sector))
        return vyr::sFalse;
    const std::uint64_t sectorSize = vyr::LoadLe<std::uint16_t>(sector, kFatSectorSizeField);
    const std::uint64_t fatAt = volumeAt + vyr::LoadLe<std::uint16_t>(sector, kFatReservedField) * sectorSize;
    std::uint8_t byte[1];
    vyr::ByteRange read;
    vyr::result_t found = At(probe, fatAt, byte, read);
    if (found != vyr::sOK)
        return found == vyr::sFalse ? vyr::sOK : found;
    if (read[0] < kFatSmallestMedia)
        return vyr::sFalse;
    const std::uint64_t fatSectors = vyr::LoadLe<std::uint16_t>(sector, kFatSizeField);
    if (fatSectors == 0)
        return vyr::sOK;
    found = At(probe, fatAt + sector[kFatCountField] * fatSectors * sectorSize, byte, read);
    if (found != vyr::sOK)
        return found == vyr::sFalse ? vyr::sOK : found;
    return Found(read[0] != kFatEndOfDirectory);
}

/// 7z finds the boot sector by its last two bytes, so the sector lies in front of them, where the view may not reach.
/// Measured on mutations of every field of a volume that mformat made: the jump (JumpsAsFatBootSector), a sector
/// size of a power of two from 512 to 4096, sectors per cluster of a power of two, reserved sectors, a FAT, a root
/// directory of whole sectors and a count of sectors in 16 or 32 bits, none of them zero; then the layout against the
/// count of sectors, the FAT's media byte and the root directory's first entry (FatVolumeOpens). The OEM name, the
/// media byte in the boot sector, the geometry, the hidden sectors and the extended fields count for nothing.
vyr::result_t DetectFat(const ArchiveProbe& probe)
{
    std::array<std::uint8_t, kFatBootSectorSize> read{};
    vyr::ByteRange sector;
    const vyr::result_t found = Around(probe, kBootSectorSignatureField, read, sector);
    if (found != vyr::sOK)
        return found;
    if (!StartsAsFatBootSector(sector))
        return vyr::sFalse;
    return FatVolumeOpens(probe, sector, probe.position - kBootSectorSignatureField);
}

/// A walk over a volume whose boot sector lies whole in covered bytes in front of a room: whether anything that 7z
/// reads of it runs on into the room.
class FatCarry
{
public:
    explicit FatCarry(const CarriedHeader& carried) : carried_(carried)
    {
        const vyr::ByteRange sector = carried.held;
        sectorSize_ = vyr::LoadLe<std::uint16_t>(sector, kFatSectorSizeField);
        clusterSize_ = std::uint64_t{sector[kFatClusterField]} * sectorSize_;
        const std::uint64_t reserved = vyr::LoadLe<std::uint16_t>(sector, kFatReservedField);
        std::uint64_t fatSectors = vyr::LoadLe<std::uint16_t>(sector, kFatSizeField);
        fat32_ = fatSectors == 0;
        if (fat32_)
            fatSectors = vyr::LoadLe<std::uint32_t>(sector, kFatSize32Field);
        fat_ = reserved * sectorSize_;
        rootDirectory_ = fat_ + sector[kFatCountField] * fatSectors * sectorSize_;
        rootSize_ = std::uint64_t{vyr::LoadLe<std::uint16_t>(sector, kFatRootEntriesField)} * kFatDirectoryEntrySize;
        data_ = rootDirectory_ + rootSize_;
        std::uint64_t sectors = vyr::LoadLe<std::uint16_t>(sector, kFatSectorsField);
        if (sectors == 0)
            sectors = vyr::LoadLe<std::uint32_t>(sector, kFatSectors32Field);
        const std::uint64_t clusters =
            sectors * sectorSize_ > data_ ? (sectors * sectorSize_ - data_) / clusterSize_ : 0;
        entryBits_ = fat32_ ? 32 : clusters < kFat12Clusters ? 12 : 16;
        if (fat32_)
            rootCluster_ = vyr::LoadLe<std::uint32_t>(sector, kFatRootClusterField) & kFat32EntryMask;
    }

    bool Reaches()
    {
        // 7z opens no volume whose FAT's first byte, the media's, is below 0xF0: measured on each value. The FAT in
        // the room the forger writes to match. A backup of FAT32's boot sector, 6 sectors in, which the pass hands on
        // as a sector of its own, so finds its FAT among the first FAT's free entries.
        const std::optional<vyr::ByteRange> media = CoveredAt(carried_, fat_, 1);
        if (!media)
            return true;
        if ((*media)[0] < kFatSmallestMedia)
            return false;
        if (fat32_)
            pending_.push_back({rootCluster_, 0, true});
        else if (Directory(rootDirectory_, rootSize_))
            return true;
        std::uint64_t steps = 0;
        while (!pending_.empty())
        {
            const Chain chain = pending_.back();
            pending_.pop_back();
            // A directory's clusters are read to the chain's end, a file's as far as its size.
            std::uint32_t cluster = chain.first;
            for (std::uint64_t done = 0; chain.directory || done < chain.size; done += clusterSize_)
            {
                if (cluster < kFatFirstCluster || IsEnd(cluster))
                    break;
                if (++steps > kFatMostSteps)
                    return true;
                const std::uint64_t at = data_ + (cluster - kFatFirstCluster) * clusterSize_;
                const std::uint64_t length = chain.directory ? clusterSize_ : std::min(clusterSize_, chain.size - done);
                // A file's cluster counts where it reaches into the room, a directory's where it cannot be read there.
                if (at + length > carried_.toRoom)
                    return true;
                if (!Spend(carried_, sizeof(std::uint32_t)))
                    return false;
                if (chain.directory && Directory(at, clusterSize_))
                    return true;
                const std::optional<std::uint32_t> next = Next(cluster);
                if (!next)
                    return true;
                cluster = *next;
            }
        }
        return false;
    }

private:
    struct Chain
    {
        std::uint32_t first = 0;
        std::uint64_t size = 0;
        bool directory = false;
    };

    bool IsEnd(std::uint32_t cluster) const noexcept
    {
        const std::uint32_t end = entryBits_ == 12 ? 0xFF7 : entryBits_ == 16 ? 0xFFF7 : 0x0FFFFFF7;
        return cluster >= end;
    }

    /// The FAT's entry for `cluster`, none where it lies in the room or cannot be read.
    std::optional<std::uint32_t> Next(std::uint32_t cluster) const
    {
        const std::optional<vyr::ByteRange> bytes =
            CoveredAt(carried_, fat_ + std::uint64_t{cluster} * entryBits_ / 8, entryBits_ == 32 ? 4 : 2);
        if (!bytes)
            return std::nullopt;
        if (entryBits_ == 32)
            return vyr::LoadLe<std::uint32_t>(*bytes) & kFat32EntryMask;
        const std::uint16_t pair = vyr::LoadLe<std::uint16_t>(*bytes);
        if (entryBits_ == 16)
            return pair;
        return (cluster % 2 == 0 ? pair : pair >> 4) & 0xFFF;
    }

    /// The entries of the directory of `size` bytes from `offset` of the volume: each file's and directory's chain to
    /// follow. A directory that runs on into the room, or cannot be read, counts.
    bool Directory(std::uint64_t offset, std::uint64_t size)
    {
        const std::optional<vyr::ByteRange> read = CoveredCopy(carried_, offset, size, copy_);
        if (!read)
            return true;
        const vyr::ByteRange entries = *read;
        if (!Spend(carried_, entries.size()))
            return false;
        for (std::size_t at = 0; at + kFatDirectoryEntrySize <= entries.size(); at += kFatDirectoryEntrySize)
        {
            const vyr::ByteRange entry = entries.subspan(at, kFatDirectoryEntrySize);
            if (entry[0] == kFatEndOfDirectory)
                return false;
            const std::uint8_t attributes = entry[kFatEntryAttributesField];
            // 7z writes nothing of a deleted entry, a long name's part or a volume label.
            const std::string_view name(reinterpret_cast<const char*>(entry.data()), kFatNameSize);
            if (entry[0] == kFatDeleted || attributes == kFatLongName || (attributes & kFatVolumeLabel) != 0 ||
                name == kFatSelfName || name == kFatParentName)
                continue;
            std::uint32_t first = vyr::LoadLe<std::uint16_t>(entry, kFatEntryClusterLowField);
            if (fat32_)
                first |= std::uint32_t{vyr::LoadLe<std::uint16_t>(entry, kFatEntryClusterHighField)} << 16;
            const bool directory = (attributes & kFatDirectory) != 0;
            pending_.push_back({first, vyr::LoadLe<std::uint32_t>(entry, kFatEntrySizeField), directory});
        }
        return false;
    }

    const CarriedHeader& carried_;
    /// A directory longer than a window, copied a window at a time.
    vyr::Bytes copy_;
    std::uint64_t sectorSize_ = 0;
    std::uint64_t clusterSize_ = 0;
    bool fat32_ = false;
    unsigned entryBits_ = 12;
    /// Where the FAT, the root directory and the data region start in the volume, and the root directory's size.
    std::uint64_t fat_ = 0;
    std::uint64_t rootDirectory_ = 0;
    std::uint64_t rootSize_ = 0;
    std::uint64_t data_ = 0;
    std::uint32_t rootCluster_ = 0;
    vyr::vector_t<Chain> pending_;
};

/// A boot sector that lies whole in covered bytes in front of a room of a file that 7z does not recognise, which 7z
/// takes (StartsAsFatBootSector): 7z, plain and -tfat, reads the FAT, the root directory and the directories below it
/// by their cluster chains, and writes each file's clusters as far as its size, so the volume reaches the room where
/// a directory, a file's cluster or the FAT's entry that the walk reads there lies in the room (measured on FAT12,
/// FAT16 and FAT32 volumes that mformat made and mcopy filled, behind 0 and 4 KiB of a part). Free clusters and the
/// second FAT it does not read. The directories and the FAT are read on through the file (CoveredAt), wherever in front
/// of the room they lie: mcopy puts a directory made behind a large file behind that file's clusters.
bool CarryFat(const CarriedHeader& carried)
{
    if (carried.toRoom < kFatBootSectorSize || carried.held.size() < kFatBootSectorSize ||
        !StartsAsFatBootSector(carried.held) ||
        vyr::LoadLe<std::uint16_t>(carried.held, kBootSectorSignatureField) !=
            vyr::LoadLe<std::uint16_t>(vyr::ByteRange(kBootSectorSignature)))
        return false;
    return FatCarry(carried).Reaches();
}

// 7z takes the sector whatever its boot code holds, so a sector whose jump and sizes lie in the room counts where its
// last two bytes lie in covered bytes behind it, and its tables and files in room further on, as the sizes place them.
constexpr SignedArchiveDetector kDetectors[] = {
    {UncoveredArchive::Fat, kBootSectorSignature, DetectFat, kBootSectorSignatureField, SevenZipSearchReach, 0,
     kBootSectorSignatureField, 0, CarryFat, UINT64_MAX, nullptr, UINT64_MAX, StreamSpan{}, false, true},
};
static_assert(kBootSectorSignatureField <= kReachAfter);

} // namespace

constinit const ArchiveKind kFatKind = {
    "FAT",
    "7z, told no type or -tfat, in a file that it does not recognise, and told the kind's type in any file",
    "the last two bytes starting in the first 8 MiB of any file, the sector in front of them, which may lie in covered "
    "bytes behind the room where the sector's first byte lies in it; in covered bytes in front of a room in the first "
    "8 MiB, where the directories, the FAT's entries or a file's clusters that 7z walks reach into the room (CarryFat)",
    KindScope::TypedInAnyFile,
    kDetectors,
};

} // namespace filesystem_services::file_signature_verifier::detail
