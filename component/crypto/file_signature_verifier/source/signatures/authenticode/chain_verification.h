// Decides whether a trustworthy chain stands behind a certificate at the time that matters.
//
// A chain that fails a check is a verdict in the flags of the context's record. A failure code means that a check
// could not be made.
#pragma once

#include "signatures/authenticode/chain_verification_context.h"

namespace filesystem_services::authenticode {

/// Builds the chains of the context's certificate; the best one's result replaces the record's.
vyr::result_t VerifyChainsImpl(vyr::ITracer* tracer, ChainVerificationContext& context);

/// Judges one chain.
vyr::result_t VerifyChainImpl(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChain& chain);

/// A trusted timestamp chain leaves the verdict to the signer's; any other has the last word.
VerificationResultFlags MergeTimestampChainFlags(VerificationResultFlags content,
                                                 VerificationResultFlags timestamp) noexcept;

inline bool IsNetworkUsageAllowed(const SignatureVerificationData& data) noexcept
{
    return data.HasSetting(VerificationFlag::AllowNetworkUsageForUrlRetrieval);
}

} // namespace filesystem_services::authenticode
