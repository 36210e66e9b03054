// Where the service's objects get one another from. No operation throws.
#pragma once

#include "revocation_checker_factory_impl.h"

#include <crypto/qel/crl_provider.h>

namespace crypto::qel::service {

struct IInternalFactory
{
    virtual ~IInternalFactory() = default;

    virtual vyr::result_t CreateSignatureVerifier(vyr::ITracer* tracer, const CertificateSet& roots,
                                                  const QelRevocationCheckerPtr& revocationChecker,
                                                  vyr::intrusive_ptr<IQelSignatureVerifier>& verifier) = 0;
    virtual vyr::result_t GetCrlProvider(vyr::ITracer* tracer, vyr::IServiceLocator* locator,
                                         vyr::intrusive_ptr<IQelCrlProvider>& provider) = 0;
    /// `container` may be empty.
    virtual vyr::result_t CreateRevocationCheckerFactory(vyr::ITracer* tracer,
                                                         const common_objects::RootsProviders& providers,
                                                         vyr::ByteRange container, CheckerFactoryPtr& factory) = 0;
    /// Succeeds when a revocation signer under `root` has signed the database.
    virtual vyr::result_t ValidateRevocationDatabase(vyr::ITracer* tracer, vyr::ByteRange database,
                                                     vyr::ByteRange root) = 0;
};

IInternalFactory* GetInternalFactory();

} // namespace crypto::qel::service
