// The entries of signature checking in the module's class table.
#pragma once

#include <crypto/signature_checking/events.h>
#include <crypto/signature_checking/signature_provider_factory.h>
#include <vyr/creation_args.h>

namespace crypto::signature_checking {

vyr::intrusive_ptr<vyr::IObject> CreateSignatureProviderFactory(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateEventsDispatcher(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateSettingsUpgrader(const vyr::ObjectCreationArgs& args);

} // namespace crypto::signature_checking
