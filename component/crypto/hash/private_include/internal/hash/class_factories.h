// The hash service's entry in the module's class table.
#pragma once

#include <crypto/hash/hash_calculator.h>
#include <vyr/creation_args.h>

namespace crypto::hash {

vyr::intrusive_ptr<vyr::IObject> CreateHashCalculatorFactory(const vyr::ObjectCreationArgs& args);

} // namespace crypto::hash
