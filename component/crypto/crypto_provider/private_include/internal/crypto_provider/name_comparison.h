// Comparison of distinguished names (RFC 5280 §7.1): the case of ASCII letters and runs of blanks do not count, nor
// does the order of the attributes inside a relative distinguished name. Values are normalised in place, once.
#pragma once

#include <internal/crypto_provider/x501_name.h>

namespace crypto::crypto_provider::certificate {

bool AreNamesEqual(X501Name& a, X501Name& b);

/// True when `subtree` is a prefix of `name`.
bool IsNameInSubtree(X501Name& name, X501Name& subtree);

} // namespace crypto::crypto_provider::certificate
