// What the caller's certificate checker thinks of a chain.
#pragma once

#include "signatures/authenticode/chain_verification_context.h"

namespace filesystem_services::authenticode {

/// The chain's reputation is the status of the lowest certificate that the checker knows. Stores it in the context,
/// and gives Revoked when trust has ended, or ExplicitlyDistrusted when distrust has begun, by the context's time.
vyr::result_t VerifyChainReputation(vyr::ITracer* tracer, ChainVerificationContext& context, ICertificateChain& chain);

/// The encodings of the certificates of the context's store that the checker distrusts at the context's time, judged
/// as those of the chain are: the signers of revocation lists count only through paths that none of them is on.
vyr::result_t FindDistrustedCertificates(vyr::ITracer* tracer, const ChainVerificationContext& context,
                                         std::vector<vyr::Bytes>& distrusted);

/// Settles two statuses of one chain, of which one may come from the user's certificate store.
void MergeCertificateStatusResults(CustomCertificateStatus& first, CustomCertificateStatus& second) noexcept;

inline bool IsFromUserStore(const CustomCertificateStatus& status) noexcept
{
    return status.verdictSource >= VerdictSource::UserCertificateStore;
}

} // namespace filesystem_services::authenticode
