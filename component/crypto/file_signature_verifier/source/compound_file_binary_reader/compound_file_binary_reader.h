// A compound file as a tree of storages and streams that are opened by name. Names are matched exactly.
#pragma once

#include "compound_file_binary_reader/compound_file_binary_processor.h"

namespace filesystem_services::detail {

/// Usable once a storage's `OpenStream` has filled it. It has no position: each call covers the whole stream.
class CompoundFileBinaryStream
{
public:
    /// errInvalidSize for a stream of more than `limit` bytes. Both add where the stream lies to `layout`.
    vyr::result_t Read(vyr::Bytes& content, std::uint64_t limit, StreamLayout& layout) const
    {
        return processor_->ReadStream(entry_, content, limit, layout);
    }
    vyr::result_t Hash(HashCalculatorHolder& holder, StreamLayout& layout) const
    {
        return processor_->HashStream(entry_, holder, layout);
    }

private:
    friend class CompoundFileBinaryStorage;

    CompoundBinaryFormatProcessor* processor_ = nullptr;
    StreamEntry entry_;
};

/// Usable once the reader's `Open` or its parent's `OpenStorage` has filled it. A name that it does not hold gives
/// errNotFound, a child of the other kind errInvalidArgument.
class CompoundFileBinaryStorage
{
public:
    explicit CompoundFileBinaryStorage(vyr::ITracer* tracer) : tracer_(tracer) {}

    std::uint32_t GetId() const noexcept { return id_; }
    const StorageEntry& GetEntry() const noexcept { return entry_; }

    vyr::result_t OpenStream(const vyr::u16string_t& name, CompoundFileBinaryStream& stream) const;
    vyr::result_t OpenStorage(const vyr::u16string_t& name, CompoundFileBinaryStorage& storage) const;

    /// Of the storage's own directory entry.
    vyr::result_t AddMetadataToHash(HashCalculatorHolder& holder) const;
    /// Of a child stream's directory entry.
    vyr::result_t AddElementMetadataToHash(const vyr::u16string_t& name, HashCalculatorHolder& holder) const;
    vyr::result_t HashSubStream(const vyr::u16string_t& name, HashCalculatorHolder& holder, StreamLayout& layout) const;

private:
    friend class CompoundFileBinaryReader;

    vyr::result_t Load(CompoundBinaryFormatProcessor& processor, std::uint32_t id);
    vyr::result_t FindStream(const vyr::u16string_t& name, std::uint32_t& id) const;

    vyr::TracerHolder tracer_;
    CompoundBinaryFormatProcessor* processor_ = nullptr;
    std::uint32_t id_ = 0;
    StorageEntry entry_;
};

/// Must outlive the storages and streams that come from it.
class CompoundFileBinaryReader
{
public:
    CompoundFileBinaryReader(vyr::ITracer* tracer, IStreamReader* source)
        : tracer_(tracer), source_(source), processor_(tracer)
    {}
    CompoundFileBinaryReader(const CompoundFileBinaryReader&) = delete;
    CompoundFileBinaryReader& operator=(const CompoundFileBinaryReader&) = delete;

    /// Is called once.
    vyr::result_t Open(CompoundFileBinaryStorage& root);
    std::uint64_t GetSize() const noexcept { return processor_.GetGeometry().fileSize; }
    /// The file, as its header and sectors lie in it.
    IStreamReader& GetSource() const noexcept { return *source_; }
    /// See `CompoundBinaryFormatProcessor::FindTablesInUse`.
    vyr::result_t FindTablesInUse(std::uint64_t from, vyr::vector_t<StreamSpan>& used)
    {
        return processor_.FindTablesInUse(from, used);
    }
    /// See `CompoundFileSectors::GetSectorsEnd`.
    std::uint64_t GetSectorsEnd() const noexcept { return processor_.GetSectorsEnd(); }
    /// See `CompoundBinaryFormatProcessor::SeeHashedStreams`.
    void SeeHashedStreams(file_signature_verifier::detail::CoveredSightings* sightings) noexcept
    {
        processor_.SeeHashedStreams(sightings);
    }

private:
    vyr::TracerHolder tracer_;
    vyr::intrusive_ptr<IStreamReader> source_;
    CompoundBinaryFormatProcessor processor_;
};

} // namespace filesystem_services::detail
