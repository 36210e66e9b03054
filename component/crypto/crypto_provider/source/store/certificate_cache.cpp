#include "store/certificate_cache.h"

#include <internal/crypto_provider/certificate_info.h>
#include <vyr/framework.h>
#include <vyr/holders.h>

#include <algorithm>

namespace crypto::crypto_provider::common {
namespace {

/// Empty unless there are both.
vyr::Bytes MakeNameAndSerialKey(vyr::ByteRange name, vyr::ByteRange serialNumber)
{
    if (name.empty() || serialNumber.empty())
        return {};
    vyr::Bytes key(name);
    key.append(serialNumber);
    return key;
}

} // namespace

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
    std::transform(indexes_.begin(), indexes_.end(), entry->keys.begin(), [](Index& index) { return index.end(); });
    entries_.splice(entries_.end(), pending);
    return entry;
}

void CertificateCache::IndexEntry(Position entry, const SubjectCertificateParts& parts)
{
    const auto insert = [&](IndexKind kind, vyr::Bytes key) {
        if (!key.empty())
            entry->keys[kind] = indexes_[kind].emplace(std::move(key), entry);
    };
    insert(kByKeyIdentifier, vyr::ToBytes(parts.keyIdentifier));
    insert(kByNameAndSerial, MakeNameAndSerialKey(parts.subject, parts.serialNumber));
    insert(kBySubjectName, vyr::ToBytes(parts.subject));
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
    for (size_t kind = 0; kind < kIndexCount; ++kind)
    {
        if (entry->keys[kind] != indexes_[kind].end())
            indexes_[kind].erase(entry->keys[kind]);
    }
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
    Positions found;
    Collect(kByKeyIdentifier, parts.keyIdentifier, found);
    CollectByNameAndSerial(parts, found);
    if (found.empty())
        Collect(kBySubjectName, parts.issuer, found);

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

void CertificateCache::Collect(IndexKind kind, vyr::ByteRange key, Positions& found) const
{
    for (auto [match, end] = indexes_[kind].equal_range(key); match != end; ++match)
        found.push_back(match->second);
}

void CertificateCache::CollectByNameAndSerial(const CertificateParts& parts, Positions& found) const
{
    if (parts.authorityCertIssuer.empty() || parts.authorityCertSerialNumber.empty())
        return;

    vyr::vector_t<vyr::ByteRange> names;
    if (!asn1::der::GetDirectoryNames(parts.authorityCertIssuer, names))
    {
        VYR_TRACE_WARNING(tracer_, "Failed to extract directoryName items from authorityCertIssuer");
        return;
    }
    for (const vyr::ByteRange name : names)
        Collect(kByNameAndSerial, MakeNameAndSerialKey(name, parts.authorityCertSerialNumber), found);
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
