// The parsed form of a certificate, and the digests of it, for the certificate classes of both providers.
#pragma once

#include <crypto/crypto_provider/hash_type.h>
#include <crypto/hash_value.h>
#include <internal/crypto_provider/certificate_fields.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::common {

/// A copy of a certificate's body and the fields that point into it.
class CertificateBase
{
public:
    explicit CertificateBase(vyr::ITracer* tracer);
    CertificateBase(const CertificateBase&) = delete;
    CertificateBase& operator=(const CertificateBase&) = delete;

    /// A failure leaves the object as it was.
    vyr::result_t LoadFromBlob(vyr::ByteRange body);

    const CertificateFields& Fields() const noexcept { return fields_; }
    vyr::ByteRange Body() const noexcept { return body_; }

    /// With the hash of the certificate's own signature algorithm. Throws when there is no calculator for it.
    HashValue CalculateTbsDigest() const;

private:
    CertificateFields fields_;
    vyr::TracerHolder tracer_;
    vyr::Bytes body_;
};

vyr::result_t GetCertificateThumbprint(vyr::ITracer* tracer, HashType type, vyr::ByteRange body,
                                       vyr::Bytes* thumbprint);

} // namespace crypto::crypto_provider::common
