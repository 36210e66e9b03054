// The verifier of TLS chains in which a presented certificate may be trusted, or distrusted, by its qel
// cross-signature.
#pragma once

#include <crypto/chain_verifier/trusted_certificate_provider.h>
#include <crypto/crypto_provider/chain_status.h>
#include <crypto/crypto_provider/key_purpose.h>
#include <crypto/qel/service.h>

namespace crypto::chain_verifier {

/// Requires the locator's IQelService, IHostNameConverter and ICurrentTimeProvider.
inline constexpr vyr::clsid_t kCertificateChainVerifierWithQelClassId = 0x191D3224;

enum class ChainValidationPolicy : std::uint32_t
{
    /// The only one that is supported.
    Default = 0,
};

struct ExternalCertificateInChain
{
    vyr::Bytes certificate;
    crypto_provider::ChainStatus status;
    /// Empty for a certificate that was not presented or has no cross-signature.
    qel::QelVerificationFlags qelFlags;
};

struct ExternalChainVerificationResult
{
    /// From the leaf up.
    vyr::vector_t<ExternalCertificateInChain> certificates;
    /// The chain is good when this has no error.
    crypto_provider::ChainStatus status;
    /// The contents octets of the OIDs of the valid policies.
    vyr::vector_t<vyr::Bytes> policies;
};

struct IChainVerificationResultHandler : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0x6C1E47B9;

    /// Called on the verifying thread for every chain, good or bad.
    virtual vyr::result_t OnChainVerificationResult(const ExternalChainVerificationResult& result) = 0;
};

/// Any number of threads may verify at once.
struct ICertificateChainVerifierWithQel : vyr::IObject
{
    static constexpr vyr::iid_t kIid = 0xDE9CDD3C;

    /// `certificates` are the presented DER bodies, the leaf first; `classId`, `creationOptions` and `purpose` go to
    /// the qel service. No issuer is downloaded and no X.509 revocation is checked. The verdicts go to the handler: sOK
    /// says only that the verification ran to its end, and sFalse that it was stopped, as it is after a minute.
    virtual vyr::result_t
    VerifyCertificateChainWithQel(crypto_provider::KeyPurpose keyPurpose, const qel::CertificateSet& certificates,
                                  std::uint32_t classId, qel::CreateVerifierOptions creationOptions,
                                  vyr::ByteRange purpose, ITrustedCertificateProvider* trustedCertificateProvider,
                                  const vyr::string_t& hostName, ChainValidationPolicy chainValidationPolicy,
                                  vyr::intrusive_ptr<IChainVerificationResultHandler> resultHandler) = 0;
};

} // namespace crypto::chain_verifier
