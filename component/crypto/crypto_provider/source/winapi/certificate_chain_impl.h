// One simple chain that the system's chain engine built.
#pragma once

#include "winapi/chain_base.h"

namespace crypto::crypto_provider::winapi {

class CertificateChainImpl : public ChainBase
{
public:
    /// `chain` shares the ownership of its context. Throws when a certificate cannot be made.
    CertificateChainImpl(vyr::ITracer* tracer, std::shared_ptr<sys::SimpleChain> chain);

    sys::SimpleChain* GetSimpleChain() override { return chain_.get(); }
    vyr::result_t GetChainErrorStatus() override;

private:
    std::shared_ptr<sys::SimpleChain> chain_;
};

} // namespace crypto::crypto_provider::winapi
