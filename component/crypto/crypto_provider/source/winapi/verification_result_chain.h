// The chain of a signer or counter-signer, as the system's check of a whole file found it.
#pragma once

#include "winapi/chain_base.h"

namespace crypto::crypto_provider::winapi {

/// It keeps its whole status itself; its elements correct the system's own records.
class CertificateChainFromVerificationResultImpl : public ChainBase
{
public:
    /// `signer` shares the ownership of the check's state. Throws when it has no certificates or one cannot be made.
    CertificateChainFromVerificationResultImpl(vyr::ITracer* tracer,
                                               const std::shared_ptr<const sys::ProviderSigner>& signer);

    sys::SimpleChain* GetSimpleChain() override { return nullptr; }
    vyr::result_t BuildSimpleChain(SimpleChainStorage* storage) override;
};

} // namespace crypto::crypto_provider::winapi
