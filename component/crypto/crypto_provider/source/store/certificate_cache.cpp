#include "store/certificate_cache.h"

#include <internal/crypto_provider/certificate_info.h>
#include <vyr/framework.h>
#include <vyr/holders.h>

#include <algorithm>

namespace crypto::crypto_provider::common {

CertificateCache::CertificateCache(vyr::ITracer* tracer, std::uint64_t maxCertCount)
    : tracer_(tracer), maxCertCount_(maxCertCount)
{}

vyr::result_t CertificateCache::AddCertificate(ICertificate* certificate, vyr::Bytes thumbprint,
                                               const SubjectCertificateParts& parts)
{
    VYR_TRACE_DEBUG(tracer_, "Adding certificate " << CertificateInfo{certificate});
    const std::lock_guard changeGuard(changeLock_);
    if (thumbprints_.contains(thumbprint))
        VYR_RETURN(tracer_, vyr::sFalse);

    const bool full = !entries_.empty() && entries_.size() >= maxCertCount_;
    const auto victim = full ? FindEvictionCandidate() : entries_.end();

    const vyr::sync::ExclusiveLockGuard indexGuard(indexLock_);
    const auto entry = AppendEntry(certificate, std::move(thumbprint));
    vyr::scope_guard undo([&] { EvictCacheEntry(entry); });
    if (full)
        EvictCacheEntry(victim);
    IndexEntry(entry, parts);
    undo.dismiss();
    return vyr::sOK;
}

CertificateCache::Position CertificateCache::AppendEntry(ICertificate* certificate, vyr::Bytes thumbprint)
{
    // The entry joins the list only when nothing can fail any more.
    EntryList pending(1);
    const auto entry = pending.begin();
    entry->certificate = certificate;
    entry->thumbprint = thumbprints_.emplace(std::move(thumbprint), entry).first;
    entries_.splice(entries_.end(), pending);
    return entry;
}

void CertificateCache::IndexEntry(Position entry, const SubjectCertificateParts& parts)
{
    // With the room reserved, no key is in the index that the entry does not know of.
    const IssuerKeys keys = GetSubjectKeys(parts);
    entry->keys.reserve(keys.size());
    for (const IssuerKey& key : keys)
        entry->keys.push_back(index_.emplace(key, entry));
}

CertificateCache::Position CertificateCache::FindEvictionCandidate()
{
    while (entries_.front().referenced.exchange(false))
        entries_.splice(entries_.end(), entries_, entries_.begin());
    return entries_.begin();
}

void CertificateCache::EvictCacheEntry(Position entry) noexcept
{
    VYR_TRACE_DEBUG(tracer_, "Evicting certificate " << CertificateInfo{entry->certificate});
    for (const Index::iterator key : entry->keys)
        index_.erase(key);
    thumbprints_.erase(entry->thumbprint);
    entries_.erase(entry);
}

vyr::result_t CertificateCache::DeleteCertificate(vyr::ByteRange thumbprint)
{
    const std::lock_guard changeGuard(changeLock_);
    const auto found = thumbprints_.find(thumbprint);
    if (found == thumbprints_.end())
        VYR_RETURN(tracer_, vyr::errNotFound);

    const vyr::sync::ExclusiveLockGuard indexGuard(indexLock_);
    EvictCacheEntry(found->second);
    return vyr::sOK;
}

Certificates CertificateCache::FindIssuerCandidateOf(const CertificateParts& parts)
{
    const vyr::sync::SharedLockGuard indexGuard(indexLock_);
    vyr::vector_t<Position> found = FindIssuerEntries(tracer_, index_, parts);
    std::sort(found.begin(), found.end(),
              [](Position a, Position b) { return vyr::BytesLess()(a->thumbprint->first, b->thumbprint->first); });
    found.erase(std::unique(found.begin(), found.end()), found.end());

    Certificates candidates;
    candidates.reserve(found.size());
    for (const Position entry : found)
    {
        entry->referenced = true;
        candidates.push_back(entry->certificate);
    }
    return candidates;
}

Certificates CertificateCache::GetAllCertificates()
{
    const std::lock_guard changeGuard(changeLock_);
    Certificates certificates;
    certificates.reserve(entries_.size());
    for (const CacheEntry& entry : entries_)
        certificates.push_back(entry.certificate);
    return certificates;
}

void CertificateCache::SetMaxCertCount(std::uint64_t count)
{
    const std::lock_guard changeGuard(changeLock_);
    const vyr::sync::ExclusiveLockGuard indexGuard(indexLock_);
    while (entries_.size() > count)
        EvictCacheEntry(FindEvictionCandidate());
    maxCertCount_ = count;
}

std::uint64_t CertificateCache::GetMaxCertCount()
{
    const std::lock_guard changeGuard(changeLock_);
    return maxCertCount_;
}

} // namespace crypto::crypto_provider::common
