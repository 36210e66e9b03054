// The certificate store in memory, which a host may create and share between threads.
#pragma once

#include "store/certificate_cache.h"

#include <crypto/crypto_provider/certificate_store.h>
#include <vyr/implements.h>

namespace crypto::crypto_provider::common {

class CertificateStoreImpl : public vyr::Implements<ICertificateStore, ICertificateStoreSettings>
{
public:
    CertificateStoreImpl(vyr::ITracer* tracer, const CertificateStoreSettings& settings);
    ~CertificateStoreImpl();

    vyr::result_t AddCertificate(ICertificate* certificate) override;
    vyr::result_t DeleteCertificate(ICertificate* certificate) override;
    /// The candidates come in the order of their SHA-1 thumbprints.
    vyr::result_t FindIssuerCandidateOf(ICertificate* certificate, Certificates* candidates) override;
    /// The next to be evicted comes first.
    vyr::result_t GetAllCertificates(Certificates* certificates) override;

    vyr::result_t SetSettings(const CertificateStoreSettings* settings) override;
    vyr::result_t GetSettings(CertificateStoreSettings* settings) override;

private:
    vyr::TracerHolder tracer_;
    CertificateCache cache_;
};

} // namespace crypto::crypto_provider::common
