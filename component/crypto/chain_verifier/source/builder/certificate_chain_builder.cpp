/*
 * Takes one chain per call and looks for every way to continue it above its top certificate.
 * Parents from the store or from downloads become new branches, which return through the async
 * manager as separate tasks instead of by recursion. The caller's trusted certificates are then
 * tried on the same chain: an anchor completes it, another trusted parent becomes a further
 * branch, and no parent at all makes it an error result. Complete chains pass path validation and,
 * where configured, a revocation check, and the outcome goes to the shared collector.
 */
#include "builder/certificate_chain_builder.h"

#include "builder/chain_build_initiator.h"
#include "builder/issuer_download.h"
#include "builder/path_validation.h"

#include <internal/crypto_provider/certificate_info.h>
#include <vyr/framework.h>

namespace crypto::chain_verifier {

using crypto_provider::CertificateInfo;

namespace {

/// A certificate names one or two locations of its issuer. A hostile one can name thousands in a few hundred kB, and
/// each download holds a connection and its buffers until the deadline.
constexpr std::size_t kMaxCaIssuersUris = 8;

} // namespace

// The verifier reads context_ and not the parameter, which has been moved from by then. This
// relies on context_ being declared before digestVerifier_.
CertificateChainBuilder::CertificateChainBuilder(vyr::ITracer* tracer, ChainBuilderContext context)
    : tracer_(CreateCryptTracer(tracer)), context_(std::move(context)), digestVerifier_(tracer, context_.digestVerifier)
{}

vyr::result_t CertificateChainBuilder::BuildCertificateChain(const InternalCertificatesChain& chain,
                                                             Collector& collector)
{
    // The steps below use the chain's top without checking that there is one.
    if (chain.certificates.empty())
        VYR_RETURN(tracer_, vyr::errInvalidArgument, "Empty certificate chain");

    VYR_TRACE_INFO(tracer_, "Continue building certificate chain: " << chain);
    VYR_RETURN_IF_FAILED(tracer_, BuildCertificateChainInternal(chain, collector),
                         "BuildCertificateChainInternal() failed");
    if (!HasPolicy(ChainPolicyFlag::BuildShorterChains) || chain.certificates.size() == 1)
        return vyr::sOK;

    // Dropping the last certificate lets another path be found from a lower one. A chain of three
    // queues its first two, and their task in turn queues the first alone; the size check above
    // ends this before a chain becomes empty.
    InternalCertificatesChain shorter = chain;
    shorter.certificates.pop_back();
    return QueueBranch(std::move(shorter), collector);
}

vyr::result_t CertificateChainBuilder::BuildCertificateChainInternal(const InternalCertificatesChain& chain,
                                                                     Collector& collector)
{
    // A chain that already carries errors is final: it is reported as it is, and no parents are
    // sought for it.
    if (chain.status.errors)
        return collector.AcceptChainVerificationResult(chain);

    // Such a chain can end in its own top without the trusted certificate provider being asked. If
    // the top is no anchor, the ordinary search below goes on.
    if (chain.status.infos.Has(ChainInfo::TrustedByQel) && IsTrustAnchor(*chain.Top()))
    {
        VYR_RETURN_IF_FAILED(tracer_, ValidateCompleteCertificateChain(chain, collector),
                             "ValidateCompleteCertificateChain() failed");
        return vyr::sOK;
    }

    if (context_.parentCertificatesProvider)
    {
        // Finding parents here does not end the work on this chain. They only become queued
        // branches, and the trusted certificates are still tried on the chain as it stands.
        VYR_RETURN_IF_FAILED(tracer_, SearchStore(chain, collector));
        // A chain that has reached kMaxChainSize certificates starts no more downloads.
        if (HasPolicy(ChainPolicyFlag::DownloadIssuers) && chain.certificates.size() < kMaxChainSize)
            VYR_PASS_IF_FAILED(DownloadIssuers(chain, collector));
    }
    VYR_RETURN_IF_FAILED(tracer_, VerifyCertificateChainInternal(chain, collector),
                         "VerifyCertificateChainInternal() failed");
    return vyr::sOK;
}

vyr::result_t CertificateChainBuilder::SearchStore(const InternalCertificatesChain& chain, Collector& collector)
{
    Certificates candidates;
    // A store failure is only traced, so that downloads and the trusted certificates still get
    // their turn.
    VYR_TRACE_IF_FAILED(tracer_, Error,
                        context_.parentCertificatesProvider->GetParentCertificates(chain.Top(), candidates));
    return ProcessCandidates(chain, candidates, collector);
}

vyr::result_t CertificateChainBuilder::DownloadIssuers(const InternalCertificatesChain& chain, Collector& collector)
{
    vyr::vector_t<vyr::string_t> uris;
    VYR_RETURN_IF_FAILED(tracer_, GetCaIssuersUrisFromCertificate(tracer_, *chain.Top(), uris),
                         "Cannot get CA issuers URIs from certificate");
    VYR_TRACE_INFO(tracer_, uris.size() << " CA issuers URIs found");
    if (uris.size() > kMaxCaIssuersUris)
    {
        VYR_TRACE_WARNING(tracer_, "Only the first " << kMaxCaIssuersUris << " CA issuers URIs are tried");
        uris.erase(uris.begin() + kMaxCaIssuersUris, uris.end());
    }

    // Runs in a later task, when this call has returned. It therefore owns a reference to the
    // builder and a copy of the chain, while the collector is held by reference and must still
    // exist then.
    const auto goOn = [builder = vyr::intrusive_ptr(this), chain, &collector](const Certificates& candidates) {
        return builder->ProcessCandidates(chain, candidates, collector);
    };
    for (const vyr::string_t& uri : uris)
    {
        // A download that cannot be started gives sFalse, which is no failure, so the remaining
        // locations are still tried.
        VYR_PASS_IF_FAILED(
            StartIssuerDownload(tracer_, *context_.asyncManager, *context_.parentCertificatesProvider, uri, goOn));
    }
    return vyr::sOK;
}

vyr::result_t CertificateChainBuilder::ProcessCandidates(const InternalCertificatesChain& chain,
                                                         const Certificates& candidates, Collector& collector)
{
    for (const auto& candidate : candidates)
    {
        // Keeps branches finite. Without it a self-signed top would be added as its own issuer
        // again and again, and two certificates that signed each other would alternate forever.
        if (IsCertificateInChain(chain, *candidate))
        {
            VYR_TRACE_DEBUG(tracer_, "Parent candidate is already present in chain");
            continue;
        }

        // A candidate is only a suggestion until the top's signature verifies with its key.
        // Several may pass, for instance two certificates issued for the same issuer key, and each
        // then gets its own branch.
        const bool accepted = IsSignedBy(*chain.Top(), *candidate);
        VYR_TRACE_DEBUG(tracer_, (accepted ? "Accepted" : "Rejected")
                                     << " parent candidate " << CertificateInfo{candidate});
        if (accepted)
            VYR_RETURN_IF_FAILED(tracer_, QueueBranch(ExtendChain(chain, {candidate}), collector));
    }
    return vyr::sOK;
}

vyr::result_t CertificateChainBuilder::VerifyCertificateChainInternal(const InternalCertificatesChain& chain,
                                                                      Collector& collector)
{
    // Only the top needs a parent, since the links below it are already in place.
    ICertificate& top = *chain.Top();
    Certificates parents;
    VYR_RETURN_IF_FAILED(tracer_, FindTrustedParents(top, parents), "FindTrustedParents() failed");
    if (parents.empty())
    {
        InternalCertificatesChain untrusted = chain;
        // A top that verifies with its own key is a root the caller does not trust; any other top
        // means that an issuer is missing. This result can reach the collector while longer
        // branches of the same chain are still queued: a lone leaf may be reported as PartialChain
        // before the task that adds its intermediate has run.
        untrusted.status.errors.Set(IsSignedBy(top, top) ? ChainError::UntrustedRoot : ChainError::PartialChain);
        return collector.AcceptChainVerificationResult(std::move(untrusted));
    }

    // Each trusted parent completes or extends its own copy of the chain, so one chain can yield
    // several results.
    for (const auto& parent : parents)
        VYR_PASS_IF_FAILED(AttachTrustedParent(chain, *parent, collector));
    return vyr::sOK;
}

vyr::result_t CertificateChainBuilder::FindTrustedParents(ICertificate& child, Certificates& parents) const
{
    VYR_TRACE_BEGIN(tracer_, Debug);
    vyr::ByteRange childBody;
    VYR_RETURN_IF_FAILED(tracer_, child.GetBody(&childBody), "ICertificate::GetBody() failed");
    CertificateBodies bodies;
    VYR_RETURN_IF_FAILED(tracer_, context_.trustedCertificateProvider->FindParentCertificates(childBody, bodies),
                         "ITrustedCertificateProvider::FindParentCertificates() failed");
    VYR_TRACE_DEBUG(tracer_, bodies.size() << " trusted certificates(s) found");

    for (const vyr::Bytes& body : bodies)
    {
        vyr::intrusive_ptr<ICertificate> candidate;
        // A body that cannot be made into a certificate ends the whole search with a failure,
        // whereas one that merely did not sign the child is skipped below.
        VYR_RETURN_IF_FAILED(tracer_, context_.cryptoProvider->CreateCertificate(body, candidate.put()),
                             "Cannot create trusted certificate");
        VYR_TRACE_INFO(tracer_, "parent candidate: " << CertificateInfo{candidate});
        // The provider's match is not enough: only a verified signature makes the candidate a
        // parent.
        if (!IsSignedBy(child, *candidate))
        {
            VYR_TRACE_INFO(tracer_, "Candidate is not a parent of the child certificate");
            continue;
        }
        VYR_TRACE_INFO(tracer_, "Trusted parent certificate found");
        parents.push_back(std::move(candidate));
    }
    VYR_RETURN_END(tracer_, Debug, vyr::sOK, parents.size() << " trusted parent certificate(s) found");
}

vyr::result_t CertificateChainBuilder::AttachTrustedParent(const InternalCertificatesChain& chain, ICertificate& parent,
                                                           Collector& collector)
{
    InternalCertificatesChain complete = chain;
    // If the top itself is the trusted certificate, nothing is appended: leaf and root stay two
    // certificates, while leaf and intermediate get the root as a third. The result is compared
    // with sOK because sFalse would pass a mere success test.
    if (parent.IsTheSame(chain.Top()) == vyr::sOK)
    {
        // Its signature has just verified with its own key.
        VYR_TRACE_INFO(tracer_, "Input chain ends with trusted self-signed certificate");
    }
    else if (IsCertificateInChain(chain, parent))
    {
        // The parent sits lower in the chain, so appending it would close a loop. This way on is
        // dropped without a report.
        VYR_TRACE_INFO(tracer_, "Trusted parent is already present in input chain");
        return vyr::sOK;
    }
    else
    {
        complete.certificates.push_back({&parent});
        // A trusted certificate that may not end the chain is treated like any other intermediate:
        // the extended chain is queued and its own task looks for the next parent.
        if (!IsTrustAnchor(parent))
        {
            VYR_TRACE_INFO(tracer_, "Parent is not-self-signed, continue chain building");
            VYR_RETURN_IF_FAILED(tracer_, QueueBranch(std::move(complete), collector));
            return vyr::sOK;
        }
    }
    VYR_RETURN_IF_FAILED(tracer_, ValidateCompleteCertificateChain(std::move(complete), collector),
                         "ValidateCompleteCertificateChain() failed");
    return vyr::sOK;
}

// Takes the chain by value because path validation writes its status flags into it.
vyr::result_t CertificateChainBuilder::ValidateCompleteCertificateChain(InternalCertificatesChain chain,
                                                                        Collector& collector)
{
    // Different branches can complete to the same chain. With BuildShorterChains, leaf and root is
    // complete as given, and the shortened chain of the leaf alone becomes the same pair once the
    // trusted root is attached.
    if (collector.HasChainAlreadyBeenValidated(chain))
    {
        VYR_TRACE_DEBUG(tracer_, "Chain has already been validated");
        return vyr::sOK;
    }

    VYR_TRACE_INFO(tracer_, "Validating certificate chain: " << chain);
    VYR_RETURN_IF_FAILED(tracer_, ValidateCertificateChain(tracer_, *context_.cryptoProvider, chain,
                                                           context_.keyPurpose, context_.timestamp));
    VYR_TRACE_INFO(tracer_, "Path validation result: " << chain.status);

    // A host may let a weak signature pass, so such a chain must not hide a revocation.
    if (chain.status.errors.Without(ChainError::WeakSignature) || !context_.revocationChecker)
        return collector.AcceptChainVerificationResult(std::move(chain));

    // The chain moves into the revocation check together with the collector, so nothing is
    // reported from here on this path.
    VYR_RETURN_IF_FAILED(tracer_,
                         InitiateCertificateChainRevocationCheck(
                             tracer_, *context_.asyncManager, *context_.revocationChecker, collector, std::move(chain)),
                         "InitiateCertificateChainRevocationCheck() failed");
    return vyr::sOK;
}

vyr::result_t CertificateChainBuilder::QueueBranch(InternalCertificatesChain chain, Collector& collector)
{
    // Passing this as a counted pointer keeps the builder alive for as long as the task is
    // waiting.
    return QueueChainBuild(tracer_, *context_.asyncManager, this, collector, std::move(chain));
}

bool CertificateChainBuilder::IsSignedBy(ICertificate& child, ICertificate& issuer) const
{
    // Every failure counts as not signed, including one that kept the digest from being checked at
    // all.
    return vyr::SUCCEEDED(digestVerifier_.VerifyCertificateDigest(&child, &issuer));
}

bool CertificateChainBuilder::IsTrustAnchor(ICertificate& trusted) const
{
    // Under this policy each trusted certificate may end a chain, and the self-signed attribute is
    // left untouched.
    if (HasPolicy(ChainPolicyFlag::TrustIntermediates))
        return true;
    const bool selfSigned = IsSignedBy(trusted, trusted);
    // The finding is recorded on the certificate itself. Failing to record it is only traced and
    // does not change the answer.
    VYR_TRACE_IF_FAILED(tracer_, Warning, trusted.SetSelfSigned(selfSigned), "Cannot set self-signed attribute");
    return selfSigned;
}

} // namespace crypto::chain_verifier
