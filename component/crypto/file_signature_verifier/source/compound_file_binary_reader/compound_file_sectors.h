// The sectors of a compound file ([MS-CFB]): its header, its allocation table, and the chains that the table makes.
#pragma once

#include "compound_file_binary_reader/sector_cache.h"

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

/// Readers of zip archives look for the end record in the last 64 KiB and 22 bytes of a file, where a comment of the
/// greatest size would put it.
inline constexpr std::uint64_t kZipEndWindow = (64 << 10) + 22;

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

/// Whether the entries of a FAT, mini FAT or DIFAT sector from `first` on are all free or zero.
bool AreEntriesFree(vyr::ByteRange table, std::uint64_t first);

struct CompoundFileGeometry
{
    std::uint64_t fileSize = 0;
    std::uint32_t sectorSize = 0;
    std::uint32_t dirStart = 0;
    std::uint32_t difStart = 0;
    std::uint32_t miniFatStart = 0;
    std::uint32_t fatSectorCount = 0;
    /// Smaller streams lie in the mini stream.
    std::uint32_t miniSectorCutoff = 0;

    std::uint32_t SectPerFat() const noexcept { return sectorSize / sizeof(std::uint32_t); }
    /// The last entry of a DIFAT sector names the next one.
    std::uint32_t FatPerDif() const noexcept { return SectPerFat() - 1; }
    std::uint32_t DirPerSect() const noexcept { return sectorSize / kDirectoryEntrySize; }
    std::uint64_t OffsetOf(std::uint32_t sector) const noexcept { return (std::uint64_t{sector} + 1) * sectorSize; }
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
    /// Every sector that they touch must be whole, but no more of it is read: a hostile file's sectors may be huge.
    vyr::result_t LoadFromSectors(std::uint32_t first, std::uint32_t position, std::uint32_t size,
                                  vyr::WindowBytes& buffer) const;
    /// For tables and directories. The view lasts as long as this object.
    vyr::result_t GetSector(std::uint32_t sector, vyr::ByteRange& view);
    /// The sector's FAT entry, which may end the chain.
    vyr::result_t GetNextSect(std::uint32_t sector, std::uint32_t& next);
    /// The sector at a position of the chain that begins at `start`. No link is followed twice.
    vyr::result_t GetSectByIndex(std::uint32_t index, std::uint32_t start, std::uint32_t& sector);

    /// Whether a sector of a table holds only what the file uses: given its position in its chain and its bytes.
    using SectorCheck = std::function<bool(std::uint64_t position, vyr::ByteRange sector)>;

    /// Whether the header lists no FAT sector beyond the count and names only sectors of the file within it, and
    /// whether zeros follow it up to the end of its sector, where that lies in the window of a zip's end record.
    vyr::result_t IsHeaderBlank(bool& blank) const;

    /// Adds the first of the FAT's sectors found to hold an entry which no sound file has: for a sector of the FAT or
    /// the DIFAT, any but the marker that says so or a free one; for another sector, a value that is neither a sector
    /// of the file nor a marker.
    vyr::result_t FindStrayFatEntries(vyr::vector_t<std::uint32_t>& fatSectors);

    /// How the file uses a byte: the data of a stream that was read is signed, a table's bytes are not.
    enum class Use : std::uint8_t
    {
        Unused,
        Table,
        SignedData,
    };
    /// Records that the file uses the `size` bytes at `offset`, as far as they lie in the window of a zip's end record.
    void MarkUsed(std::uint64_t offset, std::uint64_t size, Use use) const noexcept;
    /// Whether the bytes of that window that the file has not been found to use are zeros: its header, the data of the
    /// streams read so far, and the sectors of its tables that `FindEndOfFat` and `FindEndOfChain` found in use; and
    /// whether no zip's end record begins there but in the data of a stream.
    vyr::result_t IsZipEndWindowBlank(bool& blank) const;
    bool IsInZipEndWindow(std::uint32_t sector) const noexcept
    {
        return geometry_.OffsetOf(sector) + geometry_.sectorSize > windowStart_;
    }
    /// Where the window begins.
    std::uint64_t GetZipEndWindowStart() const noexcept { return windowStart_; }

    /// Where the last sector ends that reading a stream has touched so far, the header's at least.
    std::uint64_t GetReadEnd() const noexcept { return readEnd_; }
    /// Raises `end` to where the last sector ends of the FAT and the DIFAT, of those that leave the sectors that the
    /// file does not have free.
    vyr::result_t FindEndOfFat(std::uint64_t& end);
    /// Raises `end` to where the last ends of the sectors of the chain from `start` that lie whole in the file and pass
    /// `check`.
    vyr::result_t FindEndOfChain(std::uint32_t start, const SectorCheck& check, std::uint64_t& end);

private:
    /// As much of a chain as has been asked for.
    struct Chain
    {
        vyr::vector_t<std::uint32_t> sectors;
        std::unordered_set<std::uint32_t> successors;
    };

    vyr::result_t LoadSectors(std::uint32_t first, std::uint32_t position, std::uint32_t size,
                              vyr::WindowBytes& buffer) const;
    vyr::result_t Load(std::uint64_t offset, std::uint32_t size, vyr::WindowBytes& buffer) const;
    vyr::result_t CheckLoadedSize(std::uint64_t offset, std::uint64_t required, std::uint64_t actual) const;
    vyr::result_t FindFatSector(std::uint32_t sector, std::uint32_t& fatSector);
    /// Of the FAT's sectors, the one at `fatIndex`.
    vyr::result_t FindFatSectorByIndex(std::uint32_t fatIndex, std::uint32_t& fatSector);
    /// Raises `end` over a sector that lies whole in the file and passes `check`.
    vyr::result_t RaiseEndIf(std::uint32_t sector, std::uint64_t position, const SectorCheck& check,
                             std::uint64_t& end);

    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IStreamReader> reader_;
    /// In the cache.
    vyr::ByteRange header_;
    CompoundFileGeometry geometry_;
    SectorCache cache_;
    /// By their first sector.
    std::unordered_map<std::uint32_t, Chain> chains_;
    vyr::vector_t<std::uint32_t> difatSectors_;
    mutable std::uint64_t readEnd_ = 0;
    std::uint64_t windowStart_ = 0;
    /// For each byte of the window, how the file uses it.
    mutable vyr::vector_t<std::uint8_t> windowUsed_;
};

} // namespace filesystem_services::detail
