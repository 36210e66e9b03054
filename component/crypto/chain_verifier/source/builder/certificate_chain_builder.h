// Grows chains upward, one certificate for each task, until every branch has reached an anchor or run out of issuers.
#pragma once

#include "async/async_manager.h"
#include "builder/parent_certificates_provider.h"
#include "builder/revocation_check.h"
#include "chain_verifier/result_collector_base.h"

#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <internal/crypto_provider/certificate_digest_verifier.h>

namespace crypto::chain_verifier {

struct IChainBuilder : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEDEDA53F;

    /// Reports the chain as it stands or as an anchor completes it, and queues a task for every way to go on.
    virtual vyr::result_t BuildCertificateChain(const InternalCertificatesChain& chain,
                                                IChainVerificationResultCollector& collector) = 0;
};

/// What is the same for all chains of one verification.
struct ChainBuilderContext
{
    vyr::intrusive_ptr<IAsyncManager> asyncManager;
    /// Null for neither store nor downloads.
    vyr::intrusive_ptr<IParentCertificatesProvider> parentCertificatesProvider;
    /// Null for no revocation check.
    vyr::intrusive_ptr<IChainRevocationChecker> revocationChecker;
    KeyPurpose keyPurpose;
    ITrustedCertificateProvider* trustedCertificateProvider;
    vyr::datetime::TimeValue timestamp;
    ChainVerificationPolicy chainVerificationPolicy;
    vyr::intrusive_ptr<ICryptoProvider> cryptoProvider;
    vyr::intrusive_ptr<crypto_provider::IDigestVerifier> digestVerifier;
};

/// Used on the verifying thread only. All state of a branch travels in the chain that its task carries.
class CertificateChainBuilder : public vyr::Implements<IChainBuilder>
{
public:
    using Collector = IChainVerificationResultCollector;

    CertificateChainBuilder(vyr::ITracer* tracer, ChainBuilderContext context);

    vyr::result_t BuildCertificateChain(const InternalCertificatesChain& chain, Collector& collector) override;

private:
    // The search for parents that are not trusted themselves.
    vyr::result_t BuildCertificateChainInternal(const InternalCertificatesChain& chain, Collector& collector);
    vyr::result_t SearchStore(const InternalCertificatesChain& chain, Collector& collector);
    vyr::result_t DownloadIssuers(const InternalCertificatesChain& chain, Collector& collector);
    /// Queues a branch for each candidate that signed the chain's top and is not in the chain yet.
    vyr::result_t ProcessCandidates(const InternalCertificatesChain& chain, const Certificates& candidates,
                                    Collector& collector);

    // The completion of a chain by the caller's anchors.
    vyr::result_t VerifyCertificateChainInternal(const InternalCertificatesChain& chain, Collector& collector);
    vyr::result_t FindTrustedParents(ICertificate& child, Certificates& parents) const;
    vyr::result_t AttachTrustedParent(const InternalCertificatesChain& chain, ICertificate& parent,
                                      Collector& collector);
    vyr::result_t ValidateCompleteCertificateChain(InternalCertificatesChain chain, Collector& collector);

    vyr::result_t QueueBranch(InternalCertificatesChain chain, Collector& collector);
    bool IsSignedBy(ICertificate& child, ICertificate& issuer) const;
    /// Whether a chain may end in this trusted certificate.
    bool IsTrustAnchor(ICertificate& trusted) const;
    bool HasPolicy(ChainPolicyFlag flag) const noexcept { return context_.chainVerificationPolicy.Has(flag); }

    vyr::TracerHolder tracer_;
    ChainBuilderContext context_;
    crypto_provider::CertificateDigestVerifier digestVerifier_;
};

} // namespace crypto::chain_verifier
