/*
 * Exposes a simple chain of the engine as child elements in the engine's order, and reads its
 * error status in place. Each child's status shares ownership with `chain_`, so the context
 * outlives them all.
 */
#include "winapi/certificate_chain_impl.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

CertificateChainImpl::CertificateChainImpl(vyr::ITracer* tracer, std::shared_ptr<sys::SimpleChain> chain)
    : ChainBase(tracer), chain_(std::move(chain))
{
    for (sys::ChainElement* element : std::span(chain_->elements, chain_->elementCount))
        VYR_CHECK_RESULT(AppendNewChild(element->certificate, SharedTrustStatus(chain_, &element->status)));
}

vyr::result_t CertificateChainImpl::GetChainErrorStatus()
{
    const uint32_t errors = chain_->status.errors;
    VYR_TRACE_INFO(Tracer(), "certificate chain error status: " << vyr::text::format_hex(errors));
    // Only revocation becomes a failure here; a chain that is merely partial still gives sOK.
    if (errors & sys::kTrustRevoked)
        VYR_RETURN_RESULT(Tracer(), ProviderResult::Revoked);
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
