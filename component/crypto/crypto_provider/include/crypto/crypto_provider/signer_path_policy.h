// The module's validation of a path, lent to the system trust layer for the paths of the signers of lists.
#pragma once

#include <crypto/crypto_provider/key_purpose.h>

namespace crypto::crypto_provider {

/// The extended key usage of a purpose as the system trust layer names it (an OID in dotted text), null for any.
const char* UsageOf(KeyPurpose purpose) noexcept;

/// Has the system trust layer validate the path of a list's signer as the module validates a file's own, until the
/// module is unloaded: a start-up action. Where that layer cannot be loaded, nothing is set, and no file is verified.
void RegisterSignerPathPolicy();

} // namespace crypto::crypto_provider
