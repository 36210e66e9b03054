/*
 * Grows chains upward from one certificate, breadth first, with a queue of chains still open. The
 * front chain is examined repeatedly: the checker is asked about its top certificate, and without
 * a deciding verdict the stores are searched for parents. The first accepted parent extends the
 * front chain in place and each further one starts a copy at the back of the queue. A chain leaves
 * the queue as completed, unclassified or unfinished, and the final result is picked from these in
 * that order. Limits on length, chain count and untrusted candidates bound the work.
 */
#include "common/own_chain_builder.h"

#include "common/certificate_helper.h"

#include <crypto/crypto_provider/provider_result.h>
#include <vyr/framework.h>

namespace crypto::crypto_provider::common {
namespace {

using vyr::datetime::TimeValue;

/// A verdict on the key alone says nothing about the certificate, which anyone can make around that key.
bool DecidesChain(const CustomCertificateStatus& status)
{
    // A result that is neither trusted nor Untrusted leaves the chain open, and the search goes
    // on.
    return status.verdictSource != VerdictSource::PublicKey &&
           (IsTrusted(status.result) || status.result == CertificateStatus::Untrusted);
}

} // namespace

// `tracer_` is read from `verifier_`, which works because `verifier_` is declared before it;
// members are initialised in the order of declaration.
OwnCertificateChainBuilder::OwnCertificateChainBuilder(ICertificateChains* chains, vyr::ITracer* tracer,
                                                       vyr::intrusive_ptr<IDigestVerifier> verifier)
    : chains_(chains), verifier_(tracer, std::move(verifier)), tracer_(verifier_.GetTracer())
{}

vyr::result_t OwnCertificateChainBuilder::BuildChains(const ChainSearchStores& stores,
                                                      const CertificateStatusGetter& statusGetter,
                                                      ICertificate* certificate)
{
    // Without a checker nothing could decide a chain, so the collection stays empty.
    if (!statusGetter.HasCertificateChecker())
        VYR_RETURN(tracer_, ProviderResult::NoCustomStatus);
    VYR_TRACE_DEBUG(tracer_, "TimestampToCheck: " << statusGetter.GetTimeToCheck().time);

    vyr::intrusive_ptr<ICertificateChain> first;
    VYR_RETURN_IF_FAILED(tracer_, chains_->CreateChain(first.put()));
    VYR_RETURN_IF_FAILED(tracer_, first->AddCertificate(certificate, Duplicates::Refuse));
    ++chainCount_;
    queue_.push_back({std::move(first)});

    // This ends because every pass removes the front chain or adds a certificate to it: at most
    // 1000 chains of at most 10 certificates are examined.
    while (!queue_.empty())
        VYR_PASS_IF_FAILED(ExamineFront(stores, statusGetter));
    return DeliverResult();
}

/// The front chain either leaves the queue or grows by one certificate.
vyr::result_t OwnCertificateChainBuilder::ExamineFront(const ChainSearchStores& stores,
                                                       const CertificateStatusGetter& statusGetter)
{
    ICertificateChain& chain = *queue_.front().chain;
    Examination front;
    VYR_RETURN_IF_FAILED(tracer_, chain.GetCertificatesCount(&front.length), "cannot get chain size");
    front.top = chain.GetLastCertificate();
    VYR_PASS_IF_FAILED(TestSelfSigned(front));

    CustomCertificateStatus status;
    VYR_PASS_IF_FAILED(AskChecker(front, statusGetter, status));
    // The verdict is tested before the self-signed case, so the checker's word on a root outweighs
    // where that root came from.
    if (DecidesChain(status))
        return CompleteByVerdict(status, statusGetter.GetTimeToCheck().time);
    if (front.selfSigned)
        return FinishSelfSigned();

    VYR_PASS_IF_FAILED(SearchParents(stores, front));
    return front.acceptedParents == 0 ? FinishPartial(front.length) : vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::TestSelfSigned(Examination& front) const
{
    VYR_RETURN_IF_FAILED(tracer_, CertificateHelper::IsCertificateSelfSigned(verifier_, front.top, &front.selfSigned));
    // The attribute on the certificate is a by-product. The build goes by `front.selfSigned`, so a
    // failure to set it is only traced.
    if (front.selfSigned && front.top->IsSelfSigned() != vyr::sOK)
        VYR_TRACE_IF_FAILED(tracer_, Warning, front.top->SetSelfSigned(true), "Cannot set self-signed attribute");
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::AskChecker(const Examination& front,
                                                     const CertificateStatusGetter& statusGetter,
                                                     CustomCertificateStatus& status)
{
    // A chain of one certificate asks about it as End, even when it is self-signed; Root and
    // Intermediate apply from the second certificate on.
    CertificateWithType top{front.top, CertificateType::End};
    if (front.length > 1)
        top.type = front.selfSigned ? CertificateType::Root : CertificateType::Intermediate;

    VYR_RETURN_IF_FAILED(tracer_, statusGetter.GetCertificateStatus(top, &status));
    VYR_TRACE_DEBUG(tracer_, "Custom certificate status: result = "
                                 << status.result << ", certificateEndDate = " << status.certificateEndDate.count()
                                 << ", ttl (seconds) = " << status.ttl << ", verdictSource = " << status.verdictSource
                                 << ", flags = " << status.certificateFlags);
    // Set at each examination, so the flag reflects the answer for the latest top certificate.
    VYR_RETURN_IF_FAILED(tracer_, queue_.front().chain->SetTrustFlag(IsTrusted(status.result)));
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::CompleteByVerdict(const CustomCertificateStatus& status,
                                                            TimeValue timeToCheck)
{
    if (!IsTrusted(status.result))
    {
        // Explicit distrust is a verdict as well: the chain joins the completed ones and
        // BuildChains reports success, with the error in the chain's status.
        VYR_PASS_IF_FAILED(Complete(ChainError::ExplicitDistrust));
        VYR_TRACE_INFO(tracer_, "Found explicitly untrusted chain, in queue " << queue_.size());
    }
    else if (status.certificateEndDate != TimeValue{} && status.certificateEndDate < timeToCheck)
    {
        // The trust ended before the moment in question: an end of 100 with a check at 200 lands
        // here. An end equal to the check time does not, and a default end date means that no end
        // was given.
        VYR_PASS_IF_FAILED(Complete(ChainError::Revoked));
        VYR_TRACE_INFO(tracer_, "Found revoked chain, in queue " << queue_.size());
    }
    else
    {
        VYR_PASS_IF_FAILED(Complete({}));
        VYR_TRACE_INFO(tracer_, "Found trusted chain (" << status.result << "), in queue " << queue_.size());
    }
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::FinishSelfSigned()
{
    // Trusted means that some certificate above the first came from the trusted store. A
    // self-signed first certificate gets here before any search, with its status still Unknown,
    // and so ends as unclassified.
    if (queue_.front().status == CertificateStatus::Trusted)
    {
        VYR_PASS_IF_FAILED(Complete({}));
        VYR_TRACE_INFO(tracer_, "Handling trusted complete chain, in queue " << queue_.size());
        return vyr::sOK;
    }

    vyr::intrusive_ptr<ICertificateChain> chain;
    VYR_PASS_IF_FAILED(Dequeue(ChainError::UntrustedRoot, chain));
    // The first such chain is kept as a fallback; later ones are released here.
    if (!unclassified_)
        unclassified_ = std::move(chain);
    VYR_TRACE_INFO(tracer_, "Dropping untrusted complete chain, in queue " << queue_.size());
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::FinishPartial(std::uint32_t length)
{
    vyr::intrusive_ptr<ICertificateChain> chain;
    VYR_PASS_IF_FAILED(Dequeue(ChainError::PartialChain, chain));
    // Strictly longer, so the earliest chain wins among equals. The first unfinished chain beats
    // the initial 0.
    if (length > longestUnfinishedLength_)
    {
        longestUnfinished_ = std::move(chain);
        longestUnfinishedLength_ = length;
    }
    VYR_TRACE_INFO(tracer_, "Chain cannot be finished, in queue " << queue_.size());
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::Complete(ChainErrors errors)
{
    vyr::intrusive_ptr<ICertificateChain> chain;
    VYR_PASS_IF_FAILED(Dequeue(errors, chain));
    completed_.push_back(std::move(chain));
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::Dequeue(ChainErrors errors, vyr::intrusive_ptr<ICertificateChain>& chain)
{
    // The flags are set while the queue still owns the chain; it must be moved out before
    // `pop_front` destroys the entry.
    VYR_RETURN_IF_FAILED(tracer_, queue_.front().chain->SetChainStatusFlags({errors}));
    chain = std::move(queue_.front().chain);
    queue_.pop_front();
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::SearchParents(const ChainSearchStores& stores, Examination& front)
{
    // A chain of 10 has still been shown to the checker, but gets no parents. `acceptedParents`
    // stays 0, and ExamineFront files it as partial.
    if (front.length >= kMaxChainLength)
    {
        VYR_TRACE_INFO(tracer_, "No search in stores - max chain size reached");
        return vyr::sOK;
    }
    // With the untrusted store first, a root found in both stores extends the front with its old
    // status, and again starts an alternative marked Trusted. The alternative can then complete
    // even though the front ends as unclassified.
    if (stores.untrustedStore)
    {
        VYR_TRACE_INFO(tracer_, "Search in untrusted store (signature)");
        VYR_RETURN_IF_FAILED(tracer_, ProcessCandidates(*stores.untrustedStore, false, front));
    }
    if (stores.trustedStore)
    {
        VYR_TRACE_INFO(tracer_, "Search in external trusted store (root-cert-db)");
        VYR_RETURN_IF_FAILED(tracer_, ProcessCandidates(*stores.trustedStore, true, front));
    }
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::ProcessCandidates(ICertificateStore& store, bool trustedStore,
                                                            Examination& front)
{
    const SearchResult* found = nullptr;
    VYR_RETURN_IF_FAILED(tracer_, Search(store, trustedStore, *front.top, found), "cannot search store for candidates");
    VYR_TRACE_INFO(tracer_,
                   "Found " << found->candidateCount << " in " << (trustedStore ? "Trusted" : "Untrusted") << " store");

    // A parent from the untrusted store inherits the status, so trust gained lower in the chain is
    // kept.
    const CertificateStatus status = trustedStore ? CertificateStatus::Trusted : queue_.front().status;
    for (const auto& candidate : found->signers)
    {
        // `front.top` is still the certificate whose parents are sought, even after ExtendFront
        // has put a parent above it.
        if (front.top->IsTheSame(candidate.get()) == vyr::sOK)
            VYR_TRACE_WARNING(tracer_, "Ignore suspicious self-signed certificate with different Issuer and Subject");
        else if (front.acceptedParents == 0)
            VYR_PASS_IF_FAILED(ExtendFront(candidate.get(), status, front));
        else
            VYR_PASS_IF_FAILED(AddAlternative(candidate.get(), status, front));
    }
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::Search(ICertificateStore& store, bool trustedStore, ICertificate& child,
                                                 const SearchResult*& result)
{
    vyr::ByteRange body;
    VYR_PASS_IF_FAILED(child.GetBody(&body));
    // The entry exists from here on, even if it stays empty, so a repeated search for the same
    // body costs nothing. Each store has its own map because the signers differ. Map entries do
    // not move, which keeps the returned pointer valid as more are added.
    const auto [entry, isNew] = (trustedStore ? trustedResults_ : untrustedResults_).try_emplace(vyr::ToBytes(body));
    SearchResult& found = entry->second;
    result = &found;
    if (!isNew || (!trustedStore && untrustedCandidatesLeft_ == 0))
        return vyr::sOK;

    Certificates candidates;
    VYR_PASS_IF_FAILED(store.FindIssuerCandidateOf(&child, &candidates));
    found.candidateCount = candidates.size();
    if (!trustedStore)
    {
        // The limit counts candidates tried, not signers found. With 2000 left and 2500 found, the
        // first 2000 are verified, and later searches for new certificates in the untrusted store
        // come back empty. The trusted store is not limited.
        candidates.resize(std::min(candidates.size(), untrustedCandidatesLeft_));
        untrustedCandidatesLeft_ -= candidates.size();
        if (untrustedCandidatesLeft_ == 0)
            VYR_TRACE_WARNING(tracer_, "No more searches in untrusted store - max number of candidates reached");
    }
    for (auto& candidate : candidates)
    {
        // A matching name or key identifier proves nothing, so a candidate whose key does not
        // verify the signature is dropped.
        if (vyr::SUCCEEDED(verifier_.VerifyCertificateDigest(&child, candidate.get())))
            found.signers.push_back(std::move(candidate));
    }
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::ExtendFront(ICertificate* parent, CertificateStatus status,
                                                      Examination& front)
{
    const vyr::result_t result = queue_.front().chain->AddCertificate(parent, Duplicates::Refuse);
    // Refusing duplicates breaks cycles, such as two certificates that sign each other. The parent
    // is not counted, so the next candidate may still extend the front.
    if (result == vyr::errFound)
    {
        VYR_TRACE_WARNING(tracer_, "Ignore certificate that is already present in chain");
        return vyr::sOK;
    }
    VYR_RETURN_IF_FAILED(tracer_, result, "cannot add certificate to chain");

    queue_.front().status = status;
    ++front.acceptedParents;
    VYR_TRACE_INFO(tracer_, "Current chain is increased (status=" << status << ")");
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::AddAlternative(ICertificate* parent, CertificateStatus status,
                                                         Examination& front)
{
    // The count includes chains that have already left the queue, so it bounds the whole build and
    // not just the queue's length.
    if (chainCount_ >= kMaxChainCount)
    {
        ++front.acceptedParents;
        VYR_TRACE_INFO(tracer_, "Alternative chain ignored - max number of chains reached, in queue " << queue_.size());
        return vyr::sOK;
    }

    vyr::intrusive_ptr<ICertificateChain> alternative;
    // The front has already grown by its first parent, so the copy stops at the length from
    // before. With a front of 3 that is now 4, the copy takes 3 and adds its own parent as the
    // fourth.
    VYR_RETURN_IF_FAILED(tracer_, queue_.front().chain->PartiallyDuplicate(front.length, alternative.put()),
                         "cannot duplicate chain");
    const vyr::result_t result = alternative->AddCertificate(parent, Duplicates::Refuse);
    // The copy is discarded before it is counted or queued.
    if (result == vyr::errFound)
    {
        VYR_TRACE_WARNING(tracer_, "Ignore certificate that is already present in alternative chain");
        return vyr::sOK;
    }
    VYR_RETURN_IF_FAILED(tracer_, result, "cannot add certificate to alternative chain");

    ++chainCount_;
    ++front.acceptedParents;
    queue_.push_back({std::move(alternative), status});
    VYR_TRACE_INFO(tracer_, "Alternative chain is added (status=" << status << "), in queue " << queue_.size());
    return vyr::sOK;
}

vyr::result_t OwnCertificateChainBuilder::DeliverResult()
{
    if (!completed_.empty())
    {
        // Completed chains include distrusted and revoked ones; the fallback chains are left out
        // as soon as there is one completed chain.
        for (const auto& chain : completed_)
            VYR_RETURN_IF_FAILED(tracer_, chains_->AddChain(chain.get()));
        VYR_TRACE_INFO(tracer_, "Result: " << completed_.size() << " completed chain(s)");
        return vyr::sOK;
    }
    if (unclassified_)
    {
        VYR_TRACE_ERROR(tracer_, "Cannot build trusted chain to the CA - use unclassified chain");
        VYR_RETURN_IF_FAILED(tracer_, chains_->AddChain(unclassified_.get()));
        return ProviderResult::NoCustomStatus;
    }
    // Every chain taken off the queue is filed in one of the three places, so having none of them
    // means that the bookkeeping is broken.
    if (!longestUnfinished_)
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "Internal error: no chains");

    VYR_TRACE_ERROR(tracer_, "Cannot build chain to the CA - use longest unfinished chain");
    VYR_RETURN_IF_FAILED(tracer_, chains_->AddChain(longestUnfinished_.get()), "cannot add unfinished chain");
    return ProviderResult::NoCustomStatus;
}

} // namespace crypto::crypto_provider::common
