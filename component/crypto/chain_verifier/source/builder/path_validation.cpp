/*
 * Runs the crypto provider's path validator over a chain and writes its findings back into that
 * chain. Faults of the path are read from the status flags, while a failed return means that a
 * step could not be carried out.
 */
#include "builder/path_validation.h"

#include <vyr/trace.h>

namespace crypto::chain_verifier {

vyr::result_t ValidateCertificateChain(vyr::ITracer* tracer, ICryptoProvider& cryptoProvider,
                                       InternalCertificatesChain& chain, KeyPurpose keyPurpose,
                                       vyr::datetime::TimeValue timestamp)
{
    using namespace crypto_provider;

    vyr::intrusive_ptr<ICertificatePathValidator> validator;
    VYR_RETURN_IF_FAILED(tracer, cryptoProvider.CreateCertificatePathValidator(validator.put()));
    vyr::vector_t<vyr::ByteRange> bodies;
    VYR_PASS_IF_FAILED(GetChainBodies(tracer, chain, bodies));
    vyr::intrusive_ptr<ICertificateChain> path;
    VYR_RETURN_IF_FAILED(tracer, cryptoProvider.WrapExistingChain(bodies, chain.status, path.put()));

    vyr::vector_t<vyr::intrusive_ptr<ICertificateInChain>> elements(chain.certificates.size());
    for (std::uint32_t i = 0; i < elements.size(); ++i)
    {
        VYR_RETURN_IF_FAILED(tracer, path->GetCertificate(i, elements[i].put()));
        // Wrapping passes on only the status of the whole chain, so the flags of each certificate
        // are handed over here. Otherwise the read-back below would replace flags that the
        // validator had never been given.
        VYR_RETURN_IF_FAILED(tracer, elements[i]->SetStatusFlags(chain.certificates[i].status));
    }

    PolicyList policies;
    VYR_RETURN_IF_FAILED(tracer, validator->ValidateCertificateChain(path.get(), keyPurpose, timestamp, &policies));

    // The certificates' flags are replaced only after the validator has succeeded.
    for (std::uint32_t i = 0; i < elements.size(); ++i)
        VYR_RETURN_IF_FAILED(tracer, elements[i]->GetStatusFlags(&chain.certificates[i].status));
    chain.validPolicies = std::move(policies);
    return path->GetChainStatusFlags(&chain.status);
}

} // namespace crypto::chain_verifier
