// What the configured CRLs say about one certificate.
#pragma once

#include "configuration.h"

namespace system_trust {

/// 0, `kErrorRevoked`, `kErrorNoRevocationCheck` or `kErrorRevocationOffline`. Each of `issuers` has been verified to
/// have signed the certificate. With `kErrorRevoked`, `reason` (may be null) receives the revocation's reason code.
uint32_t CheckRevocation(const Configuration& configuration, const Certificate& certificate,
                         const Certificates& issuers, FileTime time, uint32_t* reason = nullptr);

} // namespace system_trust
