#include "winapi/crypto_provider_impl.h"
#include <crypto/crypto_provider/signer_path_policy.h>

#include "common/certificate_chains_base.h"
#include "winapi/catalogue_verifier_impl.h"
#include "winapi/certificate_chain_custom_impl.h"
#include "winapi/chain_policies.h"
#include "winapi/file_verification_result_impl.h"
#include "winapi/system_catalog_search_facade.h"
#include <algorithm>
#include <internal/crypto_provider/crypt_tracer.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::winapi {

using vyr::datetime::TimeValue;

vyr::intrusive_ptr<ICryptoProvider> CreateCryptoProvider(vyr::IServiceLocator* locator)
{
    return vyr::MakeObject<CryptoProviderImpl>(CreateComponentServiceLocator(locator));
}

uint32_t GetRevocationWaitLimitMs(size_t certificateCount, const CrlRetrievalSettings& settings) noexcept
{
    // Each certificate has the time that the settings give one check. A second is time to answer from the lists
    // already at hand, even when the settings allow none. The settings are the host's, per certificate and without an
    // upper bound (their largest value, kUseSystemTimeout, leaves one check's time to the system), while the thread
    // that waits is the one that asked for a verdict; so the wait has a ceiling of its own. Half a minute is thirty
    // certificates at the default second, more than any builder here puts in a chain (sixteen at most), so only
    // settings that a host has raised meet it. A check still running then is cancelled, and the chain is not trusted.
    constexpr uint64_t kShortestWaitMs = 1000;
    constexpr uint64_t kLongestWaitMs = 30'000;
    const uint64_t total = uint64_t{settings.crlSingleCheckTimeout} * certificateCount;
    return static_cast<uint32_t>(std::clamp(total, kShortestWaitMs, kLongestWaitMs));
}

CryptoProviderImpl::CryptoProviderImpl(vyr::intrusive_ptr<vyr::IServiceLocator> locator)
    : CryptoProviderBase(vyr::GetInterface<vyr::ITracer>(locator.get()).get(),
                         {&CreateNewCertificate, &common::CreateCertificateChains<CertificateChainCustomImpl>}),
      locator_(std::move(locator)), observer_(std::make_shared<ThreadObserver>(Tracer())),
      workers_(std::make_shared<WorkerPool>(Tracer())), agent_(std::make_shared<JoinerAgent>(Tracer()))
{}

CryptoProviderImpl::~CryptoProviderImpl()
{
    VYR_TRACE_BEGIN(Tracer(), Debug);
    // In this order every worker still finds the agent running when it hands itself over, and is idle when stopped.
    observer_->OnShutdown();
    agent_->Stop();
    workers_->Stop();
    VYR_TRACE_END(Tracer(), Debug, vyr::sOK);
}

vyr::result_t CryptoProviderImpl::FinalConstruct()
try
{
    VYR_TRACE_BEGIN(Tracer(), Debug);
    vyr::intrusive_ptr<ISystemCatalogSearch> search;
    CatalogueSearch whose = CatalogueSearch::Host;
    if (const vyr::result_t result = vyr::TryGetInterface(locator_.get(), search.put()); vyr::FAILED(result) || !search)
    {
        whose = CatalogueSearch::System;
        VYR_TRACE_INFO(Tracer(), "Can not obtain custom SystemCatalogSearch from Service Locator (res="
                                     << vyr::FormatResult(result) << "), proceeding with default...");
        VYR_RETURN_IF_FAILED(Tracer(), CreateObject(kSystemCatalogSearchFacadeClassId, locator_.get(), search.put()));
    }

    bool supported = false;
    VYR_RETURN_IF_FAILED(Tracer(), search->IsSupported(&supported));
    VYR_TRACE_INFO(Tracer(), "isSupported = " << supported);
    if (supported)
        catalogueVerifier_ = vyr::MakeObject<CatalogueVerifierImpl>(Tracer(), std::move(search), whose);
    VYR_RETURN_END(Tracer(), Debug, vyr::sOK);
}
VYR_CATCH_ALL(Tracer())

vyr::result_t CryptoProviderImpl::CreateCertificateStore(ICertificateStore** store)
{
    return CreateInMemoryCertificateStore(Tracer(), store);
}

vyr::result_t CryptoProviderImpl::OpenSystemCertificateStore(const vyr::u16string_t& name, uint32_t flags,
                                                             ICertificateStore** store)
{
    return OpenSystemStore(Tracer(), name, flags, store);
}

vyr::result_t CryptoProviderImpl::GetCatalogueVerifier(ICatalogueVerifier** verifier)
{
    if (!catalogueVerifier_)
        VYR_RETURN(Tracer(), vyr::errNotSupported);
    *verifier = vyr::intrusive_ptr(catalogueVerifier_).detach();
    return vyr::sOK;
}

vyr::result_t CryptoProviderImpl::VerifyFileSignature(const VerifiedFile& file, bool allowNetworkRetrieval,
                                                      IFileVerificationResult** result)
try
{
    const sys::FileSubject subject{.path = file.path.c_str(), .file = HandleOf(file)};
    const uint32_t flags = allowNetworkRetrieval ? 0 : sys::kProviderCacheOnlyUrlRetrieval;
    TrustVerdict verdict = AskSystemTrust({.subjectKind = sys::kSubjectFile, .file = &subject, .providerFlags = flags});
    VYR_TRACE_INFO(Tracer(), "system embedded signature verification result: " << vyr::text::format_hex(verdict.code));
    if (verdict.code == sys::kErrorFileUnreadable)
        VYR_RETURN(Tracer(), ProviderResult::FileNotAccessible, "cannot access verified file");
    return MakeVerificationResult(Tracer(), std::move(verdict), result);
}
VYR_CATCH_ALL(Tracer())

vyr::result_t CryptoProviderImpl::VerifyChainRevocation(ICertificateChain* chain, ICertificateStore* additionalStore,
                                                        const VerificationTimeStamp& time, ChainType chainType,
                                                        bool allowNetworkRetrieval,
                                                        std::span<const vyr::Bytes> distrusted)
{
    if (!chain)
        VYR_RETURN(Tracer(), vyr::errInvalidArgument);

    RevocationRequest request;
    request.time = time.time.count();
    if (chainType == ChainType::Timestamp && time.fromTimestamp)
        request.compromiseTime = time.now.count();
    if (time.fromTimestamp)
        request.checkTime = (time.now != vyr::datetime::TimeValue{} ? time.now : vyr::datetime::Now()).count();
    // The purposes by which the file's own paths are validated (VerifyChainPolicy).
    request.usage = UsageOf(chainType == ChainType::Timestamp ? KeyPurpose::TimeStamping : KeyPurpose::CodeSigning);
    request.allowNetworkRetrieval = allowNetworkRetrieval;
    request.distrusted.assign(distrusted.begin(), distrusted.end());
    VYR_TRACE_IF_FAILED(Tracer(), Warning, chain->GetTrustFlag(&request.chainTrusted),
                        "Failed to get chain trust level, assumed as 'not trusted'.");
    VYR_RETURN_IF_FAILED(Tracer(), vyr::QueryInterface(chain, request.chain.put()));
    VYR_RETURN_IF_FAILED(Tracer(), request.chain->GetChainErrorStatus());
    VYR_RETURN_IF_FAILED(Tracer(), request.chain->GetCertificateContexts(&request.contexts));
    VYR_RETURN_IF_FAILED(Tracer(), ChooseRevocationStore(additionalStore, request));
    VYR_RETURN_IF_FAILED(Tracer(), ReadCrlRetrievalSettings(request.settings));
    if (request.contexts.empty())
        VYR_RETURN(Tracer(), vyr::sOK);
    return CheckRevocationInTime(std::move(request));
}

vyr::result_t CryptoProviderImpl::ChooseRevocationStore(ICertificateStore* additionalStore, RevocationRequest& request)
{
    if (additionalStore)
        return vyr::QueryInterface(additionalStore, request.store.put());

    vyr::intrusive_ptr<ICertificateStore> store;
    VYR_PASS_IF_FAILED(CreateCertificateStore(store.put()));
    VYR_PASS_IF_FAILED(vyr::QueryInterface(store, request.store.put()));
    return request.store->AddCertificates(request.contexts);
}

vyr::result_t CryptoProviderImpl::ReadCrlRetrievalSettings(CrlRetrievalSettings& settings) const
{
    if (const auto source = vyr::GetOptionalInterface<ICrlRetrievalSettings>(locator_.get()))
    {
        VYR_PASS_IF_FAILED(source->GetSettings(&settings));
        VYR_TRACE_DEBUG(Tracer(), "settings={" << settings << "}");
    }
    return vyr::sOK;
}

vyr::result_t CryptoProviderImpl::CheckRevocationInTime(RevocationRequest request)
{
    const uint32_t limitMs = GetRevocationWaitLimitMs(request.contexts.size(), request.settings);
    // A timestamp's chain whose revocation is unknown gives no time, which leaves the file's verdict to its own chain.
    const bool timestampChain = request.compromiseTime.has_value();
    const auto verifier =
        vyr::MakeObject<AsyncChainRevocationVerifier>(Tracer(), std::move(request), workers_, agent_, observer_);
    // A check that cannot be had says nothing of the certificates, and one that ran out of time may have been about to
    // find one revoked, so neither lets the chain be trusted. What a cancelled check still finds is read by nobody.
    if (const vyr::result_t started = verifier->Run(); vyr::FAILED(started))
    {
        VYR_TRACE_IF_FAILED(Tracer(), Warning, started,
                            "Cannot start async revocation verifier: revocation unknown, the chain is not trusted.");
        if (!timestampChain)
            VYR_TRACE_ERROR(Tracer(),
                            kRevocationUnknownCause << "the check could not start: " << vyr::FormatResult(started));
        VYR_RETURN(Tracer(), ProviderResult::RevocationUnknown);
    }
    if (const vyr::result_t waited = verifier->TimedWait(limitMs); waited != vyr::sOK)
    {
        verifier->Cancel();
        VYR_TRACE_IF_FAILED(Tracer(), Error, waited, "TimedWait failed.");
        // The verdict's code and flags are those of a check that could not start and of a list that cannot be
        // verified, so only this line's code tells that the wait ran out.
        VYR_TRACE_IF_FAILED(Tracer(), Warning, vyr::FAILED(waited) ? waited : vyr::errTimeout,
                            "Async revocation verification did not end in "
                                << limitMs << " ms and was cancelled: revocation unknown, the chain is not trusted.");
        if (!timestampChain)
            VYR_TRACE_ERROR(Tracer(), kRevocationUnknownCause
                                          << "the check did not end within its wait of " << limitMs
                                          << " ms, which the host's crlSingleCheckTimeout (ICrlRetrievalSettings) sets "
                                             "for each certificate of the chain, half a minute at the most");
        VYR_RETURN(Tracer(), ProviderResult::RevocationUnknown);
    }
    if (!timestampChain)
        verifier->TraceRevocationUnknown();
    return verifier->GetVerificationResult();
}

vyr::result_t CryptoProviderImpl::VerifyChainPolicy(ChainPolicy policy, ICertificateChain* chain, TimeValue time)
try
{
    if (policy == ChainPolicy::Content || policy == ChainPolicy::Timestamp)
        return CryptoProviderBase::VerifyChainPolicy(policy, chain, time);

    SimpleChainStorage storage;
    sys::SimpleChain* simpleChain = nullptr;
    VYR_RETURN_IF_FAILED(Tracer(), GetSimpleChain(chain, storage, simpleChain));
    if (policy == ChainPolicy::Cve_2020_0601)
        return Verify_Cve_2020_0601_Impl(Tracer(), *simpleChain);
    return IsSystemRootInternal(Tracer(), {.status = simpleChain->status,
                                           .chainCount = 1,
                                           .chains = &simpleChain,
                                           .hasRevocationFreshnessTime = simpleChain->hasRevocationFreshnessTime,
                                           .revocationFreshnessTime = simpleChain->revocationFreshnessTime});
}
VYR_CATCH_ALL(Tracer())

vyr::result_t CryptoProviderImpl::IsSystemRoot(ICertificateChain* chain)
try
{
    SimpleChainStorage storage;
    sys::SimpleChain* simpleChain = nullptr;
    VYR_RETURN_IF_FAILED(Tracer(), GetSimpleChain(chain, storage, simpleChain));
    return IsSystemRootInternal(Tracer(), {.chainCount = 1, .chains = &simpleChain});
}
VYR_CATCH_ALL(Tracer())

vyr::result_t CryptoProviderImpl::GetSimpleChain(ICertificateChain* chain, SimpleChainStorage& storage,
                                                 sys::SimpleChain*& result) const
{
    if (!chain)
        return vyr::errInvalidArgument;
    vyr::intrusive_ptr<IInternalCertificateChain> internal;
    VYR_PASS_IF_FAILED(vyr::QueryInterface(chain, internal.put()));

    result = internal->GetSimpleChain();
    if (result)
        return vyr::sOK;
    result = &storage.chain;
    return internal->BuildSimpleChain(&storage);
}

vyr::result_t CryptoProviderImpl::WrapExistingChain(const vyr::vector_t<vyr::ByteRange>& bodies, ChainStatus status,
                                                    ICertificateChain** chain)
try
{
    auto custom = vyr::MakeObject<CertificateChainCustomImpl>(Tracer());
    for (const vyr::ByteRange body : bodies)
        VYR_RETURN_IF_FAILED(Tracer(), custom->AddNewCertificate(body, Duplicates::Allow));
    VYR_RETURN_IF_FAILED(Tracer(), custom->SetChainStatusFlags(status));
    *chain = custom.detach();
    return vyr::sOK;
}
VYR_CATCH_ALL(Tracer())

} // namespace crypto::crypto_provider::winapi
