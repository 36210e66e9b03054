// Wiring the module's signature checking into the host.
#pragma once

#include <crypto/signature_checking/events.h>
#include <crypto/signature_checking/signature_provider_factory.h>
#include <host/host.h>

namespace host {

/// To be called after RegisterCertificateDatabases. Registers a file verifier, and the events dispatcher as
/// ISignatureCheckingEvents and IEventsSubscription. The result must not outlive the host. Throws Error.
vyr::intrusive_ptr<crypto::signature_checking::ISignatureProviderFactory>
CreateSignatureChecker(const Host& host, crypto::signature_checking::SignatureCheckingSettings settings);

} // namespace host
