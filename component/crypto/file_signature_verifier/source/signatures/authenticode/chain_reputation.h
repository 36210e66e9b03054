// What the caller's certificate checker thinks of a chain.
#pragma once

#include "signatures/authenticode/chain_verification_context.h"

namespace filesystem_services::authenticode {

/// The chain's reputation is the status of the lowest certificate that the checker knows. Stores it in the context,
/// and gives Revoked when trust has ended, or ExplicitlyDistrusted when distrust has begun, by the context's time.
vyr::result_t VerifyChainReputation(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChain& chain);

/// Settles two statuses of one chain, of which one may come from the user's certificate store.
void MergeCertificateStatusResults(CustomCertificateStatus& first, CustomCertificateStatus& second) noexcept;

inline bool IsFromUserStore(const CustomCertificateStatus& status) noexcept
{
    return status.verdictSource >= VerdictSource::UserCertificateStore;
}

} // namespace filesystem_services::authenticode
