// The host's two sources of roots, as the service's objects hold them.
#pragma once

#include <crypto/qel/roots_providers.h>
#include <crypto/qel/signature_verifier.h>
#include <vyr/creation_args.h>

namespace crypto::qel::common_objects {

struct RootsProviders
{
    /// Throws vyr::GetInterfaceException when the host refuses the trusted roots provider.
    static RootsProviders From(const vyr::ObjectCreationArgs& args);

    vyr::intrusive_ptr<ITrustedRootsProvider> trusted;
    /// May be null.
    vyr::intrusive_ptr<ITestRootsProvider> test;
};

/// Views of `first`, then of `second`.
CertificateSet ToViews(const RootCertificates& first, const RootCertificates& second = {});

} // namespace crypto::qel::common_objects
