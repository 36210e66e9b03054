// The caller's trusted-certificate provider as a store that can only be searched.
#pragma once

#include "common/provider_object_makers.h"

#include <crypto/crypto_provider/certificate_checker.h>
#include <crypto/crypto_provider/certificate_store.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider::common {

class ExternalCertificateStoreWrapper : public vyr::Implements<ICertificateStore>
{
public:
    /// The provider must outlive the wrapper.
    ExternalCertificateStoreWrapper(vyr::ITracer* tracer, ITrustedCertificateProvider* provider,
                                    CertificateMaker createCertificate);

    /// Skips a parent that does not parse.
    vyr::result_t FindIssuerCandidateOf(ICertificate* certificate, Certificates* candidates) override;

    vyr::result_t AddCertificate(ICertificate*) override { return vyr::errNotImplemented; }
    vyr::result_t DeleteCertificate(ICertificate*) override { return vyr::errNotImplemented; }
    vyr::result_t GetAllCertificates(Certificates*) override { return vyr::errNotImplemented; }

private:
    vyr::TracerHolder tracer_;
    ITrustedCertificateProvider* provider_;
    CertificateMaker createCertificate_;
};

} // namespace crypto::crypto_provider::common
