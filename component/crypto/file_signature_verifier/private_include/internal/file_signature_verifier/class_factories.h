// The component's public classes, for the module's class table.
#pragma once

#include <vyr/creation_args.h>

namespace filesystem_services {

vyr::intrusive_ptr<vyr::IObject> CreateFileSignatureVerifier(const vyr::ObjectCreationArgs& args);

namespace authenticode {
vyr::intrusive_ptr<vyr::IObject> CreateCatalogueCache(const vyr::ObjectCreationArgs& args);
}

} // namespace filesystem_services

namespace crypto::oval_config_signature {

vyr::intrusive_ptr<vyr::IObject> CreateOvalConfigVerifier(const vyr::ObjectCreationArgs& args);

} // namespace crypto::oval_config_signature
