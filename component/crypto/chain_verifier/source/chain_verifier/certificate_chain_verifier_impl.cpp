/*
 * Takes a request from the argument checks to a filled collector. The presented certificates are
 * first arranged into candidate chains, then the leaf is compared with the host name, and only
 * after a match is a build task queued for each candidate and the queue run. One deadline, fixed
 * at the start, covers the enumeration and the run. Early ends that still leave usable results are
 * told by sFalse, and errors by a failure code.
 */
#include "chain_verifier/certificate_chain_verifier_impl.h"

#include "async/deadline.h"
#include "builder/chain_build_initiator.h"
#include "chain_verifier/candidate_chain_enumerator.h"
#include "chain_verifier/server_name.h"
#include "internal_factory.h"

#include <vyr/framework.h>
#include <vyr/holders.h>

namespace crypto::chain_verifier {
namespace {

using vyr::datetime::TimeValue;

constexpr std::uint32_t kNoConversionFlags = 0;

} // namespace

// The digest verifier is obtained once and shared by the enumerators and builders of all calls.
CertificateChainVerifierImpl::CertificateChainVerifierImpl(vyr::ITracer* tracer, EngineServices services)
    : tracer_(CreateCryptTracer(tracer)), services_(std::move(services))
{
    VYR_CHECK_RESULT(GetInternalFactory()->GetDigestVerifier(tracer_, digestVerifier_));
}

vyr::result_t CertificateChainVerifierImpl::VerifyCertificateChain(const VerificationRequest& request,
                                                                   IChainVerificationResultCollector& collector)
try
{
    VYR_TRACE_BEGIN(tracer_, Info,
                    "keyPurpose=" << request.keyPurpose << ", chainSize=" << request.chain.size()
                                  << ", trustedCertificateProvider=" << request.trustedCertificateProvider
                                  << ", hostName='" << request.hostName << "', ocspResponseSize="
                                  << request.ocspResponse.size() << ", timestamp=" << request.timestamp
                                  << ", certificateChainVerificationSettings=" << request.settings);
    // Comes first because the later steps read the front of the presented chain without a check.
    VYR_PASS_IF_FAILED(CheckArguments(request));

    // The peer decides how much work the enumeration is, so that too runs against the deadline.
    const TimeValue deadline = services_.currentTimeProvider->GetCurrentTime() +
                               vyr::datetime::TimeSpan(request.settings.timeoutMs, vyr::datetime::kTicksPerMillisecond);
    // The deadline is an absolute time taken from the clock, independent of `request.timestamp`,
    // which only says when certificates must be valid. With a timeout of 5000 ms, an enumeration
    // of 2 s leaves 3 s for building.
    Chains candidates;
    VYR_RETURN_IF_FAILED(tracer_, ConvertCertInfoCollectionToInternalChains(request.chain, deadline, candidates));

    const vyr::result_t nameMatch = CheckHostName(request);
    // Lets sFalse through, as that is a mismatch and not an error.
    VYR_PASS_IF_FAILED(nameMatch);
    if (nameMatch == vyr::sFalse)
    {
        // A successful enumeration yields at least one chain, so front() exists. The assignment
        // replaces the findings collected so far: a mismatch is reported alone, on the first
        // candidate, and nothing is downloaded, built or checked for revocation.
        candidates.front().status = {ChainError::InvalidName};
        const vyr::result_t accepted = collector.AcceptChainVerificationResult(std::move(candidates.front()));
        VYR_RETURN_IF_FAILED(tracer_, accepted);
        // Passes on the collector's own success code, which need not be sOK.
        VYR_RETURN_AT(tracer_, Info, accepted);
    }
    return BuildChains(request, std::move(candidates), deadline, collector);
}
VYR_CATCH_ALL(tracer_)

vyr::result_t CertificateChainVerifierImpl::CheckArguments(const VerificationRequest& request) const
{
    if (request.chain.empty())
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Empty certificate chain");
    if (!request.trustedCertificateProvider)
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Null trustedCertificateProvider");
    // A missing service matters only if the settings ask for it. Finding that out here spares a
    // failure halfway through the building.
    if (!services_.parentCertificatesProvider &&
        request.settings.chainVerificationPolicy.Has(ChainPolicyFlag::DownloadIssuers))
    {
        VYR_RETURN(tracer_, vyr::errInvalidState, "Null parentCertificatesProvider");
    }
    if (!services_.revocationChecker && request.settings.revocationCheckPolicy != kNoRevocationCheck)
        VYR_RETURN(tracer_, vyr::errInvalidState, "Null revocationChecker");
    return vyr::sOK;
}

vyr::result_t CertificateChainVerifierImpl::ConvertCertInfoCollectionToInternalChains(const ChainElements& presented,
                                                                                      TimeValue deadline,
                                                                                      Chains& chains) const
{
    // The enumerator keeps state from its search, so each call makes its own. The lambda refers to
    // locals of this function, which is enough because the enumerator does not outlive it.
    CandidateChainEnumerator enumerator(tracer_, digestVerifier_, [&] {
        return GetRemainingTime(tracer_, *services_.currentTimeProvider, deadline) == 0;
    });
    return enumerator.Enumerate(*services_.cryptoProvider, presented, chains);
}

vyr::result_t CertificateChainVerifierImpl::CheckHostName(const VerificationRequest& request) const
{
    using crypto_provider::certificate::ParsedCertificate;

    // With nothing to compare, the answer is the same as for a match.
    if (request.keyPurpose != KeyPurpose::ServerAuth || request.hostName.empty())
        return vyr::sOK;

    std::unique_ptr<ParsedCertificate> leaf;
    VYR_RETURN_IF_FAILED(tracer_, ParsedCertificate::Create(tracer_, request.chain.front().certificate, &leaf));
    vyr::string_t converted;
    // A name that cannot be converted, such as one beyond kMaxHostNameLength, fails the
    // verification and is not treated as a mismatch. The comparison uses the converted form, not
    // the one the caller passed.
    VYR_RETURN_IF_FAILED(tracer_, services_.hostNameConverter->ConvertHostName(request.hostName, kNoConversionFlags,
                                                                               kMaxHostNameLength, converted));
    return IsCertificateValidForHost(*leaf, converted) ? vyr::sOK : vyr::sFalse;
}

vyr::result_t CertificateChainVerifierImpl::BuildChains(const VerificationRequest& request, Chains candidates,
                                                        TimeValue deadline,
                                                        IChainVerificationResultCollector& collector) const
{
    const auto manager = vyr::MakeObject<AsyncManager>(tracer_, services_.currentTimeProvider);
    // Set up before the link is made, so the collector loses its pointer to this call's manager on
    // every way out, including a failure of SetCancellable() itself.
    const vyr::scope_guard unlink([&] { collector.SetCancellable(nullptr); });
    VYR_RETURN_IF_FAILED(tracer_, collector.SetCancellable(manager));

    // A queued task holds the builder, which holds the manager: only running the queue dry frees them.
    vyr::scope_guard discardTasks([&] { manager->TearDown(); });
    // One builder serves all candidates. They are queued in the order of the enumeration, so the
    // path of first choices goes in first.
    const vyr::intrusive_ptr<IChainBuilder> builder = CreateBuilder(request, manager);
    for (InternalCertificatesChain& chain : candidates)
        VYR_RETURN_IF_FAILED(tracer_, QueueChainBuild(tracer_, *manager, builder, collector, std::move(chain)));
    // The guard is for failures while queueing: if the third chain cannot be queued, the two
    // before it are discarded. After this point the queue is left to Run().
    discardTasks.dismiss();

    const vyr::result_t result = manager->Run(deadline);
    // Cancellation and timeout become sFalse because chains accepted before them remain valid
    // results. Any other failure is returned as an error.
    if (result == vyr::errOperationCancelled)
        VYR_RETURN(tracer_, vyr::sFalse, "IAsyncManager::Run() was cancelled");
    if (result == vyr::errTimeout)
        VYR_RETURN(tracer_, vyr::sFalse, "IAsyncManager::Run() timed out, not all possible chains were examined");
    VYR_RETURN_IF_FAILED(tracer_, result, "IAsyncManager::Run() failed");
    VYR_RETURN_END(tracer_, Info, vyr::sOK);
}

vyr::intrusive_ptr<IChainBuilder>
CertificateChainVerifierImpl::CreateBuilder(const VerificationRequest& request,
                                            vyr::intrusive_ptr<IAsyncManager> manager) const
{
    // Stays null when the policy asks for no check.
    vyr::intrusive_ptr<IChainRevocationChecker> revocationChecker;
    if (const std::uint32_t policy = request.settings.revocationCheckPolicy; policy != kNoRevocationCheck)
    {
        // Policy, OCSP response and time are the same for every chain of the request, so they are
        // bound here once and the builder passes only what differs.
        revocationChecker = GetInternalFactory()->CreateChainRevocationChecker(*services_.revocationChecker, policy,
                                                                               request.ocspResponse, request.timestamp);
    }

    // The provider of trusted certificates is a plain pointer borrowed from the request, so the
    // builder must not be used after the request has ended. The manager, in contrast, is shared,
    // and the builder keeps it alive.
    ChainBuilderContext context{
        .asyncManager = std::move(manager),
        .parentCertificatesProvider = services_.parentCertificatesProvider,
        .revocationChecker = std::move(revocationChecker),
        .keyPurpose = request.keyPurpose,
        .trustedCertificateProvider = request.trustedCertificateProvider,
        .timestamp = request.timestamp,
        .chainVerificationPolicy = request.settings.chainVerificationPolicy,
        .cryptoProvider = services_.cryptoProvider,
        .digestVerifier = digestVerifier_,
    };
    return GetInternalFactory()->CreateCertificateChainBuilder(tracer_, std::move(context));
}

vyr::TextStream& operator<<(vyr::TextStream& stream, const CertificateChainVerifierSettings& settings)
{
    // The two policies are printed in hexadecimal, so that single bits can be read from a trace,
    // and the timeout in decimal.
    return stream << "{chainVerificationPolicy=" << vyr::text::format_hex(settings.chainVerificationPolicy.Bits())
                  << ", revocationCheckPolicy=" << vyr::text::format_hex(settings.revocationCheckPolicy)
                  << ", timeoutMs=" << settings.timeoutMs << "}";
}

} // namespace crypto::chain_verifier
