/*
 * Grows chains upwards from the leaf through a queue. The front chain is followed to its end by
 * the first issuer found at each step, while every further issuer adds a longer copy at the back.
 * For a leaf signed by both A and B, the path through A is finished first and the one through B
 * waits. A private certificate store proposes issuers, and a name comparison and a signature check
 * confirm them. The count of chains and the caller's clock both bound the work.
 */
#include "chain_verifier/candidate_chain_enumerator.h"

#include <crypto/asn1/der/certificate.h>
#include <internal/crypto_provider/certificate_info.h>
#include <internal/crypto_provider/name_comparison.h>
#include <vyr/trace.h>

#include <deque>

namespace crypto::chain_verifier {

using crypto_provider::X501Name;

CandidateChainEnumerator::CandidateChainEnumerator(vyr::ITracer* tracer,
                                                   vyr::intrusive_ptr<crypto_provider::IDigestVerifier> digestVerifier,
                                                   std::function<bool()> isOutOfTime)
    : tracer_(tracer), parser_(tracer), digestVerifier_(tracer, std::move(digestVerifier)),
      isOutOfTime_(std::move(isOutOfTime))
{}

// `presented` must not be empty, as its first element is read unconditionally. `chains` is
// replaced only on success.
vyr::result_t CandidateChainEnumerator::Enumerate(ICryptoProvider& cryptoProvider, const ChainElements& presented,
                                                  vyr::vector_t<InternalCertificatesChain>& chains)
{
    VYR_RETURN_IF_FAILED(tracer_, cryptoProvider.CreateCertificateStore(store_.put()),
                         "Cannot create certificate store");
    VYR_PASS_IF_FAILED(FillStore(presented));

    vyr::vector_t<InternalCertificatesChain> found;
    std::deque<InternalCertificatesChain> queue{ExtendChain({}, presented.front())};
    while (!queue.empty() && found.size() < kMaxChains)
    {
        // The reference stays valid while forks are added, because push_back on a deque does not
        // move the existing elements.
        InternalCertificatesChain& chain = queue.front();
        // Each turn of the loop adds the status of the current top, so a chain that has just grown
        // gets its new element's findings here.
        chain.status |= chain.certificates.back().status;

        // Each queued chain ends as one result, in order, so a fork that is past the limit now would never be reached.
        // One is let through, to tell that some were left out.
        const std::size_t maxForks = kMaxChains + 1 - found.size() - queue.size();
        // The found and queued chains never exceed kMaxChains + 1 together, so the subtraction
        // cannot wrap. With none found and one queued, 1000 forks fit; if all are added, 1001 are
        // queued and the next limit is 0, which leaves room for the first issuer only.
        ChainElements issuers;
        if (!IsFinished(chain))
            VYR_PASS_IF_FAILED(FindIssuers(chain, maxForks + 1, issuers));
        if (!issuers.empty())
        {
            // The forks have to be copied before the first issuer is appended below, or they would
            // contain it as well.
            for (std::size_t i = 1; i < issuers.size(); ++i)
                queue.push_back(ExtendChain(chain, issuers[i]));
            chain.certificates.push_back(issuers.front());
            continue;
        }

        found.push_back(std::move(chain));
        queue.pop_front();
        // The chain in hand is kept as far as it got, so there is a result even when time runs out
        // at once. The queued ones are dropped.
        if (outOfTime_)
            break;
    }

    if (outOfTime_)
        VYR_TRACE_WARNING(tracer_, "Deadline passed, stopping...");
    else if (!queue.empty())
        VYR_TRACE_WARNING(tracer_, "Max number of chains (" << kMaxChains << ") found, stopping...");
    chains = std::move(found);
    return vyr::sOK;
}

vyr::result_t CandidateChainEnumerator::FillStore(const ChainElements& presented)
{
    for (std::size_t i = 0; i < presented.size(); ++i)
    {
        const InternalCertificateInChain& element = presented[i];
        VYR_TRACE_INFO(tracer_, "Certificate #" << i << ": " << crypto_provider::CertificateInfo{element.certificate}
                                                << ", status=" << element.status);
        // The leaf is nobody's issuer.
        if (i == 0)
            continue;
        VYR_RETURN_IF_FAILED(tracer_, store_->AddCertificate(element.certificate.get()),
                             "Cannot add certificate " << i << " to store");
        // The store deals in bare certificates, so this map leads from a certificate object back
        // to the element with its status.
        elements_.emplace(element.certificate.get(), element);
    }
    return vyr::sOK;
}

bool CandidateChainEnumerator::IsFinished(const InternalCertificatesChain& chain) const
{
    const std::size_t size = chain.certificates.size();
    if (size == kMaxChainSize)
    {
        VYR_TRACE_DEBUG(tracer_, "Chain found, size=" << size << " (max size reached)");
        return true;
    }

    // A top without either mark is undecided, and the search for its issuer goes on.
    const ChainStatus& top = chain.certificates.back().status;
    const bool trusted = top.infos.Has(ChainInfo::TrustedByQel);
    if (!trusted && !top.errors.Has(ChainError::UntrustedByQel))
        return false;
    VYR_TRACE_DEBUG(tracer_, (trusted ? "Trusted" : "Untrusted") << " chain found, size=" << size);
    return true;
}

vyr::result_t CandidateChainEnumerator::FindIssuers(const InternalCertificatesChain& chain, std::size_t maxCount,
                                                    ChainElements& issuers)
{
    ICertificate* const child = chain.Top();
    X501Name issuerName;
    VYR_PASS_IF_FAILED(GetIssuerName(*child, issuerName));

    // Without an issuer name there are no candidates, and the chain ends at this certificate.
    Certificates candidates;
    if (!issuerName.empty())
        VYR_RETURN_IF_FAILED(tracer_, store_->FindIssuerCandidateOf(child, &candidates),
                             "Cannot search store for candidates");

    for (const auto& candidate : candidates)
    {
        // Once set, the flag stays set, and the clock is not asked again.
        outOfTime_ = outOfTime_ || isOutOfTime_();
        if (outOfTime_)
            break;
        // The signature check is the costly one and comes last, after the name and the test for
        // repetition. That test also ends a chain at a self-signed root and stops certificates
        // that signed each other from forming a loop.
        if (HasSubject(*candidate, issuerName) && !IsCertificateInChain(chain, *candidate) &&
            vyr::SUCCEEDED(digestVerifier_.VerifyCertificateDigest(child, candidate.get())))
        {
            // The lookup is by address: the store has to return the same objects that were added,
            // as at() throws for others.
            issuers.push_back(elements_.at(candidate.get()));
            // Tested after the insertion, so `maxCount` must be at least 1.
            if (issuers.size() == maxCount)
                break;
        }
    }
    if (issuers.empty())
        VYR_TRACE_DEBUG(tracer_, "Chain found: " << chain);
    return vyr::sOK;
}

vyr::result_t CandidateChainEnumerator::GetIssuerName(ICertificate& child, X501Name& name) const
{
    vyr::ByteRange body;
    VYR_RETURN_IF_FAILED(tracer_, child.GetBody(&body), "Unexpected: cannot get body of child certificate");

    CertificateParts parts;
    // An unreadable identifier or issuer name is no error of the enumeration. It leaves the name
    // empty, so the chain stops here and is still reported.
    if (!asn1::der::GetAuthorityKeyIdentifier(body, parts))
    {
        VYR_TRACE_WARNING(tracer_, "Cannot extract searchable parts from child certificate");
    }
    else if (const vyr::result_t result = parser_.ParseX501Name(parts.issuer, name); vyr::FAILED(result))
    {
        VYR_TRACE_WARNING(tracer_, "Cannot parse issuer name: " << vyr::FormatResult(result));
        name.clear();
    }
    return vyr::sOK;
}

bool CandidateChainEnumerator::HasSubject(ICertificate& candidate, X501Name& name) const
{
    vyr::ByteRange body;
    SubjectCertificateParts parts;
    X501Name subject;
    // A candidate that cannot be read or parsed is passed over like one with a different name.
    return vyr::SUCCEEDED(candidate.GetBody(&body)) && asn1::der::GetSubjectKeyIdentifier(body, parts) &&
           vyr::SUCCEEDED(parser_.ParseX501Name(parts.subject, subject)) &&
           crypto_provider::certificate::AreNamesEqual(subject, name);
}

} // namespace crypto::chain_verifier
