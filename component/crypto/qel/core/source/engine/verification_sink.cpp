/*
 * Steers a stage pointer through the nested parts of a verification, so that flags raised anywhere
 * land on the SignedData, the SignerInfo, the signer's chain or its timestamp, and chain events
 * reach the matching handler method. Ending an inner stage merges its last flags and returns the
 * pointer to the enclosing stage. Trust is noted as each signer ends and becomes a verdict when
 * the SignedData does.
 */
#include "verification_sink.h"

namespace crypto::qel {

QelResult QelVerificationSink::BeginSignedData(const QelSignedData& signedData)
{
    stage_ = &signedData_;
    signedData_ = {};
    trustedSignerSeen_ = false;
    return handler_.OnSignedDataStarted(signedData);
}

QelResult QelVerificationSink::EndSignedData(const QelSignedData& signedData, QelVerificationFlags flags)
{
    signedData_ |= flags;
    // Comes after the merge, so that errors passed in `flags` also withhold Trusted.
    signedData_.Set(QelVerificationFlag::Trusted, trustedSignerSeen_ && !QelHasErrors(signedData_));
    FinishSignedData(signedData_);
    return handler_.OnSignedDataChecked(signedData, signedData_);
}

QelResult QelVerificationSink::BeginSignerInfo(const QelSignerInfo& signerInfo)
{
    stage_ = &signer_.signerInfo;
    signer_ = {};
    return handler_.OnSignerInfoStarted(signerInfo);
}

QelResult QelVerificationSink::EndSignerInfo(const QelSignerInfo& signerInfo, std::uint64_t signingTime,
                                             QelVerificationFlags flags)
{
    stage_ = &signedData_;
    signer_.signerInfo |= flags;
    // Judged before FinishSigner, so whatever the derived class changes in the flags reaches the
    // handler but not the verdict on the SignedData. One trusted signer is enough: a later
    // untrusted one does not reset this.
    if (QelCombineSignerFlags(signer_).Has(QelVerificationFlag::Trusted))
        trustedSignerSeen_ = true;
    FinishSigner(signer_);
    return handler_.OnSignerInfoChecked(signerInfo, signingTime, signer_.content, signer_.timestamp,
                                        signer_.signerInfo);
}

void QelVerificationSink::EndContentChain(QelVerificationFlags flags)
{
    signer_.content |= flags;
    stage_ = &signer_.signerInfo;
}

void QelVerificationSink::EndTimestampChain(QelVerificationFlags flags)
{
    signer_.timestamp |= flags;
    stage_ = &signer_.signerInfo;
}

QelResult QelVerificationSink::OnSignCheckFailure(const AsndCertificate& child, const AsndCertificate& parentCandidate)
{
    return handler_.OnCertificateSignCheckFailure(child, parentCandidate);
}

QelResult QelVerificationSink::OnIncompleteChain(QelVerificationFlags flags, const QelCertificateChain& chain)
{
    AddFlags(flags);
    return InTimestamp() ? handler_.OnIncompleteTimestampChain(chain) : handler_.OnIncompleteContentChain(chain);
}

QelResult QelVerificationSink::OnCompleteChain(const QelCertificateChain& chain)
{
    return InTimestamp() ? handler_.OnCompleteTimestampChain(chain) : handler_.OnCompleteContentChain(chain);
}

QelResult QelVerificationSink::OnValidatedChain(const QelCertificateChain& chain, QelVerificationFlags flags)
{
    AddFlags(flags);
    return InTimestamp() ? handler_.OnValidatedTimestampChain(chain, flags)
                         : handler_.OnValidatedContentChain(chain, flags);
}

} // namespace crypto::qel
