// The alternative chains that the system's chain engine built for one certificate.
#pragma once

#include "common/certificate_chains_base.h"
#include "winapi/crypto_functions.h"

namespace crypto::crypto_provider::winapi {

class CertificateChainsImpl : public common::CertificateChainsBaseImpl
{
public:
    /// Corrects the engine's verdicts on signatures first. The context is freed with the last chain or element that
    /// refers to it. Throws on failure.
    CertificateChainsImpl(vyr::ITracer* tracer, ChainContextHolder context);

    vyr::result_t AddChain(ICertificateChain*) override { return vyr::errNotSupported; }
    vyr::result_t CreateChain(ICertificateChain**) override { return vyr::errNotSupported; }

private:
    vyr::result_t Attach(const std::shared_ptr<const sys::ChainContext>& context);
};

} // namespace crypto::crypto_provider::winapi
