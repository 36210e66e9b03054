/*
 * Looks up the children of a compound file's storages by name and opens or hashes them. The
 * reader's `Open` prepares the processor and loads the root; from there each storage finds a child
 * in the `children` map of its own entry and passes the child's id to the processor. Storages and
 * streams share that one processor through plain pointers.
 */
#include "compound_file_binary_reader/compound_file_binary_reader.h"

#include <vyr/framework.h>

namespace filesystem_services::detail {

vyr::result_t CompoundFileBinaryStorage::OpenStream(const vyr::u16string_t& name,
                                                    CompoundFileBinaryStream& stream) const
{
    std::uint32_t id = 0;
    VYR_PASS_IF_FAILED(FindStream(name, id));
    // The processor is handed over only after the entry has been read, so a new stream whose
    // opening fails keeps a null processor and must not be read or hashed.
    VYR_RETURN_IF_FAILED(tracer_, processor_->GetStreamEntry(id, stream.entry_),
                         "Cant get child stream entry, name=" << name << ", id=" << id);
    stream.processor_ = processor_;
    VYR_TRACE_DEBUG(tracer_, "Opened child stream, name=" << name << ", id=" << id);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryStorage::OpenStorage(const vyr::u16string_t& name,
                                                     CompoundFileBinaryStorage& storage) const
{
    const auto child = entry_.children.find(name);
    if (child == entry_.children.end())
        VYR_RETURN(tracer_, vyr::errNotFound, "Child storage is not found, name=" << name);
    const std::uint32_t id = child->second.id;
    if (!child->second.isStorage)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Child storage has no object, name=" << name << ", id=" << id);

    // `storage` may be this very object, to walk down in place: `Load` replaces `entry_`, and
    // `child` is not used after it.
    VYR_RETURN_IF_FAILED(tracer_, storage.Load(*processor_, id),
                         "Cant get child storage entry, name=" << name << "StreamId=" << id);
    VYR_TRACE_DEBUG(tracer_, "Opened child storage, name=" << name);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryStorage::AddMetadataToHash(HashCalculatorHolder& holder) const
{
    VYR_RETURN_IF_FAILED(tracer_, processor_->HashEntryMetadata(id_, holder), "StreamId=" << id_);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryStorage::AddElementMetadataToHash(const vyr::u16string_t& name,
                                                                  HashCalculatorHolder& holder) const
{
    std::uint32_t id = 0;
    // Refuses a child storage, whose metadata is hashed by opening it and calling its
    // `AddMetadataToHash`.
    VYR_PASS_IF_FAILED(FindStream(name, id));
    VYR_RETURN_IF_FAILED(tracer_, processor_->HashEntryMetadata(id, holder),
                         "Cant hash child stream, name=" << name << ", id=" << id);
    VYR_TRACE_DEBUG(tracer_, "Hashed child stream metadata, name=" << name);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryStorage::HashSubStream(const vyr::u16string_t& name, HashCalculatorHolder& holder,
                                                       StreamLayout& layout) const
{
    CompoundFileBinaryStream stream;
    VYR_RETURN_IF_FAILED(tracer_, OpenStream(name, stream));
    VYR_RETURN_IF_FAILED(tracer_, stream.Hash(holder, layout), "cannot hash stream data, name=" << name);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryStorage::Load(CompoundBinaryFormatProcessor& processor, std::uint32_t id)
{
    // Read into a local first, so that a failure leaves the storage as it was.
    StorageEntry entry;
    VYR_PASS_IF_FAILED(processor.GetStorageEntry(id, entry));
    processor_ = &processor;
    id_ = id;
    entry_ = std::move(entry);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryStorage::FindStream(const vyr::u16string_t& name, std::uint32_t& id) const
{
    const auto child = entry_.children.find(name);
    if (child == entry_.children.end())
        VYR_RETURN(tracer_, vyr::errNotFound, "Child stream is not found, name=" << name);
    // Set before the kind is checked, for the message below: a child storage with id 5 gives
    // errInvalidArgument and still leaves 5 in `id`, so callers use it only on success.
    id = child->second.id;
    if (child->second.isStorage)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Child stream has storage, name=" << name << ", id=" << id);
    return vyr::sOK;
}

vyr::result_t CompoundFileBinaryReader::Open(CompoundFileBinaryStorage& root)
{
    // The format puts the root storage in the directory's first entry.
    constexpr std::uint32_t kRootId = 0;
    // Must come before `Load`, which reads the root's entry through the processor.
    VYR_RETURN_IF_FAILED(tracer_, processor_.Init(source_.get()));
    VYR_RETURN_IF_FAILED(tracer_, root.Load(processor_, kRootId));
    return vyr::sOK;
}

} // namespace filesystem_services::detail
