/*
 * Maps the subject keys of certificates to their thumbprints, so that a child's possible issuers
 * are found by key; a certificate's entries are merged in and removed as a small index of their
 * own.
 */
#include "winapi/issuer_index.h"

#include <algorithm>

namespace crypto::crypto_provider::winapi {

IssuerIndex::IssuerIndex(const SubjectCertificateParts& parts, const vyr::Bytes& thumbprint)
{
    for (const common::IssuerKey& key : common::GetSubjectKeys(parts))
        map_.emplace(key, thumbprint);
}

void IssuerIndex::Add(IssuerIndex&& entries) noexcept
{
    map_.merge(entries.map_);
}

void IssuerIndex::Remove(const IssuerIndex& entries) noexcept
{
    for (const auto& entry : entries.map_)
    {
        const auto [first, last] = map_.equal_range(entry.first);
        // Different certificates can share a key, so the thumbprint must match too, and one entry
        // goes at a time.
        if (const auto found = std::find(first, last, entry); found != last)
            map_.erase(found);
    }
}

IssuerIndex::Thumbprints IssuerIndex::FindIssuers(vyr::ITracer* tracer, const CertificateParts& child) const
{
    const vyr::vector_t<vyr::Bytes> found = common::FindIssuerEntries(tracer, map_, child);
    return {found.begin(), found.end()};
}

} // namespace crypto::crypto_provider::winapi
