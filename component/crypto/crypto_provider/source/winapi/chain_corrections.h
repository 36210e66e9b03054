// Corrections to the status words that the system's chain engine wrote.
#pragma once

#include "winapi/crypto_functions.h"
#include <vyr/tracer.h>
#include <vyr/vector.h>

namespace crypto::crypto_provider::winapi {

struct NumberedChain
{
    sys::SimpleChain* chain;
    /// Its place in its own context.
    uint32_t number;
};

using SimpleChains = vyr::vector_t<NumberedChain>;

/// Appends the context's own chains and then, depth first, those of its lower-quality contexts.
vyr::result_t CollectSimpleChains(vyr::ITracer* tracer, const sys::ChainContext& context, SimpleChains& chains);

/// Replaces the engine's verdict on time validity by one for `time`; both ends of a validity period count as inside.
void RecheckTimeValidity(const SimpleChains& chains, sys::FileTime time);

/// Clears the mark of an invalid signature wherever the module's own verifier, which knows more algorithms, accepts
/// the signature. Adds the number of cleared marks to `corrections`.
vyr::result_t RecheckCertificateSignatures(vyr::ITracer* tracer, const SimpleChains& chains, uint64_t& corrections);

} // namespace crypto::crypto_provider::winapi
