/*
 * Keeps three things in step: the map of entries, the list of keys whose entries have a response,
 * and the total size of those responses. Store adds to the list and the size, and DropResponse
 * takes away from both. The list points at keys inside the map, so a stored entry has to leave the
 * list before it leaves the map.
 */
#include "http_cache/cache_entries.h"

#include <vyr/trace.h>

namespace crypto::chain_verifier {

void CacheEntries::EraseCacheEntry(Position position) noexcept
{
    VYR_TRACE_INFO(tracer_, "Erasing entry '" << position->first << "'");
    entries_.erase(position);
}

void CacheEntries::Store(Position position, std::shared_ptr<const CachedResponse> response,
                         vyr::datetime::TimeValue expirationTime, std::uint64_t maxTotalSize)
{
    // The entry is not yet in the list, so making room cannot evict it and `position` stays valid.
    EvictEntries(response->GetSize(), maxTotalSize);

    CacheEntry& entry = position->second;
    // The insertion may run out of memory, so it comes before the size and the response are
    // changed.
    entry.readyListPosition = readyList_.insert(readyList_.end(), &position->first);
    entry.expirationTime = expirationTime;
    totalSize_ += response->GetSize();
    entry.response = std::move(response);
}

void CacheEntries::DropResponse(CacheEntry& entry) noexcept
{
    totalSize_ -= entry.response->GetSize();
    entry.response.reset();
    readyList_.erase(entry.readyListPosition);
}

void CacheEntries::EvictEntries(std::uint64_t neededSize, std::uint64_t limit) noexcept
{
    // With limit 100, 30 bytes needed and A (40, hit) before B (50), A moves to the back, B goes,
    // and 40 + 30 fits. A move clears the hit, so the loop ends.
    while (totalSize_ + neededSize > limit && !readyList_.empty())
    {
        const Position oldest = entries_.find(*readyList_.front());
        if (std::exchange(oldest->second.accessed, false))
        {
            // Splicing keeps the entry's `readyListPosition` valid.
            readyList_.splice(readyList_.end(), readyList_, readyList_.begin());
            continue;
        }
        VYR_TRACE_INFO(tracer_, "Evicting entry '" << oldest->first << "'");
        Evict(oldest);
    }
}

void CacheEntries::EvictBigEntries(std::uint64_t limit) noexcept
{
    for (Position position = entries_.begin(); position != entries_.end();)
    {
        // An entry that is still downloading has no response and is passed over.
        const bool isBig = position->second.response && position->second.response->GetSize() > limit;
        if (isBig)
            VYR_TRACE_INFO(tracer_, "Evicting big entry '" << position->first << "'");
        position = isBig ? Evict(position) : std::next(position);
    }
}

void CacheEntries::EvictAll() noexcept
{
    for (Position position = entries_.begin(); position != entries_.end();)
        position = position->second.response ? Evict(position) : std::next(position);
}

CacheEntries::Position CacheEntries::Evict(Position position) noexcept
{
    DropResponse(position->second);
    return entries_.erase(position);
}

} // namespace crypto::chain_verifier
