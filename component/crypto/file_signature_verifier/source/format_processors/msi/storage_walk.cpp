/*
 * Feeds a compound file's tree to hash calculators in an order that depends on names alone. One
 * recursive walker opens each storage, sorts its children and reports begin, streams and end to a
 * handler, which decides what is hashed: directory metadata or contents. Each public function
 * pairs one handler with a walker of its own, so both visit a tree in the same order. The first
 * failure ends the walk, and what was fed before it is not taken back.
 */
#include "format_processors/msi/storage_walk.h"

#include <vyr/framework.h>

#include <algorithm>

namespace filesystem_services::authenticode {
namespace {

using Storage = CompoundFileBinaryStorage;

/// Keeps the recursion off the end of the stack. Installers nest two or three storages.
constexpr std::size_t kMaxStorageDepth = 128;

struct StorageElement
{
    vyr::u16string_t name;
    bool isStorage = false;
};

/// Signers compare the UTF-16LE bytes, not the code units: U+0100 comes before U+0041.
bool CompareStorageElements(const StorageElement& left, const StorageElement& right)
{
    // On a little-endian machine U+0100 is stored as 00 01 and U+0041 as 41 00, so the first byte
    // decides.
    return vyr::AsBytes(left.name.view()) < vyr::AsBytes(right.name.view());
}

/// No two are equal: the reader refuses a storage that repeats a name.
vyr::vector_t<StorageElement> GetSortedItems(vyr::ITracer* tracer, const Storage& storage, bool isRoot)
{
    vyr::vector_t<StorageElement> elements;
    std::uint32_t signatures = 0;
    std::uint32_t hashes = 0;
    for (const auto& [name, child] : storage.GetEntry().children)
    {
        if (isRoot && name == kDigitalSignatureStreamName)
            ++signatures;
        else if (isRoot && name == kMsiDigitalSignatureExStreamName)
            ++hashes;
        else
            elements.push_back({name, child.isStorage});
    }
    std::sort(elements.begin(), elements.end(), CompareStorageElements);

    VYR_TRACE_DEBUG(tracer, "Found items=" << elements.size());
    if (isRoot)
        VYR_TRACE_DEBUG(tracer, "Filtered signatures=" << signatures << ", hashes=" << hashes);
    return elements;
}

// The calls for a substorage, from its begin to its end, come at its sorted place among the
// parent's children. A failure in between leaves a begin without its end, so a handler can't rely
// on the end for cleanup.
struct IStorageWalkHandler
{
    virtual vyr::result_t HandleStorageBegin(const Storage& storage) = 0;
    virtual vyr::result_t HandleStorageEnd(const Storage& storage) = 0;
    virtual vyr::result_t HandleStream(const Storage& parent, const StorageElement& stream) = 0;

protected:
    // Protected and not virtual, so a handler can't be deleted through this interface; both
    // handlers are locals of the functions that start a walk.
    ~IStorageWalkHandler() = default;
};

class MetadataHashHandler final : public IStorageWalkHandler
{
public:
    explicit MetadataHashHandler(HashCalculatorHolder& holder) : holder_(holder) {}

    vyr::result_t HandleStorageBegin(const Storage& storage) override { return storage.AddMetadataToHash(holder_); }
    vyr::result_t HandleStorageEnd(const Storage&) override { return vyr::sOK; }
    vyr::result_t HandleStream(const Storage& parent, const StorageElement& stream) override
    {
        return parent.AddElementMetadataToHash(stream.name, holder_);
    }

private:
    HashCalculatorHolder& holder_;
};

class ContentHashHandler final : public IStorageWalkHandler
{
public:
    ContentHashHandler(HashCalculatorHolder& holder, StreamLayout& layout) : holder_(holder), layout_(layout) {}

    vyr::result_t HandleStorageBegin(const Storage&) override { return vyr::sOK; }
    vyr::result_t HandleStorageEnd(const Storage& storage) override
    {
        // For a root with stream A and storage B, which holds stream C, the hash gets A, C, B's
        // class id and then the root's.
        return holder_.HashNextBlock(storage.GetEntry().clsid);
    }
    vyr::result_t HandleStream(const Storage& parent, const StorageElement& stream) override
    {
        return parent.HashSubStream(stream.name, holder_, layout_);
    }

private:
    HashCalculatorHolder& holder_;
    StreamLayout& layout_;
};

/// One depth-first walk.
class RecursivelyHandler
{
public:
    RecursivelyHandler(vyr::ITracer* tracer, IStorageWalkHandler& handler) : tracer_(tracer), handler_(handler) {}

    vyr::result_t HandleRecursively(const Storage& storage, std::size_t depth = 0)
    {
        // The id is recorded before anything is hashed or opened, so a storage that leads back to
        // itself ends the walk with an error instead of going round.
        if (!visited_.insert(storage.GetId()).second)
            VYR_RETURN(tracer_, vyr::errAlreadyExists, "Storage (id=" << storage.GetId() << ") is already handled!");
        // The root has depth 0, so depth 128 still passes and 129 is refused.
        if (depth > kMaxStorageDepth)
            VYR_RETURN(tracer_, vyr::errOutOfRange, "Storage (id=" << storage.GetId() << ") is nested too deeply!");

        VYR_RETURN_IF_FAILED(tracer_, handler_.HandleStorageBegin(storage));
        // Depth 0 stands for the root, so a walk has to start there with the default depth, or the
        // signature streams would not be filtered out.
        for (const StorageElement& element : GetSortedItems(tracer_, storage, depth == 0))
        {
            if (!element.isStorage)
            {
                VYR_RETURN_IF_FAILED(tracer_, handler_.HandleStream(storage, element));
                continue;
            }
            Storage child(tracer_);
            VYR_RETURN_IF_FAILED(tracer_, storage.OpenStorage(element.name, child), "cannot open substorage");
            VYR_RETURN_IF_FAILED(tracer_, HandleRecursively(child, depth + 1));
        }
        VYR_RETURN_IF_FAILED(tracer_, handler_.HandleStorageEnd(storage));
        return vyr::sOK;
    }

private:
    vyr::TracerHolder tracer_;
    IStorageWalkHandler& handler_;
    // Ids of the storages entered so far. They are never cleared, so a second walk with the same
    // object would fail at the root.
    std::unordered_set<std::uint32_t> visited_;
};

} // namespace

vyr::result_t HashStorageMetadata(vyr::ITracer* tracer, const Storage& root, HashCalculatorHolder& holder)
{
    MetadataHashHandler handler(holder);
    return RecursivelyHandler(tracer, handler).HandleRecursively(root);
}

vyr::result_t HashStorageContent(vyr::ITracer* tracer, const Storage& root, HashCalculatorHolder& holder,
                                 StreamLayout& layout)
{
    ContentHashHandler handler(holder, layout);
    return RecursivelyHandler(tracer, handler).HandleRecursively(root);
}

} // namespace filesystem_services::authenticode
