#include "winapi/issuer_index.h"

#include <algorithm>
#include <crypto/asn1/der/certificate.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider::winapi {

namespace {

vyr::Bytes SubjectSerialKey(vyr::ByteRange subject, vyr::ByteRange serialNumber)
{
    vyr::Bytes key(subject);
    key.append(serialNumber);
    return key;
}

} // namespace

IssuerIndex::IssuerIndex(const SubjectCertificateParts& parts, const vyr::Bytes& thumbprint)
{
    if (!parts.keyIdentifier.empty())
        keyIdIndex_.emplace(vyr::Bytes(parts.keyIdentifier), thumbprint);
    if (!parts.subject.empty() && !parts.serialNumber.empty())
        subjectSerialIndex_.emplace(SubjectSerialKey(parts.subject, parts.serialNumber), thumbprint);
    if (!parts.subject.empty())
        subjectIndex_.emplace(vyr::Bytes(parts.subject), thumbprint);
}

void IssuerIndex::Add(IssuerIndex&& entries) noexcept
{
    keyIdIndex_.merge(entries.keyIdIndex_);
    subjectSerialIndex_.merge(entries.subjectSerialIndex_);
    subjectIndex_.merge(entries.subjectIndex_);
}

void IssuerIndex::Remove(const IssuerIndex& entries) noexcept
{
    Remove(keyIdIndex_, entries.keyIdIndex_);
    Remove(subjectSerialIndex_, entries.subjectSerialIndex_);
    Remove(subjectIndex_, entries.subjectIndex_);
}

IssuerIndex::Thumbprints IssuerIndex::FindIssuers(vyr::ITracer* tracer, const CertificateParts& child) const
{
    Thumbprints found;
    Collect(keyIdIndex_, child.keyIdentifier, found);

    if (!child.authorityCertIssuer.empty() && !child.authorityCertSerialNumber.empty())
    {
        vyr::vector_t<vyr::ByteRange> names;
        if (!asn1::der::GetDirectoryNames(child.authorityCertIssuer, names))
        {
            VYR_TRACE_WARNING(tracer, "Failed to extract directoryName items from authorityCertIssuer");
            names.clear();
        }
        for (const vyr::ByteRange name : names)
            Collect(subjectSerialIndex_, SubjectSerialKey(name, child.authorityCertSerialNumber), found);
    }

    if (found.empty())
        Collect(subjectIndex_, child.issuer, found);
    return found;
}

void IssuerIndex::Remove(Map& map, const Map& entries) noexcept
{
    for (const auto& entry : entries)
    {
        const auto [first, last] = map.equal_range(entry.first);
        if (const auto found = std::find(first, last, entry); found != last)
            map.erase(found);
    }
}

void IssuerIndex::Collect(const Map& map, vyr::ByteRange key, Thumbprints& thumbprints)
{
    for (auto [entry, last] = map.equal_range(key); entry != last; ++entry)
        thumbprints.insert(entry->second);
}

} // namespace crypto::crypto_provider::winapi
