/*
 * Keeps record positions in a table of 2^n slots and finds a key by probing the slots named by
 * successive bit windows of its digest. Builder and reader walk the same windows in the same
 * order, which is why a lookup may stop at an empty slot. The template adds what the windows are
 * cut from, the key itself or its SHA-256. ChooseTableBits sets the size for a builder, while a
 * reader derives it from the number of entries.
 */
#include "hash_table_index.h"

#include "bit_windows.h"
#include "external_index.h"

#include <vyr/exception.h>
#include <vyr/trace.h>

#include <algorithm>
#include <bit>

namespace crypto::cdb2::internal {
namespace {

/// No record lies there, since the header does.
constexpr RecordPosition kEmptySlot = 0;

// Setting the lowest bit makes 0 count as 1, so the subtraction cannot wrap; it changes no other
// result. 0 and 1 give 0, and 5 gives 2.
std::uint32_t FloorLog2(std::uint64_t value) noexcept
{
    return static_cast<std::uint32_t>(std::bit_width(value | 1)) - 1;
}

class ExternalHashTableIndexBase : public ExternalIndexBase
{
public:
    class Builder;

    // Rounding down keeps every window inside the table whatever the file's length: 1000 entries
    // give 9 bits, so slots 0 to 511 are probed.
    ExternalHashTableIndexBase(const IndexSource& source, DataType dataType, IndexContext context, Probing probing)
        : ExternalIndexBase(source, dataType, std::move(context)), tableBits_(FloorLog2(EntryCount())),
          probing_(probing)
    {}

protected:
    vyr::result_t Find(vyr::ByteRange windowSource, vyr::ByteRange key, vyr::ByteRange& value) const
    {
        if (EntryCount() == 0 || windowSource.empty())
            return errKeyNotFound;
        // A single entry gives zero bits, and BitWindows needs at least one.
        VYR_CHECK(tableBits_ != 0);

        BitWindows slots(windowSource, tableBits_);
        do
        {
            const RecordPosition position = Entry(slots.Current());
            // The builder takes the first free slot on this same path and never empties one, so a
            // free slot here means that the key was not added.
            if (position == kEmptySlot)
                return errKeyNotFound;
            // Another record's key is just a collision and leads to the next window. A hit or a
            // read error ends the search.
            if (const vyr::result_t read = ReadValue(position, key, value); read != errKeyNotFound)
                return read;
        } while (slots.Advance());

        // A key that found all its slots taken was put outside its own windows, so the lenient
        // search has to go through the records themselves.
        if (probing_ == Probing::Lenient)
            return SearchDatabase(key, value);
        VYR_TRACE_ERROR(tracer_, "Infinite loop occurred at " << vyr::text::hex_bytes(key));
        throw std::runtime_error("Infinite loop occurred!");
    }

private:
    vyr::result_t SearchDatabase(vyr::ByteRange key, vyr::ByteRange& value) const
    {
        RecordPosition position = 0;
        VYR_PASS_IF_FAILED(database_->GetFirstRecordPosition(position));
        // ReadRecord moves `position` on to the next record; nothing else advances the loop.
        for (DBRecord record; database_->ReadRecord(position, record.key, record.value) == vyr::sOK;)
        {
            if (record.key == key)
            {
                value = record.value;
                return vyr::sOK;
            }
        }
        return errKeyNotFound;
    }

    std::uint32_t tableBits_;
    Probing probing_;
};

class ExternalHashTableIndexBase::Builder : public ExternalIndexBuilderBase
{
public:
    Builder(const IndexSource& source, DataType dataType, HashTableStatistics& statistics, Probing probing)
        : ExternalIndexBuilderBase(source, dataType), tableBits_(ChooseTableBits(context_->GetRecordCount(), probing)),
          statistics_(statistics), probing_(probing)
    {
        // Replaces the caller's whole structure, so counts from an earlier build do not add up
        // with these.
        statistics_ = {.tableBits = tableBits_};
        // The table has its full size from the start, because Place writes to slots by index
        // instead of appending.
        entries_.resize(std::size_t{1} << tableBits_, kEmptySlot);
    }

protected:
    template <class Reader>
    std::unique_ptr<IIndex> Acquire()
    {
        VYR_CHECK(context_, "No index context available! Probably it was acquired before.");
        return std::make_unique<Reader>(source_, std::move(context_), probing_);
    }

    vyr::result_t Place(RecordPosition position, vyr::ByteRange windowSource)
    {
        if (windowSource.empty())
            return vyr::errInvalidArgument;

        // The windows go round the digest until the offset is zero again: 6-bit windows over 32
        // bytes, or 256 bits, make 128 probes.
        BitWindows slots(windowSource, tableBits_);
        std::uint32_t probes = 0;
        bool exhausted = false;
        // When Advance returns false, the current window is the first one again, whose slot is
        // known to be taken. Current() is then of no use and a spare slot is needed.
        for (; !exhausted && entries_[slots.Current()] != kEmptySlot; ++probes)
            exhausted = !slots.Advance();
        statistics_.collisions += probes;
        statistics_.longestProbe = std::max(statistics_.longestProbe, probes);

        const std::size_t slot = exhausted ? FindSpareSlot(windowSource) : slots.Current();
        if (slot == entries_.size())
            return vyr::errUnspecified;
        entries_[slot] = position;
        ++statistics_.itemCount;
        if (probes != 0)
            ++statistics_.collidedItems;
        return vyr::sOK;
    }

private:
    /// The lowest empty slot, or the end of a full table.
    std::size_t FindSpareSlot(vyr::ByteRange windowSource)
    {
        if (probing_ == Probing::Strict)
        {
            VYR_TRACE_ERROR(source_.tracer, "Infinite loop occurred at " << vyr::text::hex_bytes(windowSource));
            throw std::runtime_error("Infinite loop occurred");
        }
        // Goes on from where the last search stopped, so all these searches together pass over the
        // table once.
        while (spareSlot_ < entries_.size() && entries_[spareSlot_] != kEmptySlot)
            ++spareSlot_;
        return spareSlot_;
    }

    std::uint32_t tableBits_;
    HashTableStatistics& statistics_;
    Probing probing_;
    /// Slots are never emptied, so all below this one stay taken.
    std::size_t spareSlot_ = 0;
};

template <DataType Kind>
class BasicHashTableIndex final : public ExternalHashTableIndexBase
{
public:
    class Builder final : public ExternalHashTableIndexBase::Builder
    {
    public:
        Builder(const IndexSource& source, HashTableStatistics& statistics, Probing probing)
            : ExternalHashTableIndexBase::Builder(source, Kind, statistics, probing)
        {}

        std::unique_ptr<IIndex> AcquireIndex() override { return Acquire<BasicHashTableIndex>(); }

    private:
        vyr::result_t AddItem(RecordPosition position, vyr::ByteRange key) override
        {
            return Place(position, WindowSource(key));
        }
    };

    BasicHashTableIndex(const IndexSource& source, IndexContext context, Probing probing)
        : ExternalHashTableIndexBase(source, Kind, std::move(context), probing)
    {}

    vyr::result_t Get(vyr::ByteRange key, vyr::ByteRange& value) const override
    {
        return Find(WindowSource(key), key, value);
    }

private:
    // The digest is returned by value and lives until the end of the caller's full expression, so
    // the view that Find or Place takes of it stays valid throughout the call.
    static auto WindowSource(vyr::ByteRange key)
    {
        if constexpr (Kind == DataType::HashedHashTableIndex)
            return key;
        else
            return CalculateSha256(key);
    }
};

using HashTableIndex = BasicHashTableIndex<DataType::HashTableIndex>;
using HashedHashTableIndex = BasicHashTableIndex<DataType::HashedHashTableIndex>;

} // namespace

std::uint32_t ChooseTableBits(std::uint32_t recordCount, Probing probing) noexcept
{
    // Two to four slots a record keep probes short; beyond half a megabyte, 1.25 to 2.5 have to do.
    constexpr std::uint32_t kMaxSparseBits = 17;
    constexpr std::uint32_t kMaxDenseLoadPercent = 80;

    // 1000 records give 9 + 2 = 11 bits, or 2048 slots.
    const std::uint32_t sparseBits = FloorLog2(recordCount) + 2;
    if (probing == Probing::Strict || sparseBits <= kMaxSparseBits)
        return sparseBits;
    // 100000 records would need 18 bits when sparse; here 125000 gives 16 + 1 = 17 bits, or 131072
    // slots. The product is taken in 64 bits, as a large count times 100 does not fit in 32.
    return FloorLog2(std::uint64_t{recordCount} * 100 / kMaxDenseLoadPercent) + 1;
}

std::unique_ptr<IIndexBuilder> CreateHashTableIndexBuilder(const IndexSource& source, HashTableStatistics& statistics,
                                                           Probing probing)
{
    return std::make_unique<HashTableIndex::Builder>(source, statistics, probing);
}

std::unique_ptr<IIndex> OpenHashTableIndex(const IndexSource& source, Probing probing)
{
    return std::make_unique<HashTableIndex>(source, nullptr, probing);
}

std::unique_ptr<IIndexBuilder> CreateHashedHashTableIndexBuilder(const IndexSource& source,
                                                                 HashTableStatistics& statistics, Probing probing)
{
    return std::make_unique<HashedHashTableIndex::Builder>(source, statistics, probing);
}

std::unique_ptr<IIndex> OpenHashedHashTableIndex(const IndexSource& source, Probing probing)
{
    return std::make_unique<HashedHashTableIndex>(source, nullptr, probing);
}

} // namespace crypto::cdb2::internal
