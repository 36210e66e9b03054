// The two chain policies that the system judges.
#pragma once

#include "winapi/crypto_functions.h"
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

/// sOK when the first chain of the context ends in a root of the system's vendor.
vyr::result_t IsSystemRootInternal(vyr::ITracer* tracer, const sys::ChainContext& context);

/// Has the system verify every signature made with an elliptic-curve key; it refuses forged curve parameters.
vyr::result_t Verify_Cve_2020_0601_Impl(vyr::ITracer* tracer, const sys::SimpleChain& chain);

} // namespace crypto::crypto_provider::winapi
