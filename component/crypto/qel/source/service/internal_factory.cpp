/*
 * Gives the service one shared object through which its parts build signature verifiers and
 * revocation checker factories, find the CRL provider and have a database validated against a
 * root. Callers reach it through GetInternalFactory and see just the IInternalFactory interface,
 * so they do not depend on the concrete classes. The object holds no data; the tracer and the
 * other inputs come with each call.
 */
#include "internal_factory.h"

#include "common_objects/result_codes.h"
#include "common_objects/result_handler_impl.h"
#include "signature_verifier_impl.h"

#include <vyr/framework.h>
#include <vyr/singleton.h>

namespace crypto::qel::service {
namespace {

class InternalFactory final : public IInternalFactory
{
public:
    vyr::result_t CreateSignatureVerifier(vyr::ITracer* tracer, const CertificateSet& roots,
                                          const QelRevocationCheckerPtr& revocationChecker,
                                          vyr::intrusive_ptr<IQelSignatureVerifier>& verifier) override
    try
    {
        verifier = vyr::MakeObject<QelSignatureVerifierImpl>(tracer, roots, revocationChecker);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer)

    vyr::result_t GetCrlProvider(vyr::ITracer* tracer, vyr::IServiceLocator* locator,
                                 vyr::intrusive_ptr<IQelCrlProvider>& provider) override
    try
    {
        // There are three outcomes: a failure code passes on unchanged, success with a pointer
        // returns sOK, and success with a null pointer becomes errInterfaceNotSupported.
        const vyr::result_t code = vyr::TryGetInterface(locator, provider.put());
        // A null provider would otherwise pass for a required one.
        VYR_RETURN_IF_FAILED(tracer, vyr::FAILED(code) || provider ? code : vyr::errInterfaceNotSupported,
                             "Failed to get IQelCrlProvider service interface");
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer)

    vyr::result_t CreateRevocationCheckerFactory(vyr::ITracer* tracer, const common_objects::RootsProviders& providers,
                                                 vyr::ByteRange container, CheckerFactoryPtr& factory) override
    try
    {
        // The constructor behind this call loads and validates databases and throws when that
        // fails; the handler below turns the exception into a result code.
        factory = MakeRevocationCheckerFactory(tracer, providers, container);
        return vyr::sOK;
    }
    VYR_CATCH_ALL(tracer)

    vyr::result_t ValidateRevocationDatabase(vyr::ITracer* tracer, vyr::ByteRange database,
                                             vyr::ByteRange root) override
    {
        common_objects::VerificationResultHandlerImpl handler(tracer);
        QEL_RETURN_IF_CORE_FAILED(tracer, QelValidateRevocationDatabase(database, root, handler),
                                  "ValidateRevocationDatabase()");
        return vyr::sOK;
    }
};

// The constinit keyword rules out a run-time initialiser, so GetInternalFactory does not depend on
// the order in which static objects are built.
constinit vyr::Singleton<InternalFactory> internalFactory;

} // namespace

IInternalFactory* GetInternalFactory()
{
    return &internalFactory.Get();
}

} // namespace crypto::qel::service
