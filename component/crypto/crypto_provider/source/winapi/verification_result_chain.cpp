#include "winapi/verification_result_chain.h"

#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

namespace {

ChainStatus StatusOf(const sys::ProviderSigner& signer)
{
    return {signer.chainContext ? ChainErrors(signer.chainContext->status.errors) : ChainErrors()};
}

} // namespace

CertificateChainFromVerificationResultImpl::CertificateChainFromVerificationResultImpl(
    vyr::ITracer* tracer, const std::shared_ptr<const sys::ProviderSigner>& signer)
    : ChainBase(tracer, StatusOf(*signer))
{
    VYR_CHECK(signer->certificateCount != 0 && signer->certificates);
    for (const sys::ProviderCertificate& record : std::span(signer->certificates, signer->certificateCount))
    {
        // Also without status words to point at, the element keeps the state open.
        const SharedTrustStatus status(signer, record.chainElement ? &record.chainElement->status : nullptr);
        VYR_CHECK_RESULT(AppendNewChild(record.certificate, status));
    }
}

vyr::result_t CertificateChainFromVerificationResultImpl::BuildSimpleChain(SimpleChainStorage* storage)
try
{
    *storage = {};
    for (const Child& child : Children())
        storage->elements.push_back({.certificate = child.context});
    for (sys::ChainElement& element : storage->elements)
        storage->elementPointers.push_back(&element);
    storage->chain.elementCount = static_cast<uint32_t>(storage->elementPointers.size());
    storage->chain.elements = storage->elementPointers.data();
    return vyr::sOK;
}
VYR_CATCH_ALL(Tracer())

} // namespace crypto::crypto_provider::winapi
