// What runs when the host loads the module.
#include "module_contents.h"

#include <crypto/crypto_provider/signer_path_policy.h>
#include <crypto/result_texts/result_texts.h>
#include <cryptolib_binding/quenta.h>

namespace crypto {
namespace {

// An action may run before the static initialisers of the components, so it uses only function-local statics.
// clang-format off
const std::exception_ptr kFailure = vyr::detail::RunStartUpActions({
    [] { vyr::SetComponentResultTexts(&ComponentResultText); },
    &cryptolib::PreloadQuenta,
    &crypto_provider::RegisterSignerPathPolicy,
});
// clang-format on

} // namespace

const std::exception_ptr& StartUpFailure() noexcept
{
    return kFailure;
}

} // namespace crypto
