/*
 * Fetches the host's two root providers, of which only the trusted one is required, and joins
 * lists of root certificates into one set of views.
 */
#include "roots_providers.h"

namespace crypto::qel::common_objects {

RootsProviders RootsProviders::From(const vyr::ObjectCreationArgs& args)
{
    // Stays outside the try block, so that a refusal here reaches the caller.
    const auto trusted = args.GetRequiredInterface<ITrustedRootsProvider>();
    try
    {
        return {trusted, args.GetInterface<ITestRootsProvider>()};
    }
    catch (const vyr::GetInterfaceException&)
    {
        return {trusted, nullptr};
    }
}

CertificateSet ToViews(const RootCertificates& first, const RootCertificates& second)
{
    // The views point into `first` and `second`, whose certificates must outlive the result.
    CertificateSet views;
    views.reserve(first.size() + second.size());
    for (const RootCertificates* roots : {&first, &second})
    {
        for (const vyr::Bytes& root : *roots)
            views.push_back(root);
    }
    return views;
}

} // namespace crypto::qel::common_objects
