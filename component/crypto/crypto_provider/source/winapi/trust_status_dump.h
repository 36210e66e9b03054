// The trace of everything that the system's chain engine decided.
#pragma once

#include "winapi/crypto_functions.h"
#include <vyr/tracer.h>

namespace crypto::crypto_provider::winapi {

void DumpChainsTrustStatus(vyr::ITracer* tracer, const sys::ChainContext& context);

} // namespace crypto::crypto_provider::winapi
