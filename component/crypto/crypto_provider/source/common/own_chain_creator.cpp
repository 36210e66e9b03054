/*
 * Builds a certificate chain from raw certificate bodies, and a chain collection from finished
 * chains. Each body becomes a certificate, is marked by its names and is added in input order,
 * while the chain status is stored as the caller gives it. New objects stay in a local smart
 * pointer until every step has succeeded, so a failure releases the partial result and leaves the
 * output pointer unwritten.
 */
#include "common/own_chain_creator.h"

#include "common/certificate_chain_impl.h"
#include "common/certificate_helper.h"
#include "common/certificate_impl.h"

#include <vyr/framework.h>

namespace crypto::crypto_provider::common {

vyr::result_t OwnCertificateChainCreator::CreateChain(ChainStatus status, const vyr::vector_t<vyr::ByteRange>& bodies,
                                                      ICertificateChain** chain) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    auto created = vyr::MakeObject<CertificateChainImpl>(tracer_);
    // An empty list skips the loop and still gives a chain, with its status set but no
    // certificates.
    for (size_t i = 0; i < bodies.size(); ++i)
        VYR_PASS_IF_FAILED(AddCertificate(*created, i, bodies[i]));
    VYR_RETURN_IF_FAILED(tracer_, created->SetChainStatusFlags(status));
    *chain = created.detach();
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

vyr::result_t OwnCertificateChainCreator::AddCertificate(ICertificateChain& chain, size_t index,
                                                         vyr::ByteRange body) const
{
    vyr::intrusive_ptr<ICertificate> certificate;
    VYR_RETURN_IF_FAILED(tracer_, CreateNewCertificate(tracer_, body, certificate.put()));

    RenderedNames names;
    VYR_RETURN_IF_FAILED(tracer_, CertificateHelper::GetRenderedNames(*certificate, names));
    VYR_TRACE_INFO(tracer_, "Certificate #" << index << " is " << (names.equal ? "" : "not ")
                                            << "self-signed: " << names.issuer);
    // Failing to store this mark only logs a warning, while a failure to create the certificate,
    // read its names or add it ends the whole chain.
    VYR_TRACE_IF_FAILED(tracer_, Warning, certificate->SetSelfSigned(names.equal), "Cannot set self-signed attribute");

    VYR_RETURN_IF_FAILED(tracer_, chain.AddCertificate(certificate.get(), duplicates_));
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainCreator::CreateChains(ChainsMaker createChains, ChainsOrigin origin,
                                                       const ChainList& chains, ICertificateChains** collection) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    auto created = createChains(tracer_, origin);
    for (size_t i = 0; i < chains.size(); ++i)
        VYR_RETURN_IF_FAILED(tracer_, created->AddChain(chains[i].get()), "Failed to add chain #" << i);
    *collection = created.detach();
    VYR_RETURN_END(tracer_, Debug, vyr::sOK);
}

} // namespace crypto::crypto_provider::common
