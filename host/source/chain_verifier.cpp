/*
 * Supplies what the verification of a certificate chain looks up in the host's locator, along with
 * a source of trusted roots. Revocation checking, host name conversion and HTTP clients come from
 * the host's own classes, while the HTTP cache and the certificate store are created by class
 * identifier through the host, each with its limits. The trust anchors are not registered:
 * CreateTrustAnchors returns them to its caller.
 */
#include <crypto/chain_verifier/http_cache.h>
#include <crypto/crypto_provider/certificate_store.h>
#include <host/certificate_checker.h>
#include <host/chain_verifier.h>
#include <host/host_name_converter.h>
#include <host/http_client.h>
#include <host/revocation_checker.h>
#include <vyr/manage_exception.h>

namespace host {

using namespace crypto::chain_verifier;

namespace {

// Servers decide what is downloaded, so both places where it ends up are bounded. A verification downloads an issuer
// or two, each a few kB: the cache keeps sixteen of the largest responses, the store many chains' worth.
constexpr std::uint64_t kMaxCacheSize = 16 * kDefaultMaxResponseSize;
constexpr std::uint64_t kMaxStoredCertificates = 1000;

class TrustAnchors : public vyr::Implements<IContextTrustedCertificateProvider>
{
public:
    explicit TrustAnchors(const std::vector<std::string>& roots) { checker_->AddRoots(roots); }

    vyr::result_t FindParentCertificates(std::uint32_t, const vyr::ByteRange& child,
                                         CertificateBodies& parents) override
    try
    {
        // The lookup fills views, which do not own their bytes, so each one is copied before it
        // goes to the caller.
        vyr::vector_t<vyr::ByteRange> views;
        VYR_PASS_IF_FAILED(checker_->FindParentCertificates(child, &views));
        // Cleared only after the lookup has succeeded: on a failure the caller's list stays as it
        // was.
        parents.clear();
        for (const vyr::ByteRange view : views)
            parents.push_back(vyr::ToBytes(view));
        return vyr::sOK;
    }
    VYR_CATCH_ALL(vyr::TracerHolder())

private:
    vyr::intrusive_ptr<CertificateChecker> checker_ = vyr::MakeObject<CertificateChecker>();
};

} // namespace

void RegisterChainServices(const Host& host, const std::vector<std::string>& crls,
                           const CertificateBodies& certificates)
{
    using namespace crypto::crypto_provider;

    ServiceLocator& locator = host.GetLocator();
    locator.Register<ICertificatesRevocationChecker>(CreateRevocationChecker(crls, certificates));
    locator.Register<IHostNameConverter>(CreateHostNameConverter());
    locator.Register<IHttpClientFactory>(CreateHttpClientFactory());

    // One entry may take a sixteenth of the total at most, so a single large response cannot fill
    // the cache.
    HttpCacheSettings cacheSettings{.maxTotalSizeBytes = kMaxCacheSize, .maxEntrySizeBytes = kDefaultMaxResponseSize};
    locator.Register<IHttpCache>(host.Create<IHttpCache>(kHttpCacheClassId, &cacheSettings));
    CertificateStoreSettings storeSettings{.maxCertCount = kMaxStoredCertificates};
    locator.Register<ICertificateStore>(host.Create<ICertificateStore>(kCertificateStoreClassId, &storeSettings));
}

vyr::intrusive_ptr<IContextTrustedCertificateProvider> CreateTrustAnchors(const std::vector<std::string>& roots)
{
    return vyr::MakeObject<TrustAnchors>(roots);
}

} // namespace host
