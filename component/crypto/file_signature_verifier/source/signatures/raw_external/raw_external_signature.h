// A raw external signature is a file beside the verified one, whose meaning only the host knows.
#pragma once

#include <vyr/string.h>
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace crypto::raw_external_signature {

/// Reads all of `fileName` with ".sign" appended. A failure leaves `signature` as it was.
vyr::result_t LoadRawExternalSignature(vyr::ITracer* tracer, const vyr::u16string_t& fileName, vyr::Bytes& signature);

} // namespace crypto::raw_external_signature
