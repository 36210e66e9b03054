// The system's revocation check of one chain. It may block for long, so it runs on a worker thread.
#pragma once

#include "winapi/chain_base.h"
#include <crypto/crypto_provider/crl_retrieval_settings.h>

#include <optional>
#include <vector>

namespace crypto::crypto_provider::winapi {

struct RevocationRequest
{
    /// Keeps the contexts alive.
    vyr::intrusive_ptr<IInternalCertificateChain> chain;
    /// The end certificate first; the last one is the root, which is not checked.
    CertContexts contexts;
    /// Where the system looks for issuers.
    vyr::intrusive_ptr<ICertificateStoreInit> store;
    /// 0 is now.
    sys::FileTime time = 0;
    /// Also the time of a timestamp's chain at which a revocation that may be for a compromise of the key counts,
    /// whatever time the timestamp claims (0 is now).
    std::optional<sys::FileTime> compromiseTime;
    /// The time of the check itself where `time` is a timestamp's: no signer of lists counts that is not valid by
    /// then. 0 where it is `time`.
    sys::FileTime checkTime = 0;
    bool allowNetworkRetrieval = false;
    bool chainTrusted = false;
    /// The encodings of the certificates that the caller's checker distrusts: no list's signer counts through one.
    std::vector<vyr::Bytes> distrusted;
    /// The extended key usage (an OID in dotted text) that the chain serves, which a list signer's path must allow.
    const char* usage = nullptr;
    CrlRetrievalSettings settings;
};

/// sOK, Revoked, or RevocationCheckSkipped when the system could not tell for some certificate; RevocationUnknown once
/// cancelled, where a list names a certificate but cannot be verified, and in a timestamp's chain where lists speak of
/// a certificate that none clears. The request has at least one context. Once `cancelled` is set, the system's check
/// ends as soon as it can and cannot tell.
/// Where the verdict is RevocationUnknown for a list that cannot be verified, `unverified` is the index of the first
/// certificate that such a list names.
vyr::result_t CheckChainRevocation(vyr::ITracer* tracer, const RevocationRequest& request,
                                   const std::atomic<bool>& cancelled, std::optional<uint32_t>& unverified);

/// Says, in the line that tells a host why revocation is unknown, that a list names the request's certificate `index`
/// and that no validated key verified it. Traced by the thread that reads the verdict, so that a check that another
/// file left running cannot speak for this one.
void TraceUnverifiedList(vyr::ITracer* tracer, const RevocationRequest& request, uint32_t index);

} // namespace crypto::crypto_provider::winapi
