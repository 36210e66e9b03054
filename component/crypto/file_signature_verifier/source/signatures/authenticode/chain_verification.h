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

/// Whether a judged timestamp chain lets its timestamp give the time at which the signer is judged. It does not where
/// the revocation of its authority, or of a CA above it, is unknown: whoever holds a compromised key of that chain can
/// make a token of any time, and lists that speak of the chain but clear it nowhere, or that name a certificate of it
/// and cannot be verified, may be hiding just that (RFC 3161 §4). The signer is then judged at the time of the check,
/// as though the signature bore no timestamp. A chain of which no list speaks gives its time, as a revoked one gives
/// its verdict.
bool TimestampGivesTime(const ChainVerificationContext& timestamp) noexcept;

/// A trusted timestamp chain leaves the verdict to the signer's; any other has the last word.
VerificationResultFlags MergeTimestampChainFlags(VerificationResultFlags content,
                                                 VerificationResultFlags timestamp) noexcept;

inline bool IsNetworkUsageAllowed(const SignatureVerificationData& data) noexcept
{
    return data.HasSetting(VerificationFlag::AllowNetworkUsageForUrlRetrieval);
}

} // namespace filesystem_services::authenticode
