/*
 * Sorts the record positions of a database by record key and answers lookups with a binary search
 * over that table. The builder collects positions in AddItem, sorts them in Finalize and hands its
 * container to the reader in AcquireIndex; OpenBinaryIndex makes the same reader without a
 * container, from an existing file. The table holds no keys, so comparing reads them back from the
 * database.
 */
#include "binary_index.h"

#include "external_index.h"

#include <vyr/exception.h>
#include <vyr/trace.h>

#include <algorithm>
#include <stdexcept>

namespace crypto::cdb2::internal {
namespace {

// Throws on a failed read, since a sort comparison has no way to return a result code. The
// position is a copy because ReadRecordKey moves its argument on to the next record.
vyr::ByteRange KeyAt(const IDatabase& database, RecordPosition position)
{
    vyr::ByteRange key;
    if (vyr::FAILED(database.ReadRecordKey(position, key)))
        throw std::runtime_error("entry not found");
    return key;
}

class BinaryIndex final : public ExternalIndexBase
{
public:
    class Builder;

    BinaryIndex(const IndexSource& source, IndexContext context)
        : ExternalIndexBase(source, DataType::BinaryIndex, std::move(context))
    {}

    vyr::result_t Get(vyr::ByteRange key, vyr::ByteRange& value) const override
    {
        // The lower bound may be a record with a greater key; ReadValue compares the keys and
        // answers errKeyNotFound then.
        const std::size_t candidate = LowerBound(key);
        return candidate < EntryCount() ? ReadValue(Entry(candidate), key, value) : errKeyNotFound;
    }

    vyr::result_t GetAll(vyr::ByteRange key, vyr::vector_t<vyr::ByteRange>& values) const override
    {
        for (std::size_t candidate = LowerBound(key); candidate < EntryCount(); ++candidate)
        {
            vyr::ByteRange value;
            // Equal keys lie side by side, so the first different key ends the run and counts as
            // success, even with nothing found.
            if (const vyr::result_t read = ReadValue(Entry(candidate), key, value); vyr::FAILED(read))
                return read == errKeyNotFound ? vyr::sOK : read;
            values.push_back(value);
        }
        return vyr::sOK;
    }

private:
    /// The first entry whose key is not less than `key`. The entries may be unaligned and, if damaged, unsorted.
    std::size_t LowerBound(vyr::ByteRange key) const
    {
        std::size_t first = 0;
        std::size_t last = EntryCount();
        // For C among the keys A, C, C, E, middle is 2, then 1, then 0, and the search ends at 1,
        // the first C.
        while (first < last)
        {
            const std::size_t middle = first + (last - first) / 2;
            if (KeyAt(*database_, Entry(middle)) < key)
                first = middle + 1;
            else
                last = middle;
        }
        return first;
    }
};

class BinaryIndex::Builder final : public ExternalIndexBuilderBase
{
public:
    explicit Builder(const IndexSource& source) : ExternalIndexBuilderBase(source, DataType::BinaryIndex)
    {
        entries_.reserve(context_->GetRecordCount());
    }

    std::unique_ptr<IIndex> AcquireIndex() override
    {
        VYR_CHECK(context_, "No index context available! Probably it was acqired before.");
        return std::make_unique<BinaryIndex>(source_, std::move(context_));
    }

private:
    vyr::result_t AddItem(RecordPosition position, vyr::ByteRange) override
    {
        if (entries_.size() == context_->GetRecordCount())
            return errDamagedContainer;
        entries_.push_back(position);
        return vyr::sOK;
    }

    vyr::result_t Finalize() override
    {
        // The entries that the count promises but no record fills have no key to be sorted by.
        if (entries_.size() != context_->GetRecordCount())
            throw std::runtime_error("entry not found");
        // Records with equal keys become neighbours, as GetAll needs, but in no particular order,
        // because std::sort is not stable.
        std::sort(entries_.begin(), entries_.end(), [this](RecordPosition left, RecordPosition right) {
            return KeyAt(*source_.database, left) < KeyAt(*source_.database, right);
        });
        return vyr::sOK;
    }
};

} // namespace

std::unique_ptr<IIndexBuilder> CreateBinaryIndexBuilder(const IndexSource& source)
{
    return std::make_unique<BinaryIndex::Builder>(source);
}

std::unique_ptr<IIndex> OpenBinaryIndex(const IndexSource& source)
{
    return std::make_unique<BinaryIndex>(source, nullptr);
}

} // namespace crypto::cdb2::internal
