// A certificate that also exists as a context of the system's, so that the system's functions can take it.
#pragma once

#include "common/certificate_impl.h"
#include "winapi/crypto_functions.h"

namespace crypto::crypto_provider::winapi {

inline constexpr std::string_view kEllipticCurveKeyOid = "1.2.840.10045.2.1";

struct IInternalCertificate : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x87728B48;

    /// Lent for as long as the certificate lives.
    virtual const sys::CertContext* GetCertificateContext() = 0;
};

/// The status words of a chain element. It shares the ownership of whatever holds them, and may point at nothing.
using SharedTrustStatus = std::shared_ptr<sys::TrustStatus>;

class CertificateImpl : public vyr::Extends<common::CertificateImpl, IInternalCertificate>
{
public:
    /// Throws when the module's own parser refuses the certificate.
    CertificateImpl(vyr::ITracer* tracer, CertContextHolder context, SharedTrustStatus trustStatus);

    vyr::result_t GetName(CertificateNameType type, vyr::u16string_t* name) override;
    vyr::result_t GetPublicKey(PublicKeyType* type, vyr::Bytes* parameters, vyr::Bytes* publicKey) override;
    /// What the chain engine found or, outside a chain, whether the two names are the same.
    vyr::result_t IsSelfSigned() override;
    vyr::result_t SetSelfSigned(bool) override { return vyr::errNotSupported; }

    const sys::CertContext* GetCertificateContext() override { return context_.get(); }

private:
    vyr::TracerHolder tracer_;
    SharedTrustStatus trustStatus_;
    CertContextHolder context_;
};

// Neither throws.
vyr::result_t CreateNewCertificate(vyr::ITracer* tracer, vyr::ByteRange body, ICertificate** certificate);
/// Takes a reference of its own to the context.
vyr::result_t CreateNewCertificate(vyr::ITracer* tracer, const sys::CertContext* context, SharedTrustStatus trustStatus,
                                   ICertificate** certificate);

} // namespace crypto::crypto_provider::winapi
