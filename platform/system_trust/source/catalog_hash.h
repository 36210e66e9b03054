// The digest under which catalogues list a file.
#pragma once

#include "openssl_support.h"

namespace system_trust {

/// The Authenticode digest of a PE image, the plain digest of anything else.
Bytes HashForCatalog(os::File& file, const EVP_MD* algorithm);

} // namespace system_trust
