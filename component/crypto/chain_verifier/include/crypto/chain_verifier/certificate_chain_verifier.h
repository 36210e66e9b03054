// The verifier of the certificates that a TLS server presents.
#pragma once

#include <crypto/chain_verifier/chain_result.h>
#include <crypto/chain_verifier/trusted_certificate_provider.h>
#include <vyr/flags.h>
#include <vyr/string.h>

namespace crypto::chain_verifier {

enum class ChainPolicyFlag : std::uint32_t
{
    /// Fetch issuers from the caIssuers locations of the authority-information-access extension.
    DownloadIssuers = 0x1,
    /// Also build on every chain without its top, which finds an anchor that the server's last certificates pass by.
    BuildShorterChains = 0x2,
    /// Set by default and read by nothing.
    Reserved = 0x4,
    /// A trusted certificate ends a chain even when it is not self-signed.
    TrustIntermediates = 0x8,
};
VYR_DECLARE_FLAGS(ChainVerificationPolicy, ChainPolicyFlag);

inline constexpr std::uint32_t kNoRevocationCheck = 0;
inline constexpr std::uint32_t kDefaultRevocationCheckPolicy = 7;

struct CertificateChainVerifierSettings
{
    ChainVerificationPolicy chainVerificationPolicy =
        ChainPolicyFlag::DownloadIssuers | ChainPolicyFlag::BuildShorterChains | ChainPolicyFlag::Reserved;
    /// Any value but kNoRevocationCheck is passed to the host's revocation service, and means what that says.
    std::uint32_t revocationCheckPolicy = kDefaultRevocationCheckPolicy;
    /// For one verification, by the host's clock. A minute leaves room for issuers that slow servers deliver, each
    /// download having a third of it.
    std::uint32_t timeoutMs = 60000;

    bool operator==(const CertificateChainVerifierSettings&) const = default;
};

/// Any number of threads may verify at once.
struct ICertificateChainVerifier : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x213AA894;

    /// `certificates` holds the server's DER bodies, its own first, and receives the best chain from leaf to root.
    /// An empty `hostName` skips the check of the name. sOK says only that the verification ran, to its end or to its
    /// deadline: the verdict is `verificationResult`. A failure leaves both outputs alone.
    virtual vyr::result_t
    VerifyCertificateChainForSslPolicy(CertificateBodies& certificates,
                                       IContextTrustedCertificateProvider* trustedCertificateProvider,
                                       std::uint32_t trustedCertificateProviderContext, const vyr::string_t& hostName,
                                       vyr::ByteRange ocspResponse, ChainResult* verificationResult) = 0;
};

struct ICertificateChainVerifierSettings : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x9AFDC7EE;

    /// Verifications under way keep the settings that they started with.
    virtual vyr::result_t SetSettings(const CertificateChainVerifierSettings* settings) = 0;
    virtual vyr::result_t GetSettings(CertificateChainVerifierSettings* settings) = 0;
};

/// Its creation takes optional CertificateChainVerifierSettings. Whatever they say, it requires the locator's
/// ICertificateStore, IHttpCache, ICertificatesRevocationChecker, IHostNameConverter and ICurrentTimeProvider.
inline constexpr vyr::clsid_t kCertificateChainVerifierClassId = 0x4945314F;

} // namespace crypto::chain_verifier
