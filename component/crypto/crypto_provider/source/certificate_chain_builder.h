// The system's chain engine, as the joint chain builder calls it.
#pragma once

#include <crypto/crypto_provider/certificate_status.h>
#include <crypto/crypto_provider/certificate_store.h>
#include <internal/crypto_provider/certificate_chain.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider {

struct ICertificateChainBuilder : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xA85E7AFE;

    /// The store may be null; a zero time means now.
    virtual vyr::result_t BuildChainWithSystemStore(ICertificate* certificate, ICertificateStore* additionalStore,
                                                    vyr::datetime::TimeValue time, ChainType chainType,
                                                    bool allowNetworkRetrieval, ICertificateChains** chains) = 0;
};

namespace winapi {

vyr::intrusive_ptr<ICertificateChainBuilder> CreateCertificateChainBuilder(vyr::ITracer* tracer);

} // namespace winapi
} // namespace crypto::crypto_provider
