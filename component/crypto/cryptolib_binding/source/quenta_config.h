// Where the cryptographic library lies: in the directory that quenta.config names, or else beside the module.
#pragma once

#include <vyr/result.h>
#include <vyr/string.h>

namespace crypto::cryptolib {

/// The library's path for the module file `modulePath`. A configuration file that is there but unusable is a failure.
vyr::u16string_t FindQuentaLibrary(vyr::u16string_view modulePath);

/// Replaces each %NAME% that is defined, once; an empty value is a failure, as it would change where the path starts.
vyr::result_t ExpandEnvironmentVariables(vyr::u16string_view text, vyr::u16string_t& expanded);

/// A path as messages show it: UTF-8, or the bytes of its units in hexadecimal when it is not valid text.
vyr::string_t PathText(vyr::u16string_view path);

} // namespace crypto::cryptolib
