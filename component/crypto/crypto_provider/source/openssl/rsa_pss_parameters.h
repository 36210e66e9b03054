// The parameters of an RSASSA-PSS key as restrictions on its signatures (RFC 4055 §3.3).
#pragma once

#include <vyr/range.h>
#include <vyr/tracer.h>

namespace crypto::crypto_provider::openssl {

/// sOK when both name the same hash, mask function and trailer, and the signature has at least the key's salt length.
/// The arguments are whole elements.
vyr::result_t CompareRsaSsaPssParameters(vyr::ITracer* tracer, vyr::ByteRange keyParameters,
                                         vyr::ByteRange signatureParameters);

} // namespace crypto::crypto_provider::openssl
