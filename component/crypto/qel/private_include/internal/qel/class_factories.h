// The entries of the qel service in the module's class table.
#pragma once

#include <crypto/qel/crl_provider.h>
#include <crypto/qel/hasher.h>
#include <crypto/qel/service.h>
#include <vyr/creation_args.h>

namespace crypto::qel {

vyr::intrusive_ptr<vyr::IObject> CreateQelService(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateQelHasherFactory(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreateCrlProvider(const vyr::ObjectCreationArgs& args);

} // namespace crypto::qel
