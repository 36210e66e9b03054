// The password library's entries in the module's class table.
#pragma once

#include <crypto/pwdlib/password_evaluator.h>
#include <crypto/pwdlib/password_generator.h>
#include <vyr/creation_args.h>

namespace crypto::pwdlib {

vyr::intrusive_ptr<vyr::IObject> CreatePasswordEvaluator(const vyr::ObjectCreationArgs& args);
vyr::intrusive_ptr<vyr::IObject> CreatePasswordGenerator(const vyr::ObjectCreationArgs& args);

} // namespace crypto::pwdlib
