// A chain that the module assembles itself, in records that the system's functions accept.
#pragma once

#include "winapi/chain_base.h"

namespace crypto::crypto_provider::winapi {

/// Takes only certificates that answer IInternalCertificate. It is a partial chain until its status is set.
class CertificateChainCustomImpl : public ChainBase
{
public:
    explicit CertificateChainCustomImpl(vyr::ITracer* tracer);

    vyr::result_t AddCertificate(ICertificate* certificate, Duplicates duplicates) override;
    /// The elements keep the system's bits of their status.
    vyr::result_t PartiallyDuplicate(uint32_t count, ICertificateChain** chain) override;
    ICertificateInChain* GetLastCertificate() override;
    vyr::result_t AddNewCertificate(vyr::ByteRange body, Duplicates duplicates) override;

    sys::SimpleChain* GetSimpleChain() override { return &chain_; }

private:
    void AppendElement(ICertificate* certificate, const sys::ChainElement& record);

    sys::SimpleChain chain_;
    /// Each record belongs to its element, which may outlive the chain.
    vyr::vector_t<sys::ChainElement*> records_;
};

} // namespace crypto::crypto_provider::winapi
