// The hasher behind IQelHasher.
#pragma once

#include <crypto/qel/hasher.h>
#include <vyr/tracer.h>

namespace crypto::qel::service {

vyr::result_t QelCreateHasher(vyr::ITracer* tracer, QelHashAlgorithm algorithm, vyr::intrusive_ptr<IQelHasher>& hasher);

} // namespace crypto::qel::service
