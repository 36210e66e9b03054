/*
 * Splits one chain context of the system into chain objects, one for each simple chain collected
 * from it. Attach has the signature verdicts corrected inside the context and then builds objects
 * that point into that same memory, so nothing is copied.
 */
#include "winapi/certificate_chains_impl.h"

#include "winapi/certificate_chain_impl.h"
#include "winapi/chain_corrections.h"
#include "winapi/trust_status_dump.h"
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

CertificateChainsImpl::CertificateChainsImpl(vyr::ITracer* tracer, ChainContextHolder context)
    : CertificateChainsBaseImpl(tracer, ChainsOrigin::System)
{
    // The holder turns into a shared owner for this call. A null context or any other failure
    // leaves the constructor as an exception.
    VYR_CHECK_RESULT(Attach(std::move(context)));
}

vyr::result_t CertificateChainsImpl::Attach(const std::shared_ptr<const sys::ChainContext>& context)
{
    if (!context)
        VYR_RETURN_RESULT(Tracer(), vyr::errInvalidArgument);

    VYR_TRACE_DEBUG(Tracer(), "Chains trust statuses before corrections.");
    DumpChainsTrustStatus(Tracer(), *context);

    SimpleChains simpleChains;
    uint64_t corrections = 0;
    VYR_RETURN_IF_FAILED(Tracer(), CollectSimpleChains(Tracer(), *context, simpleChains));
    VYR_RETURN_IF_FAILED(Tracer(), RecheckCertificateSignatures(Tracer(), simpleChains, corrections));
    if (corrections == 0)
    {
        VYR_TRACE_DEBUG(Tracer(), "No corrections in chains trust statuses.");
    }
    else
    {
        VYR_TRACE_DEBUG(Tracer(), "Chains trust statuses after " << corrections << " corrections.");
        DumpChainsTrustStatus(Tracer(), *context);
    }

    for (const NumberedChain& simple : simpleChains)
    {
        // Points at one simple chain but counts as an owner of the whole context.
        const auto chain =
            vyr::MakeObject<CertificateChainImpl>(Tracer(), std::shared_ptr<sys::SimpleChain>(context, simple.chain));
        // The base is named outright because this class's own AddChain refuses every chain.
        VYR_PASS_IF_FAILED(CertificateChainsBaseImpl::AddChain(chain.get()));
    }
    return vyr::sOK;
}

} // namespace crypto::crypto_provider::winapi
