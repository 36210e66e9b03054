// The classes that a host can create, by class id.
#include "module_contents.h"

namespace crypto {
namespace {

// clang-format off
constexpr vyr::detail::ClassTable kClasses = {
    // Certificate databases

    // Chain verification

    // Certificate store, CRL retrieval and time

    // File signatures

    // Hashes

    // qel

    // Passwords

    // Signature checking
};
// clang-format on

} // namespace

vyr::detail::ClassTable PublicClasses() noexcept
{
    return kClasses;
}

} // namespace crypto
