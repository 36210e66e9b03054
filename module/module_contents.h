// What this module is made of, as its exports need to know it.
#pragma once

#include <vyr/module_entry.h>

namespace crypto {

vyr::detail::ClassTable PublicClasses() noexcept;

/// The exception of the start-up action that failed when the module was loaded, or null.
const std::exception_ptr& StartUpFailure() noexcept;

} // namespace crypto
