// Judges the paths that were found, and hands them out as chain contexts, the best first.
#include "chain_engine.h"
#include "path_revocation.h"
#include "stores.h"

#include <system_trust/chain.h>

#include <algorithm>
#include <bit>
#include <tuple>

namespace system_trust {

namespace {

// Borrows the configuration and the extra certificates by reference, so it must not outlive the
// call that owns both.
struct Criteria
{
    const Configuration& configuration;
    FileTime time;
    std::span<const char* const> usages;
    bool checkRevocation;
    const Certificates& others;
};

/// The errors of each certificate below the top, whose revocation is not checked, judged as one path.
std::vector<uint32_t> RevocationErrors(const Path& path, const Criteria& criteria)
{
    // Everything but the last certificate: for leaf, CA and root, the first two. The path must
    // hold at least one certificate.
    const std::span<const CertificatePtr> judged(path.certificates.begin(), path.certificates.end() - 1);
    if (!criteria.checkRevocation || judged.empty())
        return std::vector<uint32_t>(judged.size());

    Certificates candidates = path.certificates;
    candidates.insert(candidates.end(), criteria.others.begin(), criteria.others.end());
    candidates.insert(candidates.end(), criteria.configuration.roots.begin(), criteria.configuration.roots.end());
    std::vector<uint32_t> errors;
    // A usage is passed on only when exactly one was requested; none or several give null.
    const char* const usage = criteria.usages.size() == 1 ? criteria.usages.front() : nullptr;
    for (const RevocationVerdict& verdict :
         JudgePathRevocation(judged, path.certificates.back(), criteria.configuration.crls, criteria.time,
                             criteria.time, candidates, {}, usage, nullptr))
    {
        // The verdicts are taken in the order of the judged certificates, since the Chain
        // constructor adds them to its elements by index. An error other than a revocation counts
        // as unknown status.
        if (verdict.error == 0)
            errors.push_back(0);
        else
            errors.push_back(verdict.error == kErrorRevoked ? kTrustRevoked : kTrustRevocationUnknown);
    }
    return errors;
}

// Translates how the path ends into the status of its last certificate.
TrustStatus StatusOfTop(const Path& path)
{
    const Certificate& top = *path.certificates.back();
    switch (path.end)
    {
    case PathEnd::ConfiguredRoot:
        // A configured root need not be self-signed: a CA certificate configured as a root, which
        // names another issuer, ends the path without error but does not get the self-signed mark.
        return {0, top.NamesIssuer(top) ? kTrustSelfSigned : 0};
    case PathEnd::OtherRoot:
        return {kTrustUntrustedRoot, kTrustSelfSigned};
    case PathEnd::Partial:
        break;
    }
    // A partial path bears both errors, which lets Rank put it behind a complete path to a root
    // that is not configured.
    return {kTrustUntrustedRoot | kTrustPartialChain, 0};
}

} // namespace

// Collects every error as a bit instead of stopping at the first, because Rank counts them. With
// no usages the usage test passes.
TrustStatus JudgeElement(const Path& path, size_t index, FileTime time, std::span<const char* const> usages)
{
    const Certificate& certificate = *path.certificates[index];
    const bool isTop = index + 1 == path.certificates.size();

    TrustStatus status = isTop ? StatusOfTop(path) : TrustStatus{};
    if (!certificate.IsValidAt(time))
        status.errors |= kTrustNotTimeValid;
    if (!std::all_of(usages.begin(), usages.end(), [&](const char* usage) { return certificate.AllowsUsage(usage); }))
        status.errors |= kTrustNotValidForUsage;
    // The certificate at index 0 is the one being judged, which issues nothing in this path, so it
    // need not be a CA.
    if (index > 0 && !certificate.IsAuthority())
        status.errors |= kTrustInvalidBasicConstraints;
    if (certificate.RepeatsAnExtension())
        status.errors |= kTrustInvalidExtension;
    return status;
}

namespace {

/// The policy that the caller set for the paths of list signers.
std::atomic<PathPolicy> signerPathPolicy = nullptr;

} // namespace

bool AcceptsSignerPath(const Path& path, FileTime time, const char* usage)
{
    if (path.end != PathEnd::ConfiguredRoot)
        return false;
    // The span covers the parameter itself, and is empty for a null usage, so that JudgeElement
    // then demands none.
    const std::span<const char* const> usages(&usage, usage ? 1 : 0);
    for (size_t i = 0; i < path.certificates.size(); ++i)
    {
        if (JudgeElement(path, i, time, usages).errors != 0)
            return false;
    }
    // Loaded once, so that a policy exchanged by another thread meanwhile cannot come between the
    // test for null and the call.
    const PathPolicy policy = signerPathPolicy.load();
    if (!policy)
        return true;
    // The blobs only lend the bytes of the path's certificates, in path order from the leaf to the
    // root; the policy may use them during the call only.
    std::vector<Blob> encodings;
    for (const CertificatePtr& certificate : path.certificates)
        encodings.push_back({certificate->Der().data(), certificate->Der().size()});
    return policy(encodings.data(), static_cast<uint32_t>(encodings.size()), time);
}

// Returns the policy that was set before, so that a caller can put it back; null removes the
// policy, and then the engine's own judgement suffices.
PathPolicy SystemTrustSetSignerPathPolicy(PathPolicy policy)
{
    return signerPathPolicy.exchange(policy);
}

namespace {

/// One path as a context of one simple chain, with everything that its records point at.
class Chain : public ChainContext
{
public:
    // The elements get their full number at once and are never added to, so the pointers taken to
    // them in the loop stay valid.
    Chain(const Path& path, const Criteria& criteria) : elements_(path.certificates.size())
    {
        const std::vector<uint32_t> revocationErrors = RevocationErrors(path, criteria);
        for (size_t i = 0; i < elements_.size(); ++i)
        {
            // The holder keeps the context's one reference for the life of the chain; the element
            // only borrows the pointer.
            certificates_.push_back(ContextHolder(NewContext({path.certificates[i], {}})));
            elements_[i].certificate = certificates_.back().get();
            elements_[i].status = JudgeElement(path, i, criteria.time, criteria.usages);
            // The revocation errors are one fewer than the elements, as the top has none.
            if (i < revocationErrors.size())
                elements_[i].status.errors |= revocationErrors[i];
            elementPointers_.push_back(&elements_[i]);
            // The chain's errors are the union of those of its elements, so this must be complete
            // before the simple chain copies it below.
            status.errors |= elements_[i].status.errors;
        }
        simpleChain_.status = status;
        simpleChain_.elementCount = static_cast<uint32_t>(elements_.size());
        simpleChain_.elements = elementPointers_.data();
        chainCount = 1;
        chains = &simpleChainPointer_;
    }

    /// Smaller is better.
    auto Rank() const
    {
        // Compared from left to right: a configured root outweighs everything else, then come
        // completeness, fewer distinct errors and a shorter path. A path to a configured root with
        // two errors thus precedes one to another root whose only error is that root. Two expired
        // certificates count as one error.
        return std::tuple(status.errors & kTrustUntrustedRoot, status.errors & kTrustPartialChain,
                          std::popcount(status.errors), elements_.size());
    }

    void AddAlternative(std::unique_ptr<Chain> alternative)
    {
        // Adding may move the pointer array, so the public pointer and count are set anew each
        // time.
        alternativePointers_.push_back(alternatives_.emplace_back(std::move(alternative)).get());
        lowerQualityCount = static_cast<uint32_t>(alternativePointers_.size());
        lowerQuality = alternativePointers_.data();
    }

private:
    std::vector<ContextHolder> certificates_;
    std::vector<ChainElement> elements_;
    std::vector<ChainElement*> elementPointers_;
    SimpleChain simpleChain_;
    // Points into the object itself, as do the public fields, so a Chain must stay where it was
    // made; it is passed on by unique_ptr.
    SimpleChain* const simpleChainPointer_ = &simpleChain_;
    std::vector<std::unique_ptr<Chain>> alternatives_;
    std::vector<const ChainContext*> alternativePointers_;
};

// Judges all paths in full before sorting, since the rank depends on their errors. There must be
// at least one path, because the first chain is taken unconditionally.
std::unique_ptr<Chain> ChooseChain(const std::vector<Path>& paths, const Criteria& criteria, bool keepAlternatives)
{
    std::vector<std::unique_ptr<Chain>> chains;
    chains.reserve(paths.size());
    for (const Path& path : paths)
        chains.push_back(std::make_unique<Chain>(path, criteria));
    // Stable, so that paths of equal rank keep the order in which they were found.
    std::stable_sort(chains.begin(), chains.end(),
                     [](const auto& first, const auto& second) { return first->Rank() < second->Rank(); });

    // Starts behind the best chain, which takes ownership of the others in order of rank. Without
    // the flag they are freed on return.
    for (size_t i = 1; keepAlternatives && i < chains.size(); ++i)
        chains.front()->AddAlternative(std::move(chains[i]));
    return std::move(chains.front());
}

} // namespace

// Success means that a chain was built, not that it is good: its errors are in its status. The
// caller owns the result and gives it back through CertFreeCertificateChain.
bool CertGetCertificateChain(void*, const CertContext* certificate, const FileTime* time, CertStore* additionalStore,
                             const ChainParameters* parameters, uint32_t flags, void*, const ChainContext** chain)
{
    return Call([&] {
        Require(parameters && chain);
        // Held to the end of the call, because the criteria refer to it and another thread may
        // replace the current one.
        const auto configuration = CurrentConfiguration();
        Certificates others;
        AppendCertificates(additionalStore, others);
        const Criteria criteria{*configuration,
                                configuration->TimeOrNow(time),
                                {parameters->requestedUsage.identifiers, parameters->requestedUsage.count},
                                (flags & kChainCheckRevocationExcludeRoot) != 0,
                                others};

        const std::vector<Path> paths = FindPaths(CertificateOf(certificate), configuration->roots, others);
        *chain = ChooseChain(paths, criteria, (flags & kChainReturnLowerQuality) != 0).release();
        return true;
    });
}

void CertFreeCertificateChain(const ChainContext* chain)
{
    // The cast reaches the destructor that also releases the certificate contexts and the
    // alternatives, so an alternative must not be freed by itself. Null does nothing.
    delete static_cast<const Chain*>(chain);
}

// The verdict is in the status; true only says that one was reached. Other errors of the chain,
// such as an expired certificate, do not enter into it.
bool CertVerifyCertificateChainPolicy(uint32_t policy, const ChainContext* chain, const PolicyParameters*,
                                      PolicyStatus* status)
{
    return Call([&] {
        Require(policy == kPolicyVendorRoot && chain && chain->chainCount > 0 && status);
        const SimpleChain& simpleChain = *chain->chains[0];
        *status = {.error = kErrorUntrustedRoot, .elementIndex = static_cast<int32_t>(simpleChain.elementCount) - 1};
        // An empty chain keeps the untrusted verdict, with element index -1; with three elements
        // the index would be 2, the top.
        if (simpleChain.elementCount == 0)
            return true;

        const Certificate& top = *CertificateOf(simpleChain.elements[simpleChain.elementCount - 1]->certificate);
        // The configuration of this moment, which may be newer than the one that the chain was
        // built with.
        const auto configuration = CurrentConfiguration();
        if (std::any_of(configuration->vendorRoots.begin(), configuration->vendorRoots.end(),
                        [&](const CertificatePtr& root) { return root->HasSameKey(top); }))
            *status = {};
        return true;
    });
}

} // namespace system_trust
