// The operations through which the verifiers reach certificates, chains, policy checks and the system's own checks.
#pragma once

#include <crypto/crypto_provider/certificate_checker.h>
#include <crypto/crypto_provider/certificate_store.h>
#include <crypto/crypto_provider/provider_result.h>
#include <internal/crypto_provider/catalogue_verifier.h>
#include <internal/crypto_provider/certificate_status_getter.h>
#include <internal/crypto_provider/path_validator.h>

#include <span>

namespace vyr {
struct IServiceLocator;
}

namespace vyr::detail {
class ObjectCreationArgs;
}

namespace crypto::crypto_provider {

enum class ChainPolicy : std::uint32_t
{
    /// Path validation for code signing.
    Content = 0,
    /// Path validation for time stamping.
    Timestamp = 1,
    /// The chain ends in a root of the system's vendor.
    SystemRoot = 2,
    /// No elliptic-curve issuer passes for another by forged curve parameters.
    Cve_2020_0601 = 3,
};

/// May be used from several threads at once, as far as the objects handed to it are not shared.
struct ICryptoProvider : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xEE8F20BD;

    virtual vyr::result_t CreateCertificate(vyr::ByteRange body, ICertificate** certificate) = 0;
    /// Empty, in memory and unbounded.
    virtual vyr::result_t CreateCertificateStore(ICertificateStore** store) = 0;
    virtual vyr::result_t OpenSystemCertificateStore(const vyr::u16string_t& name, std::uint32_t flags,
                                                     ICertificateStore** store) = 0;
    virtual vyr::result_t GetCatalogueVerifier(ICatalogueVerifier** verifier) = 0;

    /// Builds with the module's own builder, and with the system's engine when the checker's answers decide no chain.
    /// The store, the checker and the provider may be null. An exception of the system's engine passes through.
    virtual vyr::result_t BuildCertificateChain(ICertificate* certificate, ICertificateStore* untrustedStore,
                                                const VerificationTimeStamp& timeToCheck,
                                                bool allowNetworkUsageForUrlRetrieval, vyr::IObject* checker,
                                                ITrustedCertificateProvider* trustedProvider, ChainType chainType,
                                                ICertificateChains** chains) = 0;

    /// The system's verdict on the file's embedded signature. A failure may come with a result object too.
    virtual vyr::result_t VerifyFileSignature(const VerifiedFile& file, bool allowNetworkRetrieval,
                                              IFileVerificationResult** result) = 0;
    /// sOK, Revoked, RevocationCheckSkipped (no list tells) or RevocationUnknown (the check could not start or end, or
    /// a list that names a certificate cannot be verified), as of `time.time`; the store may be null; a zero time means
    /// now. In a timestamp's chain a revocation that may be for a compromise of the key counts as of `time.now` too.
    /// `distrusted` are the encodings of the store's certificates that the caller's checker distrusts at that time: a
    /// list's signer whose path holds one counts for nothing.
    virtual vyr::result_t VerifyChainRevocation(ICertificateChain* chain, ICertificateStore* additionalStore,
                                                const VerificationTimeStamp& time, ChainType chainType,
                                                bool allowNetworkRetrieval, std::span<const vyr::Bytes> distrusted) = 0;
    /// sOK when the chain satisfies the policy. Path validation also adds its findings to the chain's status.
    virtual vyr::result_t VerifyChainPolicy(ChainPolicy policy, ICertificateChain* chain,
                                            vyr::datetime::TimeValue time) = 0;
    /// sOK when the chain ends in a root of the system's vendor.
    virtual vyr::result_t IsSystemRoot(ICertificateChain* chain) = 0;

    /// A chain of the DER bodies, leaf first, as they are: no signature is verified.
    virtual vyr::result_t WrapExistingChain(const vyr::vector_t<vyr::ByteRange>& bodies, ChainStatus status,
                                            ICertificateChain** chain) = 0;
    virtual vyr::result_t WrapExistingChains(const ChainList& chains, ChainsOrigin origin,
                                             ICertificateChains** collection) = 0;
    virtual vyr::result_t CreateCertificatePathValidator(ICertificatePathValidator** validator) = 0;
};

namespace uefi {

/// The provider that verifies no files and checks no revocation. It needs only a tracer, from the creator's locator.
vyr::intrusive_ptr<ICryptoProvider> CreateCryptoProvider(const vyr::detail::ObjectCreationArgs& args);

} // namespace uefi

namespace winapi {

/// The provider that also asks the system trust layer. The locator must have a tracer, and may offer
/// ISystemCatalogSearch and ICrlRetrievalSettings. Throws on failure.
vyr::intrusive_ptr<ICryptoProvider> CreateCryptoProvider(vyr::IServiceLocator* locator);

} // namespace winapi
} // namespace crypto::crypto_provider
