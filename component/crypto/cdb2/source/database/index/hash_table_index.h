// The indexes that find one record of a key in a few probes of an open-addressing table.
#pragma once

#include "index.h"

namespace crypto::cdb2::internal {

/// What happens to a key all of whose slots are taken by others.
enum class Probing
{
    /// It goes into any free slot, and is looked up by reading the whole database. Large tables are denser.
    Lenient,
    /// An exception.
    Strict,
};

struct HashTableStatistics
{
    /// Items that met an occupied slot.
    std::uint32_t collidedItems = 0;
    /// Probes beyond each item's first, in total and at most.
    std::uint32_t collisions = 0;
    std::uint32_t longestProbe = 0;
    std::uint32_t tableBits = 0;
    std::uint32_t itemCount = 0;
};

/// The table of that many records has 2^bits slots.
std::uint32_t ChooseTableBits(std::uint32_t recordCount, Probing probing) noexcept;

// The slots come from the SHA-256 of a key. `statistics` must outlive the builder.
std::unique_ptr<IIndexBuilder> CreateHashTableIndexBuilder(const IndexSource& source, HashTableStatistics& statistics,
                                                           Probing probing);
std::unique_ptr<IIndex> OpenHashTableIndex(const IndexSource& source, Probing probing);

// For keys that are digests already: the slots come from the key itself.
std::unique_ptr<IIndexBuilder> CreateHashedHashTableIndexBuilder(const IndexSource& source,
                                                                 HashTableStatistics& statistics, Probing probing);
std::unique_ptr<IIndex> OpenHashedHashTableIndex(const IndexSource& source, Probing probing);

} // namespace crypto::cdb2::internal
