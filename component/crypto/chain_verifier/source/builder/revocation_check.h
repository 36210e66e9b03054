// The revocation check of a validated chain, which the host's service makes on threads of its own.
#pragma once

#include "async/async_manager.h"
#include "chain_verifier/result_collector_base.h"

#include <crypto/chain_verifier/revocation_checker.h>

namespace crypto::chain_verifier {

/// The host's service with the arguments that are the same throughout a verification filled in.
struct IChainRevocationChecker : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xC558B009;

    virtual vyr::result_t CheckCertificatesRevocation(std::span<const vyr::ByteRange> certificates,
                                                      ICertificatesRevocationCheckerCallback* callback,
                                                      vyr::IAsyncOperationController** controller) = 0;
};

/// After a success the collector receives the chain from a later task, with what the service found, also when the
/// check was cancelled.
vyr::result_t InitiateCertificateChainRevocationCheck(vyr::ITracer* tracer, IAsyncManager& asyncManager,
                                                      IChainRevocationChecker& checker,
                                                      IChainVerificationResultCollector& collector,
                                                      InternalCertificatesChain chain);

} // namespace crypto::chain_verifier
