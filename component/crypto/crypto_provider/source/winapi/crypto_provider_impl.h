// The crypto provider that also asks the system: for chains, revocation, catalogues and the trust of whole files.
#pragma once

#include "common/crypto_provider_base.h"
#include "winapi/async_chain_revocation_verifier.h"
#include <vyr/service_locator.h>

namespace crypto::crypto_provider::winapi {

class CryptoProviderImpl : public common::CryptoProviderBase
{
public:
    /// `locator` answers with the component's tracer.
    explicit CryptoProviderImpl(vyr::intrusive_ptr<vyr::IServiceLocator> locator);
    /// Waits for the revocation checks that were abandoned, each of which was cancelled when it was.
    ~CryptoProviderImpl();

    vyr::result_t FinalConstruct();

    vyr::result_t CreateCertificateStore(ICertificateStore** store) override;
    vyr::result_t OpenSystemCertificateStore(const vyr::u16string_t& name, uint32_t flags,
                                             ICertificateStore** store) override;
    vyr::result_t GetCatalogueVerifier(ICatalogueVerifier** verifier) override;
    vyr::result_t VerifyFileSignature(const VerifiedFile& file, bool allowNetworkRetrieval,
                                      IFileVerificationResult** result) override;
    vyr::result_t VerifyChainRevocation(ICertificateChain* chain, ICertificateStore* additionalStore,
                                        const VerificationTimeStamp& time, ChainType chainType,
                                        bool allowNetworkRetrieval, std::span<const vyr::Bytes> distrusted) override;
    vyr::result_t VerifyChainPolicy(ChainPolicy policy, ICertificateChain* chain,
                                    vyr::datetime::TimeValue time) override;
    vyr::result_t IsSystemRoot(ICertificateChain* chain) override;
    vyr::result_t WrapExistingChain(const vyr::vector_t<vyr::ByteRange>& bodies, ChainStatus status,
                                    ICertificateChain** chain) override;

private:
    vyr::result_t ChooseRevocationStore(ICertificateStore* additionalStore, RevocationRequest& request);
    vyr::result_t ReadCrlRetrievalSettings(CrlRetrievalSettings& settings) const;
    vyr::result_t CheckRevocationInTime(RevocationRequest request);
    /// The chain's own record, or one made in `storage`.
    vyr::result_t GetSimpleChain(ICertificateChain* chain, SimpleChainStorage& storage,
                                 sys::SimpleChain*& result) const;

    vyr::intrusive_ptr<vyr::IServiceLocator> locator_;
    std::shared_ptr<ThreadObserver> observer_;
    std::shared_ptr<WorkerPool> workers_;
    std::shared_ptr<JoinerAgent> agent_;
    vyr::intrusive_ptr<ICatalogueVerifier> catalogueVerifier_;
};

/// How long a caller waits for the revocation check of a chain.
uint32_t GetRevocationWaitLimitMs(size_t certificateCount, const CrlRetrievalSettings& settings) noexcept;

} // namespace crypto::crypto_provider::winapi
