// Chain building without the operating system, guided by the verdicts of the caller's certificate checker.
#pragma once

#include <crypto/crypto_provider/certificate_store.h>
#include <internal/crypto_provider/certificate_chain.h>
#include <internal/crypto_provider/certificate_digest_verifier.h>
#include <internal/crypto_provider/certificate_status_getter.h>
#include <vyr/hash.h>

#include <deque>
#include <map>

namespace crypto::crypto_provider::common {

/// Either may be null.
struct ChainSearchStores
{
    /// The certificates that the signature carries.
    ICertificateStore* untrustedStore = nullptr;
    /// The caller's trusted roots.
    ICertificateStore* trustedStore = nullptr;
};

/// Serves one build. A candidate becomes a parent only when its key verifies the child's signature; validity periods,
/// extensions and revocation lists are left to later checks.
class OwnCertificateChainBuilder
{
public:
    // Whoever makes the signature chooses its certificates, and a cross-signed mesh has exponentially many paths.
    static constexpr std::uint32_t kMaxChainLength = 10;
    static constexpr std::uint32_t kMaxChainCount = 1000;
    /// Those two alone would let every search of every chain verify thousands of signatures. This many candidates of
    /// the untrusted store are tried in one build; a real signature brings about ten.
    static constexpr size_t kMaxUntrustedCandidates = 2000;

    /// `chains` receives the result and must outlive the builder.
    OwnCertificateChainBuilder(ICertificateChains* chains, vyr::ITracer* tracer,
                               vyr::intrusive_ptr<IDigestVerifier> verifier);

    /// sOK with every chain that got a verdict. Otherwise ProviderResult::NoCustomStatus with the first self-signed
    /// chain, else the longest unfinished one; without a checker, with none.
    vyr::result_t BuildChains(const ChainSearchStores& stores, const CertificateStatusGetter& statusGetter,
                              ICertificate* certificate);

private:
    struct QueuedChain
    {
        vyr::intrusive_ptr<ICertificateChain> chain;
        /// Trusted once a certificate of the chain came from the trusted store.
        CertificateStatus status = CertificateStatus::Unknown;
    };

    /// The front chain as it was when its examination began.
    struct Examination
    {
        std::uint32_t length = 0;
        ICertificateInChain* top = nullptr;
        bool selfSigned = false;
        std::uint32_t acceptedParents = 0;
    };

    /// What one store has for one certificate.
    struct SearchResult
    {
        size_t candidateCount = 0;
        /// The candidates whose key verifies the certificate's signature.
        Certificates signers;
    };
    /// By the certificate's body: chains that meet in a certificate share the search for its parents.
    using SearchResults = std::map<vyr::Bytes, SearchResult, vyr::BytesLess>;

    vyr::result_t ExamineFront(const ChainSearchStores& stores, const CertificateStatusGetter& statusGetter);
    vyr::result_t TestSelfSigned(Examination& front) const;
    vyr::result_t AskChecker(const Examination& front, const CertificateStatusGetter& statusGetter,
                             CustomCertificateStatus& status);
    vyr::result_t CompleteByVerdict(const CustomCertificateStatus& status, vyr::datetime::TimeValue timeToCheck);
    vyr::result_t FinishSelfSigned();
    vyr::result_t FinishPartial(std::uint32_t length);
    vyr::result_t Complete(ChainErrors errors);
    vyr::result_t Dequeue(ChainErrors errors, vyr::intrusive_ptr<ICertificateChain>& chain);

    vyr::result_t SearchParents(const ChainSearchStores& stores, Examination& front);
    vyr::result_t ProcessCandidates(ICertificateStore& store, bool trustedStore, Examination& front);
    vyr::result_t Search(ICertificateStore& store, bool trustedStore, ICertificate& child, const SearchResult*& result);
    vyr::result_t ExtendFront(ICertificate* parent, CertificateStatus status, Examination& front);
    vyr::result_t AddAlternative(ICertificate* parent, CertificateStatus status, Examination& front);

    vyr::result_t DeliverResult();

    ICertificateChains* chains_;
    CertificateDigestVerifier verifier_;
    vyr::TracerHolder tracer_;
    std::uint32_t chainCount_ = 0;
    std::deque<QueuedChain> queue_;
    SearchResults untrustedResults_;
    SearchResults trustedResults_;
    size_t untrustedCandidatesLeft_ = kMaxUntrustedCandidates;

    ChainList completed_;
    vyr::intrusive_ptr<ICertificateChain> unclassified_;
    vyr::intrusive_ptr<ICertificateChain> longestUnfinished_;
    std::uint32_t longestUnfinishedLength_ = 0;
};

} // namespace crypto::crypto_provider::common
