// The certificates of one store, indexed for the search for issuers, with second-chance eviction.
#pragma once

#include "common/issuer_keys.h"

#include <crypto/crypto_provider/certificate.h>
#include <vyr/hash.h>
#include <vyr/sync/read_write_lock.h>
#include <vyr/tracer.h>

#include <atomic>
#include <list>
#include <map>
#include <mutex>

namespace crypto::crypto_provider::common {

/// Thread-safe. Searches run side by side and wait only while the index changes.
class CertificateCache
{
public:
    CertificateCache(vyr::ITracer* tracer, std::uint64_t maxCertCount);

    /// sFalse when the thumbprint is already there. A full cache first evicts one certificate, never the new one.
    vyr::result_t AddCertificate(ICertificate* certificate, vyr::Bytes thumbprint,
                                 const SubjectCertificateParts& parts);
    vyr::result_t DeleteCertificate(vyr::ByteRange thumbprint);
    /// Each candidate once, in the order of the thumbprints. They are spared by the next eviction scan.
    Certificates FindIssuerCandidateOf(const CertificateParts& parts);
    Certificates GetAllCertificates();

    void SetMaxCertCount(std::uint64_t count);
    std::uint64_t GetMaxCertCount();

private:
    struct CacheEntry;
    using EntryList = std::list<CacheEntry>;
    using Position = EntryList::iterator;
    using Index = IssuerMap<Position>;
    using ThumbprintMap = std::map<vyr::Bytes, Position, vyr::BytesLess>;

    struct CacheEntry
    {
        vyr::intrusive_ptr<ICertificate> certificate;
        ThumbprintMap::iterator thumbprint;
        vyr::vector_t<Index::iterator> keys;
        /// A search has returned the certificate since the eviction scan last passed it.
        std::atomic<bool> referenced = false;
    };

    Position AppendEntry(ICertificate* certificate, vyr::Bytes thumbprint);
    void IndexEntry(Position entry, const SubjectCertificateParts& parts);
    Position FindEvictionCandidate();
    void EvictCacheEntry(Position entry) noexcept;

    vyr::TracerHolder tracer_;

    /// Guards the index and the removal of entries. Taken after `changeLock_`.
    vyr::sync::ReadWriteLock indexLock_;
    Index index_;

    /// Guards the rest. A search needs none of it: it reaches entries through the index, and entries never move.
    std::mutex changeLock_;
    /// The front is the next to be considered for eviction.
    EntryList entries_;
    ThumbprintMap thumbprints_;
    std::uint64_t maxCertCount_;
};

} // namespace crypto::crypto_provider::common
