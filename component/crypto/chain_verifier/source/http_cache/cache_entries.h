// The URIs that the cache is downloading or has stored, and the choice of what to drop when room is short.
#pragma once

#include "http_cache/cached_response.h"

#include <crypto/chain_verifier/http_cache.h>

#include <list>
#include <map>
#include <memory>

namespace crypto::chain_verifier {

struct PendingDownload;

/// Has either a download or a stored response.
struct CacheEntry
{
    std::shared_ptr<PendingDownload> download;
    std::shared_ptr<const CachedResponse> response;
    /// The last moment at which the response is served.
    vyr::datetime::TimeValue expirationTime;
    /// Set by a hit; it buys the entry a second chance.
    bool accessed = false;
    std::list<const vyr::string_t*>::iterator readyListPosition;
};

/// Takes no lock. A position stays valid until its entry is erased or evicted, and a download is never evicted.
class CacheEntries
{
public:
    using Map = std::map<vyr::string_t, CacheEntry>;
    using Position = Map::iterator;

    explicit CacheEntries(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    const Map& All() const noexcept { return entries_; }
    HttpCacheStats GetStats() const noexcept { return {totalSize_, entries_.size(), readyList_.size()}; }

    /// A new entry is empty, and the caller gives it a download.
    Position FindOrInsert(std::string_view uri) { return entries_.try_emplace(uri).first; }
    /// For an entry without a stored response.
    void EraseCacheEntry(Position position) noexcept;

    /// Makes room under `maxTotalSize` first.
    void Store(Position position, std::shared_ptr<const CachedResponse> response,
               vyr::datetime::TimeValue expirationTime, std::uint64_t maxTotalSize);
    /// Leaves the entry in place.
    void DropResponse(CacheEntry& entry) noexcept;

    /// Evicts, oldest first and with one second chance for each hit entry, until `neededSize` more bytes fit.
    void EvictEntries(std::uint64_t neededSize, std::uint64_t limit) noexcept;
    void EvictBigEntries(std::uint64_t limit) noexcept;
    void EvictAll() noexcept;

private:
    Position Evict(Position position) noexcept;

    vyr::TracerHolder tracer_;
    Map entries_;
    /// The keys of the stored entries, the next to be evicted at the front.
    std::list<const vyr::string_t*> readyList_;
    std::uint64_t totalSize_ = 0;
};

} // namespace crypto::chain_verifier
