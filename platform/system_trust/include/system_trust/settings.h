// Where the system trust layer takes its trust from. Until a host configures it, it trusts nothing.
#pragma once

#include <system_trust/types.h>

#include <string>
#include <vector>

namespace system_trust {

/// A path is a file or a folder of files (not searched in depth). Certificates and CRLs are DER or PEM; of a file's
/// objects, each list takes those of its kind.
struct Settings
{
    std::vector<std::string> roots;       ///< Trust anchors of the chain engine.
    std::vector<std::string> vendorRoots; ///< Certificates whose keys satisfy the vendor-root policy.
    std::vector<std::string> crls;
    std::vector<std::string> catalogs;
    /// Named stores are the folders `<storesFolder>/{machine,group-policy,enterprise,user}/<name>`.
    std::string storesFolder;
    /// What "now" is for callers that name no time; 0 is the system clock.
    FileTime currentTime = 0;
};

/// Replaces the settings of the whole process; calls that are running finish with the earlier ones. Roots and CRLs
/// are read here, catalogues at the next search and named stores whenever they are opened.
///
/// Fails, and changes nothing, when a path cannot be read or a file named directly holds nothing of its kind; that
/// path is then stored in `failedPath`, which may be null.
SYSTEM_TRUST_API bool SystemTrustConfigure(const Settings* settings, std::string* failedPath);

} // namespace system_trust
