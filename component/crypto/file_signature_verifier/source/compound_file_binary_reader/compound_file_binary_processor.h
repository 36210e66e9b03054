// The directory and the streams of a compound file ([MS-CFB]), addressed by the ids of their directory entries.
#pragma once

#include "compound_file_binary_reader/compound_file_sectors.h"
#include "hash_calculator_holder.h"

#include <vyr/string.h>

#include <functional>
#include <map>

namespace filesystem_services::detail {

struct CompoundFileBinaryElement
{
    bool isStorage = false;
    std::uint32_t id = 0;
};

struct StorageEntry
{
    /// Points into the processor's cache.
    vyr::ByteRange clsid;
    std::map<vyr::u16string_t, CompoundFileBinaryElement> children;
};

struct StreamEntry
{
    std::uint32_t id = 0;
    /// A mini sector, for a stream below the cut-off.
    std::uint32_t startSector = 0;
    /// Signers read only the low 32 bits of the stored size, so the others are ignored.
    std::uint64_t size = 0;
};

class CompoundBinaryFormatProcessor
{
public:
    explicit CompoundBinaryFormatProcessor(vyr::ITracer* tracer) : tracer_(tracer), sectors_(tracer) {}

    vyr::result_t Init(IStreamReader* reader) { return sectors_.Init(reader); }

    /// The root's entry locates the mini stream, so it is read before any stream. A child may be an ancestor: a caller
    /// that descends must bound its descent. An entry that another storage has listed gives errAlreadyExists, and a
    /// child whose name lacks even its terminator throws std::length_error.
    vyr::result_t GetStorageEntry(std::uint32_t id, StorageEntry& storage);
    vyr::result_t GetStreamEntry(std::uint32_t id, StreamEntry& stream);

    /// errInvalidSize for a stream of more than `limit` bytes.
    vyr::result_t ReadStream(const StreamEntry& stream, vyr::Bytes& content, std::uint64_t limit);
    vyr::result_t HashStream(const StreamEntry& stream, HashCalculatorHolder& holder);
    /// Feeds the fields of the directory entry that an installer's metadata digest covers, as they are stored.
    vyr::result_t HashEntryMetadata(std::uint32_t id, HashCalculatorHolder& holder);
    vyr::result_t IsHeaderBlank(bool& blank) const { return sectors_.IsHeaderBlank(blank); }
    const CompoundFileGeometry& GetGeometry() const noexcept { return sectors_.GetGeometry(); }
    vyr::result_t IsZipEndWindowBlank(bool& blank) const { return sectors_.IsZipEndWindowBlank(blank); }
    std::uint64_t GetZipEndWindowStart() const noexcept { return sectors_.GetZipEndWindowStart(); }
    vyr::result_t FindStrayFatEntries(vyr::vector_t<std::uint32_t>& fatSectors)
    {
        return sectors_.FindStrayFatEntries(fatSectors);
    }
    /// Where the last sector ends that holds data of the streams read so far, or entries of the directory or of the
    /// tables that the file uses.
    vyr::result_t FindEndOfSectorsInUse(std::uint64_t& end);

private:
    using AddBlock = std::function<vyr::result_t(vyr::ByteRange)>;

    vyr::result_t GetDirectoryEntry(std::uint32_t id, vyr::ByteRange& entry);
    vyr::result_t FillChildren(std::uint32_t parentId, std::uint32_t firstId, StorageEntry& storage);
    vyr::result_t CountStream(const StreamEntry& stream);
    vyr::result_t WalkStream(const StreamEntry& stream, const AddBlock& addBlock);
    vyr::result_t FindAdjacentSectors(std::uint64_t wantedSize, std::uint32_t& sector, std::uint64_t& size);
    vyr::result_t WalkMiniStream(const StreamEntry& stream, const AddBlock& addBlock);
    vyr::result_t GetNextMiniSect(std::uint32_t mini, std::uint32_t& next);
    bool IsDirectorySectorInUse(std::uint64_t position, vyr::ByteRange sector, bool nearEnd) const;

    vyr::TracerHolder tracer_;
    CompoundFileSectors sectors_;
    std::uint32_t miniStreamStart_ = kEndOfChain;
    std::uint32_t miniStreamSize_ = 0;
    // In a sound file nothing is shared. Holding it to that keeps the work linear in its size.
    std::unordered_map<std::uint32_t, std::uint32_t> parentIds_;
    std::unordered_set<std::uint32_t> countedStreams_;
    std::uint64_t countedSize_ = 0;
    /// Stream data passes through here and never enters the sector cache.
    vyr::WindowBytes buffer_;
};

} // namespace filesystem_services::detail
