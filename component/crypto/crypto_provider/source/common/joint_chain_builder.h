// Chain building for both providers: the module's own builder first, then the system's engine.
#pragma once

#include "common/provider_object_makers.h"

#include <crypto/crypto_provider/certificate_store.h>
#include <internal/crypto_provider/certificate_status_getter.h>

namespace crypto::crypto_provider::common {

struct ChainRequest
{
    ICertificate* certificate;
    /// The certificates that the signature carries; may be null.
    ICertificateStore* untrustedStore;
    /// May be null. The system's engine does not see it.
    ITrustedCertificateProvider* trustedProvider;
    const CertificateStatusGetter& statusGetter;
    bool allowNetworkUsageForUrlRetrieval;
};

class JointCertificateChainBuilder
{
public:
    JointCertificateChainBuilder(vyr::ITracer* tracer, ProviderObjectMakers makers);

    /// An exception of the system's engine passes through.
    vyr::result_t BuildCertificateChain(const ChainRequest& request, ICertificateChains** chains) const;

private:
    vyr::intrusive_ptr<ICertificateStore> WrapTrustedProvider(ITrustedCertificateProvider* provider) const;
    /// Null unless at least one chain got a verdict.
    vyr::intrusive_ptr<ICertificateChains> BuildWithOwnBuilder(const ChainRequest& request) const;
    vyr::result_t BuildWithSystemEngine(const ChainRequest& request, ICertificateChains** chains) const;

    vyr::TracerHolder tracer_;
    ProviderObjectMakers makers_;
};

} // namespace crypto::crypto_provider::common
