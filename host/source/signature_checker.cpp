/*
 * Builds the signature provider factory and the services that go with it. The file verifier and
 * the events dispatcher are registered first, the dispatcher under two interfaces of the same
 * object, and the factory is created last, when the locator already holds them.
 */
#include <crypto/file_signature_verifier/file_signature_verifier.h>
#include <host/signature_checker.h>

namespace host {

using namespace crypto::signature_checking;

vyr::intrusive_ptr<ISignatureProviderFactory> CreateSignatureChecker(const Host& host,
                                                                     SignatureCheckingSettings settings)
{
    using filesystem_services::IFileSignatureVerifier2;

    ServiceLocator& locator = host.GetLocator();
    locator.Register<IFileSignatureVerifier2>(
        host.Create<IFileSignatureVerifier2>(filesystem_services::kFileSignatureVerifierClassId));
    const auto events = host.Create<ISignatureCheckingEvents>(kEventsDispatcherClassId);
    locator.Register<ISignatureCheckingEvents>(events);
    locator.Register<IEventsSubscription>(vyr::QueryInterfaceOrThrow<IEventsSubscription>(events));
    return host.Create<ISignatureProviderFactory>(kSignatureProviderFactoryClassId, &settings);
}

} // namespace host
