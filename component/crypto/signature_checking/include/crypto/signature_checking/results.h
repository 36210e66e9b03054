// The codes of the system trust layer's stores, as the signature checker meets them.
#pragma once

#include <vyr/result.h>

namespace crypto::signature_checking {

inline constexpr vyr::result_t errCertificateNotInStore = vyr::MakeResult(0xA3450001);
/// The named store exists in none of its locations.
inline constexpr vyr::result_t errCannotOpenStore = vyr::MakeResult(0xA3451001);

} // namespace crypto::signature_checking
