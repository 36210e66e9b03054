// The keys under which a store files a certificate, and by which a certificate names its issuer.
#pragma once

#include <crypto/certificate_parts.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

#include <map>
#include <set>

namespace crypto::crypto_provider::common {

struct IssuerKey
{
    enum class Kind
    {
        KeyIdentifier,
        NameAndSerial,
        Name,
    };

    Kind kind;
    vyr::Bytes bytes;

    bool operator==(const IssuerKey&) const = default;
    bool operator<(const IssuerKey& other) const;
};

using IssuerKeys = std::set<IssuerKey>;

template <class Value>
using IssuerMap = std::multimap<IssuerKey, Value>;

/// One key of each kind for which the certificate has the fields.
IssuerKeys GetSubjectKeys(const SubjectCertificateParts& parts);
/// What the child's authority key identifier gives; each key once, however often the extension repeats it.
IssuerKeys GetAuthorityKeys(vyr::ITracer* tracer, const CertificateParts& child);

/// By the authority key identifier, and by the issuer's name only when that gives nothing. A certificate that is found
/// under two keys comes twice.
template <class Value>
vyr::vector_t<Value> FindIssuerEntries(vyr::ITracer* tracer, const IssuerMap<Value>& map, const CertificateParts& child)
{
    vyr::vector_t<Value> found;
    const auto collect = [&](const IssuerKey& key) {
        for (auto [entry, end] = map.equal_range(key); entry != end; ++entry)
            found.push_back(entry->second);
    };
    for (const IssuerKey& key : GetAuthorityKeys(tracer, child))
        collect(key);
    if (found.empty())
        collect({IssuerKey::Kind::Name, vyr::ToBytes(child.issuer)});
    return found;
}

} // namespace crypto::crypto_provider::common
