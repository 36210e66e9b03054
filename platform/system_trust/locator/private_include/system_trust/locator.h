// Finds the system trust layer under the library names that the crypto provider binds.
#pragma once

#include <os/module.h>

#include <string_view>

namespace system_trust {

constexpr std::string_view kTrustLibrary = "wintrust.dll";
constexpr std::string_view kCertificateLibrary = "crypt32.dll";

/// Both names are the one library beside the module that calls this or, failing that, in the `lib` folder beside that
/// module's own. The loader's search path is never used. Once loaded, the library stays for the life of the process.
os::Error LoadSystemLibrary(std::string_view name, os::Library& library);

} // namespace system_trust
