// The task that takes one chain one certificate further.
#pragma once

#include "builder/certificate_chain_builder.h"

namespace crypto::chain_verifier {

/// The task does nothing for a chain that was built before, or during tear-down. The collector must outlive it.
vyr::result_t QueueChainBuild(vyr::ITracer* tracer, IAsyncManager& asyncManager,
                              vyr::intrusive_ptr<IChainBuilder> builder, IChainVerificationResultCollector& collector,
                              InternalCertificatesChain chain);

} // namespace crypto::chain_verifier
