// The sectors of a compound file ([MS-CFB]): its header, its allocation table, and the chains that the table makes.
#pragma once

#include "compound_file_binary_reader/sector_cache.h"
#include "stream_reading.h"

#include <crypto/file_signature_verifier/stream_reader.h>
#include <vyr/intrusive_ptr.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace filesystem_services::detail {

inline constexpr std::uint32_t kDirectoryEntrySize = 128;
inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;

/// The values from DIFSECT up end a chain.
constexpr bool IsRegularSector(std::uint32_t sector) noexcept
{
    constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
    return sector < kDifatSector;
}

/// The entry at `index` of a FAT, mini FAT or DIFAT sector.
inline std::uint32_t GetTableEntry(vyr::ByteRange table, std::size_t index)
{
    return vyr::LoadLe<std::uint32_t>(table, index * sizeof(std::uint32_t));
}

struct CompoundFileGeometry
{
    std::uint64_t fileSize = 0;
    std::uint32_t sectorSize = 0;
    std::uint32_t dirStart = 0;
    std::uint32_t difStart = 0;
    std::uint32_t miniFatStart = 0;
    /// The sectors of the mini FAT that the header counts. olefile reads no more of its chain, and no entry of a mini
    /// sector beyond them.
    std::uint32_t miniFatCount = 0;
    /// Smaller streams lie in the mini stream.
    std::uint32_t miniSectorCutoff = 0;

    std::uint32_t SectPerFat() const noexcept { return sectorSize / sizeof(std::uint32_t); }
    /// The last entry of a DIFAT sector names the next one.
    std::uint32_t FatPerDif() const noexcept { return SectPerFat() - 1; }
    std::uint32_t DirPerSect() const noexcept { return sectorSize / kDirectoryEntrySize; }
    std::uint64_t OffsetOf(std::uint32_t sector) const noexcept { return (std::uint64_t{sector} + 1) * sectorSize; }
    /// Whether the mini FAT sectors that the header counts hold the entry of the mini sector `mini`.
    bool CountsMiniSector(std::uint64_t mini) const noexcept
    {
        return mini < std::uint64_t{miniFatCount} * SectPerFat();
    }
    /// Of those that begin in the file.
    std::uint32_t SectorCount() const noexcept
    {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>((fileSize - 1) / sectorSize, UINT32_MAX));
    }
};

/// Checks only what it needs to find its way. Everything but `Init` requires that `Init` has succeeded.
class CompoundFileSectors
{
public:
    explicit CompoundFileSectors(vyr::ITracer* tracer) : tracer_(tracer) {}

    vyr::result_t Init(IStreamReader* reader);
    const CompoundFileGeometry& GetGeometry() const noexcept { return geometry_; }

    /// Reads `size` bytes of a stream from `position` in the run of sectors that begins at `first`, past the cache.
    /// Every sector that they touch must lie whole in the file.
    vyr::result_t LoadFromSectors(std::uint32_t first, std::uint32_t position, std::uint32_t size,
                                  vyr::WindowBytes& buffer) const;
    /// For tables and directories. The view lasts as long as this object.
    vyr::result_t GetSector(std::uint32_t sector, vyr::ByteRange& view);
    /// The sector's FAT entry, which may end the chain.
    vyr::result_t GetNextSect(std::uint32_t sector, std::uint32_t& next);
    /// The sector at a position of the chain that begins at `start`. No link is followed twice.
    vyr::result_t GetSectByIndex(std::uint32_t index, std::uint32_t start, std::uint32_t& sector);

    /// Calls `visit` with the position and the bytes of each sector of the chain from `start` that lies whole in the
    /// file and ends after `from`, up to where the chain ends, loops or cannot be followed.
    using SectorVisit = std::function<void(std::uint64_t position, std::uint64_t offset, vyr::ByteRange sector)>;
    void ForEachSectorFrom(std::uint64_t from, std::uint32_t start, const SectorVisit& visit);
    /// Adds to `used` the bytes from `from` on of the header, the FAT and the DIFAT, and of the mini FAT of a mini
    /// stream of `miniSectors`, that hold what a sound file holds there: the header's fields, entries that name a
    /// sector (or mini sector) of the file or are markers, and free entries for sectors that the file does not have.
    vyr::result_t FindTablesInUse(std::uint64_t from, std::uint64_t miniSectors, vyr::vector_t<StreamSpan>& used);
    /// Where the file's last sector ends: the last that lies whole in the file and that the FAT has an entry for.
    std::uint64_t GetSectorsEnd() const noexcept;

private:
    /// As much of a chain as has been asked for.
    struct Chain
    {
        vyr::vector_t<std::uint32_t> sectors;
        std::unordered_set<std::uint32_t> successors;
    };

    vyr::result_t Load(std::uint64_t offset, std::uint32_t size, vyr::WindowBytes& buffer) const;
    vyr::result_t CheckLoadedSize(std::uint64_t offset, std::uint64_t required, std::uint64_t actual) const;
    vyr::result_t FindFatSector(std::uint32_t sector, std::uint32_t& fatSector);
    /// Of the FAT's sectors, the one at `fatIndex`.
    vyr::result_t FindFatSectorByIndex(std::uint32_t fatIndex, std::uint32_t& fatSector);
    /// Adds the entries of a table's sector at `offset` whose values `isSound` accepts, given their index in the
    /// table.
    static void AddSoundEntries(std::uint64_t offset, vyr::ByteRange table, std::uint64_t firstIndex,
                                const std::function<bool(std::uint64_t index, std::uint32_t entry)>& isSound,
                                vyr::vector_t<StreamSpan>& used);

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IStreamReader> reader_;
    /// In the cache.
    vyr::ByteRange header_;
    CompoundFileGeometry geometry_;
    SectorCache cache_;
    /// By their first sector.
    std::unordered_map<std::uint32_t, Chain> chains_;
    vyr::vector_t<std::uint32_t> difatSectors_;
};

} // namespace filesystem_services::detail
