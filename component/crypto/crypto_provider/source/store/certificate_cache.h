// The certificates of one store, indexed for the search for issuers, with second-chance eviction.
#pragma once

#include <crypto/asn1/der/certificate.h>
#include <crypto/crypto_provider/certificate.h>
#include <vyr/hash.h>
#include <vyr/sync/read_write_lock.h>
#include <vyr/tracer.h>

#include <array>
#include <atomic>
#include <list>
#include <map>
#include <mutex>

namespace crypto::crypto_provider::common {

/// Thread-safe. Searches run side by side and wait only while an index changes.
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
    enum IndexKind
    {
        kByKeyIdentifier,
        kByNameAndSerial,
        kBySubjectName,
        kIndexCount,
    };

    struct CacheEntry;
    using EntryList = std::list<CacheEntry>;
    using Position = EntryList::iterator;
    using Positions = vyr::vector_t<Position>;
    using Index = std::multimap<vyr::Bytes, Position, vyr::BytesLess>;
    using ThumbprintMap = std::map<vyr::Bytes, Position, vyr::BytesLess>;

    struct CacheEntry
    {
        vyr::intrusive_ptr<ICertificate> certificate;
        ThumbprintMap::iterator thumbprint;
        /// The end of an index stands for a key that the certificate lacks.
        std::array<Index::iterator, kIndexCount> keys;
        /// A search has returned the certificate since the eviction scan last passed it.
        std::atomic<bool> referenced = false;
    };

    Position AppendEntry(ICertificate* certificate, vyr::Bytes thumbprint);
    void IndexEntry(Position entry, const SubjectCertificateParts& parts);
    Position FindEvictionCandidate();
    void EvictCacheEntry(Position entry) noexcept;

    void Collect(IndexKind kind, vyr::ByteRange key, Positions& found) const;
    void CollectByNameAndSerial(const CertificateParts& parts, Positions& found) const;

    vyr::TracerHolder tracer_;

    /// Guards the indexes and the removal of entries. Taken after `changeLock_`.
    vyr::sync::ReadWriteLock indexLock_;
    std::array<Index, kIndexCount> indexes_;

    /// Guards the rest. A search needs none of it: it reaches entries through the indexes, and entries never move.
    std::mutex changeLock_;
    /// The front is the next to be considered for eviction.
    EntryList entries_;
    ThumbprintMap thumbprints_;
    std::uint64_t maxCertCount_;
};

} // namespace crypto::crypto_provider::common
