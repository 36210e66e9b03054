#include "path_finder.h"

#include <map>

namespace system_trust {

namespace {

/// Real chains have two to six certificates.
constexpr size_t kMaxPathLength = 16;
/// Cross-certification gives a certificate a few issuers; many more are an attempt to keep us busy.
constexpr size_t kMaxIssuersPerCertificate = 8;
/// These two end a search that depth and branching alone would let grow exponentially. Cross-certified real chains
/// give a handful of paths, and 256 signatures, each checked once for a pair, are every link among 16 certificates.
constexpr size_t kMaxPaths = 32;
constexpr size_t kMaxSignatureChecks = 256;

class PathFinder
{
public:
    PathFinder(const Certificates& roots, const Certificates& others) : roots_(roots), candidates_(roots)
    {
        // The roots come first, so that the limits cut off the other candidates.
        for (const CertificatePtr& other : others)
        {
            if (!Contains(roots, *other))
                candidates_.push_back(other);
        }
    }

    std::vector<Path> Find(const CertificatePtr& certificate)
    {
        Extend(certificate);
        return std::move(paths_);
    }

private:
    void Extend(const CertificatePtr& top)
    {
        current_.push_back(top);
        if (Contains(roots_, *top))
            paths_.push_back({current_, PathEnd::ConfiguredRoot});
        else if (IsIssuer(*top, *top))
            paths_.push_back({current_, PathEnd::OtherRoot});
        else if (!FollowIssuersOf(*top))
            paths_.push_back({current_, PathEnd::Partial});
        current_.pop_back();
    }

    /// False when there is none to follow.
    bool FollowIssuersOf(const Certificate& certificate)
    {
        size_t followed = 0;
        for (const CertificatePtr& candidate : candidates_)
        {
            if (current_.size() == kMaxPathLength || followed == kMaxIssuersPerCertificate ||
                paths_.size() == kMaxPaths)
                break;
            if (IsIssuer(*candidate, certificate) && !Contains(current_, *candidate))
            {
                ++followed;
                Extend(candidate);
            }
        }
        return followed > 0;
    }

    bool IsIssuer(const Certificate& issuer, const Certificate& certificate)
    {
        if (!certificate.NamesIssuer(issuer))
            return false;

        const std::pair link(&issuer, &certificate);
        if (const auto known = checkedLinks_.find(link); known != checkedLinks_.end())
            return known->second;
        if (checkedLinks_.size() == kMaxSignatureChecks)
            return false;
        return checkedLinks_[link] = certificate.IsSignedBy(issuer);
    }

    const Certificates& roots_;
    Certificates candidates_;
    Certificates current_;
    std::map<std::pair<const Certificate*, const Certificate*>, bool> checkedLinks_;
    std::vector<Path> paths_;
};

} // namespace

std::vector<Path> FindPaths(const CertificatePtr& certificate, const Certificates& roots, const Certificates& others)
{
    return PathFinder(roots, others).Find(certificate);
}

} // namespace system_trust
