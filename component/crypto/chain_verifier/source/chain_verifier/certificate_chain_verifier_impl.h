// The engine behind the public chain verifiers. It keeps nothing between calls, so it serves several at once.
#pragma once

#include "builder/certificate_chain_builder.h"
#include "chain_verifier/result_collector_base.h"

#include <crypto/chain_verifier/certificate_chain_verifier.h>
#include <crypto/chain_verifier/host_name_converter.h>
#include <crypto/chain_verifier/revocation_checker.h>
#include <internal/crypto_provider/digest_verifier.h>

namespace crypto::chain_verifier {

/// What one verification is asked. It owns nothing.
struct VerificationRequest
{
    /// The host name is compared for ServerAuth only.
    KeyPurpose keyPurpose;
    /// The presented certificates, the leaf first. A preset TrustedByQel or UntrustedByQel ends a chain there.
    const ChainElements& chain;
    ITrustedCertificateProvider* trustedCertificateProvider;
    /// Empty skips the comparison.
    const vyr::string_t& hostName;
    vyr::ByteRange ocspResponse;
    /// When the certificates must be valid.
    vyr::datetime::TimeValue timestamp;
    const CertificateChainVerifierSettings& settings;
};

struct ICertificateChainVerifierImpl : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xD1500643;

    /// Every finished chain goes to the collector. sFalse when the collector or the deadline ended the search early.
    virtual vyr::result_t VerifyCertificateChain(const VerificationRequest& request,
                                                 IChainVerificationResultCollector& collector) = 0;
};

struct EngineServices
{
    vyr::intrusive_ptr<ICryptoProvider> cryptoProvider;
    /// May be null when no call asks for downloads.
    vyr::intrusive_ptr<IParentCertificatesProvider> parentCertificatesProvider;
    /// May be null when no call asks for a revocation check.
    vyr::intrusive_ptr<ICertificatesRevocationChecker> revocationChecker;
    vyr::intrusive_ptr<IHostNameConverter> hostNameConverter;
    vyr::intrusive_ptr<ICurrentTimeProvider> currentTimeProvider;
};

class CertificateChainVerifierImpl : public vyr::Implements<ICertificateChainVerifierImpl>
{
public:
    CertificateChainVerifierImpl(vyr::ITracer* tracer, EngineServices services);

    vyr::result_t VerifyCertificateChain(const VerificationRequest& request,
                                         IChainVerificationResultCollector& collector) override;

private:
    using Chains = vyr::vector_t<InternalCertificatesChain>;

    vyr::result_t CheckArguments(const VerificationRequest& request) const;
    vyr::result_t ConvertCertInfoCollectionToInternalChains(const ChainElements& presented,
                                                            vyr::datetime::TimeValue deadline, Chains& chains) const;
    /// sFalse when the leaf is for another host.
    vyr::result_t CheckHostName(const VerificationRequest& request) const;
    vyr::result_t BuildChains(const VerificationRequest& request, Chains candidates, vyr::datetime::TimeValue deadline,
                              IChainVerificationResultCollector& collector) const;
    vyr::intrusive_ptr<IChainBuilder> CreateBuilder(const VerificationRequest& request,
                                                    vyr::intrusive_ptr<IAsyncManager> manager) const;

    vyr::TracerHolder tracer_;
    EngineServices services_;
    vyr::intrusive_ptr<crypto_provider::IDigestVerifier> digestVerifier_;
};

vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateChainVerifierSettings& settings);

} // namespace crypto::chain_verifier
