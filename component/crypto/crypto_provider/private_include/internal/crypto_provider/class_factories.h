// The component's public classes, for the module's class table.
#pragma once

#include <vyr/creation_args.h>

namespace crypto::crypto_provider {

vyr::intrusive_ptr<vyr::IObject> CreateCertificateStore(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateCrlRetrievalSettings(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateCurrentTimeProvider(const vyr::ObjectCreationArgs& args);

} // namespace crypto::crypto_provider
