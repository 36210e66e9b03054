// The directory and the streams of a compound file ([MS-CFB]), addressed by the ids of their directory entries.
#pragma once

#include "compound_file_binary_reader/compound_file_sectors.h"
#include "hash_calculator_holder.h"
#include "stream_reading.h"
#include "uncovered_room/covered_sightings.h"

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

/// Where the bytes of streams lie in the file, in the order in which they were read.
struct StreamLayout
{
    /// A piece that continues the last one joins it.
    void Add(std::uint64_t offset, std::uint64_t size);
    /// Adds to `spans` where the bytes from `begin` to `end` of what was read lie.
    void Map(std::uint64_t begin, std::uint64_t end, vyr::vector_t<StreamSpan>& spans) const;

    vyr::vector_t<StreamSpan> pieces;
};

/// A tree in which readers would take a name or a kind otherwise than this reader does: a name that [MS-CFB] does not
/// allow, two names of one storage that a reader takes as one, a second root or an entry of another kind than a storage
/// or a stream.
/// Such a file vouches for nothing, not even through a catalogue of its bytes.
inline constexpr vyr::result_t kMisreadTree = vyr::errProhibited;

class CompoundBinaryFormatProcessor
{
public:
    explicit CompoundBinaryFormatProcessor(vyr::ITracer* tracer) : tracer_(tracer), sectors_(tracer) {}

    vyr::result_t Init(IStreamReader* reader) { return sectors_.Init(reader); }

    /// The root's entry locates the mini stream, so it is read before any stream. A child may be an ancestor: a caller
    /// that descends must bound its descent. An entry that another storage has listed gives errAlreadyExists, a
    /// tree that readers take otherwise kMisreadTree, and a name that lacks even its terminator throws
    /// std::length_error.
    vyr::result_t GetStorageEntry(std::uint32_t id, StorageEntry& storage);
    vyr::result_t GetStreamEntry(std::uint32_t id, StreamEntry& stream);

    /// errInvalidSize for a stream of more than `limit` bytes. Both add where the stream lies to `layout`.
    vyr::result_t ReadStream(const StreamEntry& stream, vyr::Bytes& content, std::uint64_t limit, StreamLayout& layout);
    vyr::result_t HashStream(const StreamEntry& stream, HashCalculatorHolder& holder, StreamLayout& layout);
    /// Feeds the fields of the directory entry that an installer's metadata digest covers, as they are stored.
    vyr::result_t HashEntryMetadata(std::uint32_t id, HashCalculatorHolder& holder);
    const CompoundFileGeometry& GetGeometry() const noexcept { return sectors_.GetGeometry(); }
    /// Adds to `used` the bytes from `from` on of the header, the tables and the directory that hold what a sound file
    /// holds there (see `CompoundFileSectors::FindTablesInUse`), and of the directory's entries all fields of the
    /// storages and streams of the tree but the bytes behind a name and a stream's class id, and of other entries the
    /// ids of siblings and child that say there are none. Once every storage has been read, as the tree is known then.
    vyr::result_t FindTablesInUse(std::uint64_t from, vyr::vector_t<StreamSpan>& used);
    /// See `CompoundFileSectors::GetSectorsEnd`.
    std::uint64_t GetSectorsEnd() const noexcept { return sectors_.GetSectorsEnd(); }
    /// What HashStream hashes these see, at its offsets in the file.
    void SeeHashedStreams(file_signature_verifier::detail::CoveredSightings* sightings) noexcept
    {
        sightings_ = sightings;
    }

private:
    /// A block of a stream and where it lies in the file.
    using AddBlock = std::function<vyr::result_t(std::uint64_t, vyr::ByteRange)>;

    vyr::result_t GetDirectoryEntry(std::uint32_t id, vyr::ByteRange& entry);
    void AddEntryInUse(std::uint64_t id, std::uint64_t offset, vyr::ByteRange entry,
                       vyr::vector_t<StreamSpan>& used) const;
    vyr::result_t FillChildren(std::uint32_t parentId, std::uint32_t firstId, StorageEntry& storage);
    vyr::result_t CountStream(const StreamEntry& stream);
    vyr::result_t WalkStream(const StreamEntry& stream, const AddBlock& addBlock, StreamLayout& layout);
    vyr::result_t AddPiece(std::uint64_t offset, std::uint64_t size, StreamLayout& layout) const;
    vyr::result_t FindAdjacentSectors(std::uint64_t wantedSize, std::uint32_t& sector, std::uint64_t& size);
    vyr::result_t WalkMiniStream(const StreamEntry& stream, const AddBlock& addBlock, StreamLayout& layout);
    vyr::result_t GetNextMiniSect(std::uint32_t mini, std::uint32_t& next);

    vyr::TracerHolder tracer_;
    CompoundFileSectors sectors_;
    std::uint32_t miniStreamStart_ = kEndOfChain;
    file_signature_verifier::detail::CoveredSightings* sightings_ = nullptr;
    // In a sound file nothing is shared. Holding it to that keeps the work linear in its size.
    std::unordered_map<std::uint32_t, std::uint32_t> parentIds_;
    std::unordered_set<std::uint32_t> countedStreams_;
    std::uint64_t countedSize_ = 0;
    /// Stream data passes through here and never enters the sector cache.
    vyr::WindowBytes buffer_;
};

} // namespace filesystem_services::detail
