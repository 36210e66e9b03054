// The thumbprints of a store's certificates under the keys by which a certificate names its issuer.
#pragma once

#include "common/issuer_keys.h"

#include <vyr/hash.h>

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

    Thumbprints FindIssuers(vyr::ITracer* tracer, const CertificateParts& child) const;

private:
    common::IssuerMap<vyr::Bytes> map_;
};

} // namespace crypto::crypto_provider::winapi
