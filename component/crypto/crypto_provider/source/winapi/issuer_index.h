// The thumbprints of a store's certificates under the keys by which a certificate names its issuer.
#pragma once

#include <crypto/certificate_parts.h>
#include <map>
#include <set>
#include <vyr/hash.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider::winapi {

class IssuerIndex
{
public:
    using Thumbprints = std::set<vyr::Bytes, vyr::BytesLess>;

    IssuerIndex() = default;
    /// The entries of one certificate.
    IssuerIndex(const SubjectCertificateParts& parts, const vyr::Bytes& thumbprint);

    // Neither can fail, so the index can follow a change that the store has already made.
    void Add(IssuerIndex&& entries) noexcept;
    void Remove(const IssuerIndex& entries) noexcept;

    /// By the authority key identifier, and by the issuer's name only when that gives nothing.
    Thumbprints FindIssuers(vyr::ITracer* tracer, const CertificateParts& child) const;

private:
    using Map = std::multimap<vyr::Bytes, vyr::Bytes, vyr::BytesLess>;

    static void Remove(Map& map, const Map& entries) noexcept;
    static void Collect(const Map& map, vyr::ByteRange key, Thumbprints& thumbprints);

    Map keyIdIndex_;
    Map subjectSerialIndex_;
    Map subjectIndex_;
};

} // namespace crypto::crypto_provider::winapi
