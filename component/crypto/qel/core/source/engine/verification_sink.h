// Collects the flags of each stage while a SignedData is verified, and tells the result handler.
#pragma once

#include <crypto/qel/core/flag_ranking.h>

#include "chain_validation.h"
#include "signature_cache.h"
#include "verifier_state.h"

namespace crypto::qel {

/// The stages nest: a SignedData holds SignerInfos, and each of those its signer's chain and then its timestamp. What
/// becomes of a signer is left to the derived class.
class QelVerificationSink
{
public:
    QelVerificationSink(const QelVerificationSink&) = delete;
    QelVerificationSink& operator=(const QelVerificationSink&) = delete;

    const QelVerifier& GetVerifier() const { return verifier_; }
    QelChainKind GetChainKind() const { return InTimestamp() ? QelChainKind::Timestamp : contentChainKind_; }
    /// Adds to the flags of the current stage.
    void AddFlags(QelVerificationFlags flags) { *stage_ |= flags; }
    /// Whether nothing is wrong with the current signer so far.
    bool IsChainStateValid() const { return !QelHasErrors(signer_.content | signer_.timestamp | signer_.signerInfo); }

    QelResult BeginSignedData(const QelSignedData& signedData);
    QelResult EndSignedData(const QelSignedData& signedData, QelVerificationFlags flags);
    QelResult BeginSignerInfo(const QelSignerInfo& signerInfo);
    QelResult EndSignerInfo(const QelSignerInfo& signerInfo, std::uint64_t signingTime, QelVerificationFlags flags);
    void BeginContentChain() { stage_ = &signer_.content; }
    void EndContentChain(QelVerificationFlags flags);
    void BeginTimestampChain() { stage_ = &signer_.timestamp; }
    virtual void EndTimestampChain(QelVerificationFlags flags);

    /// Whether `issuer` signed `subject`; each pair is checked once for all the signers that the sink sees.
    QelResult VerifyCertificateSignature(const AsndCertificate& issuer, const AsndCertificate& subject)
    {
        return signatures_.VerifyCertificateSignature(issuer, subject);
    }
    QelResult OnSignCheckFailure(const AsndCertificate& child, const AsndCertificate& parentCandidate);
    QelResult OnIncompleteChain(QelVerificationFlags flags, const QelCertificateChain& chain);
    QelResult OnCompleteChain(const QelCertificateChain& chain);
    QelResult OnValidatedChain(const QelCertificateChain& chain, QelVerificationFlags flags);

    virtual bool AskNextSignerInfo() = 0;
    /// Whether the leaf of a valid chain may sign what is being verified: its purposes, then the revocation of the
    /// object. Adds to `flags`.
    virtual QelResult CheckSigner(const AsndCertificate& leaf, const AsndCertificate& root,
                                  QelVerificationFlags& flags) = 0;

protected:
    QelVerificationSink(const QelVerifier& verifier, QelChainKind contentChainKind, QelResultHandler& handler)
        : verifier_(verifier), contentChainKind_(contentChainKind), handler_(handler)
    {}
    ~QelVerificationSink() = default;

    QelResultHandler& Handler() const { return handler_; }

    /// May change the flags before the handler sees them.
    virtual void FinishSigner(QelSignerFlags& flags) = 0;
    /// `flags` has Trusted when nothing is wrong with the SignedData and one of its signers is trusted.
    virtual void FinishSignedData(QelVerificationFlags flags) = 0;

private:
    bool InTimestamp() const { return stage_ == &signer_.timestamp; }

    const QelVerifier& verifier_;
    QelChainKind contentChainKind_;
    QelResultHandler& handler_;
    QelSignerFlags signer_;
    QelVerificationFlags signedData_;
    QelVerificationFlags* stage_ = &signedData_;
    bool trustedSignerSeen_ = false;
    QelSignatureCache signatures_;
};

} // namespace crypto::qel
