/*
 * Maps either accepted name to one file name fixed at build time, then loads that file by a path
 * built from the calling module's folder.
 */
#include <system_trust/locator.h>

namespace system_trust {

namespace {

constexpr char kFileName[] = SYSTEM_TRUST_FILE_NAME;

} // namespace

os::Error LoadSystemLibrary(std::string_view name, os::Library& library)
{
    if (name != kTrustLibrary && name != kCertificateLibrary)
    {
        os::SetLastError(static_cast<uint32_t>(os::Error::ModuleNotFound));
        return os::Error::ModuleNotFound;
    }

    os::ModuleInfo caller;
    if (const os::Error error = os::FindModule(kFileName, caller); error != os::Error::None)
        return error;

    const std::string folder = caller.path.substr(0, caller.path.rfind('/') + 1);
    const os::Error error = library.Load(folder + kFileName);
    // Only a missing file leads on to the second folder; any other error of the first load is
    // returned as it is.
    return error == os::Error::ModuleNotFound ? library.Load(folder + "../lib/" + kFileName) : error;
}

} // namespace system_trust
