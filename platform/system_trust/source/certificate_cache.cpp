#include "certificate_cache.h"

#include <map>
#include <mutex>

namespace system_trust {

namespace {

/// Together these keep the cache within a few megabytes whatever the input: 2 MiB of encodings and their decoded forms.
/// More certificates than the roots and CAs that a long run of files names, so that the cache seldom starts afresh.
constexpr size_t kMaxCertificates = 256;
/// Certificates in use take one to two kB (the largest of the system's roots 2 kB); a longer one is decoded each time
/// it comes, and never displaces the others.
constexpr size_t kMaxCertificateSize = 8 * 1024;

class CertificateCache
{
public:
    CertificatePtr Find(ByteView der)
    {
        const std::lock_guard lock(mutex_);
        const auto found = certificates_.find(DerKey(der));
        return found == certificates_.end() ? nullptr : found->second;
    }

    /// A full cache starts afresh: those that recur are back at once.
    void Add(const CertificatePtr& certificate)
    {
        const std::lock_guard lock(mutex_);
        if (certificates_.size() == kMaxCertificates)
            certificates_.clear();
        certificates_.emplace(DerKey(certificate->Der()), certificate);
    }

private:
    std::mutex mutex_;
    std::map<std::string_view, CertificatePtr> certificates_; ///< A key points into its certificate.
};

} // namespace

CertificatePtr DecodeCertificate(ByteView der)
{
    // Never destroyed: at exit OpenSSL may be gone already.
    static CertificateCache* const cache = new CertificateCache;

    CertificatePtr certificate = cache->Find(der);
    if (!certificate)
    {
        certificate = std::make_shared<Certificate>(der);
        if (der.size() <= kMaxCertificateSize)
            cache->Add(certificate);
    }
    return certificate;
}

} // namespace system_trust
