// The text in which serial numbers travel.
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>

namespace crypto::crypto_provider {

/// The octets from last to first, in lower-case hexadecimal: 01 02 0A gives "0a 02 01".
vyr::u16string_t bin2str(vyr::ByteRange octets);

} // namespace crypto::crypto_provider
