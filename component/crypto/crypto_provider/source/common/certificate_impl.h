// The certificate that the module's own parser alone makes from a DER body.
#pragma once

#include "common/certificate_base.h"

#include <crypto/crypto_provider/certificate.h>
#include <vyr/implements.h>

#include <atomic>

namespace crypto::crypto_provider::common {

class CertificateImpl : public vyr::Implements<ICertificate>
{
public:
    /// Throws when the body does not parse or is signed with an unknown hash.
    CertificateImpl(vyr::ITracer* tracer, vyr::ByteRange body);

    vyr::result_t GetName(CertificateNameType type, vyr::u16string_t* name) override;
    vyr::result_t GetNameAttribute(vyr::ByteRange type, vyr::u16string_t* value) override;
    vyr::result_t GetSerialNumber(vyr::ByteRange* serialNumber) override;
    vyr::result_t GetThumbprint(HashType type, vyr::Bytes* thumbprint) override;
    vyr::result_t GetPublicKey(PublicKeyType* type, vyr::Bytes* parameters, vyr::Bytes* publicKey) override;
    vyr::result_t GetValidityPeriod(vyr::datetime::TimeValue* notBefore, vyr::datetime::TimeValue* notAfter) override;
    vyr::result_t IsSelfSigned() override;
    vyr::result_t SetSelfSigned(bool selfSigned) override;
    vyr::result_t IsTheSame(ICertificate* other) override;
    vyr::result_t GetFields(const CertificateFields** fields) override;
    vyr::result_t GetTbsDigest(vyr::ByteRange* digest) override;
    vyr::result_t GetBody(vyr::ByteRange* body) override;

private:
    enum class SelfSigned : std::uint8_t
    {
        Unknown,
        Yes,
        No,
    };

    vyr::result_t GetSimpleName(vyr::u16string_t& name) const;

    vyr::TracerHolder tracer_;
    CertificateBase certificate_;
    // Made once, because chain building asks for them for every candidate pair.
    vyr::u16string_t issuerName_;
    vyr::u16string_t subjectName_;
    HashValue tbsDigest_;
    vyr::Bytes serialNumber_;
    std::atomic<SelfSigned> selfSigned_ = SelfSigned::Unknown;
};

/// Never throws.
vyr::result_t CreateNewCertificate(vyr::ITracer* tracer, vyr::ByteRange body, ICertificate** certificate);

} // namespace crypto::crypto_provider::common
