// The component's public classes, for the module's class table.
#pragma once

#include <vyr/creation_args.h>

namespace crypto::chain_verifier {

vyr::intrusive_ptr<vyr::IObject> CreateCertificateChainVerifier(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateCertificateChainVerifierWithQel(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateHttpCache(const vyr::ObjectCreationArgs& args);

} // namespace crypto::chain_verifier
