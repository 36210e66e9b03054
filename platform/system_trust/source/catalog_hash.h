// The digest under which catalogues list a file.
#pragma once

#include "openssl_support.h"

#include <span>

namespace system_trust {

/// The Authenticode digests of a PE image, the plain digests of anything else, in the order of `algorithms`: one read
/// of the file serves them all.
std::vector<Bytes> HashForCatalog(os::File& file, std::span<const EVP_MD* const> algorithms);

} // namespace system_trust
