// Arranges the certificates that a peer presented into every path that leads up from its own.
#pragma once

#include "internal_certificates_chain.h"

#include <internal/crypto_provider/certificate_digest_verifier.h>
#include <internal/crypto_provider/pkcs_processor.h>

#include <functional>
#include <map>

namespace crypto::chain_verifier {

/// Serves one enumeration.
class CandidateChainEnumerator
{
public:
    /// Mutual cross-signatures give a number of paths that is exponential in the number of certificates.
    static constexpr std::size_t kMaxChains = 1000;

    /// `isOutOfTime` is asked before each signature check.
    CandidateChainEnumerator(vyr::ITracer* tracer, vyr::intrusive_ptr<crypto_provider::IDigestVerifier> digestVerifier,
                             std::function<bool()> isOutOfTime);

    /// `presented` starts with the leaf. On success there is at least one chain, each of its links is confirmed by a
    /// signature, and its status is the union of its elements'. The path of first choices comes first.
    vyr::result_t Enumerate(ICryptoProvider& cryptoProvider, const ChainElements& presented,
                            vyr::vector_t<InternalCertificatesChain>& chains);

private:
    vyr::result_t FillStore(const ChainElements& presented);
    /// Whether the chain needs no parent, because of its size or because the trust of its top is already decided.
    bool IsFinished(const InternalCertificatesChain& chain) const;
    /// The first `maxCount` presented certificates, not yet in the chain, that signed its top.
    vyr::result_t FindIssuers(const InternalCertificatesChain& chain, std::size_t maxCount, ChainElements& issuers);
    vyr::result_t GetIssuerName(ICertificate& child, crypto_provider::X501Name& name) const;
    bool HasSubject(ICertificate& candidate, crypto_provider::X501Name& name) const;

    vyr::TracerHolder tracer_;
    crypto_provider::PkcsProcessor parser_;
    crypto_provider::CertificateDigestVerifier digestVerifier_;
    std::function<bool()> isOutOfTime_;
    bool outOfTime_ = false;
    vyr::intrusive_ptr<ICertificateStore> store_;
    std::map<const ICertificate*, InternalCertificateInChain> elements_;
};

} // namespace crypto::chain_verifier
