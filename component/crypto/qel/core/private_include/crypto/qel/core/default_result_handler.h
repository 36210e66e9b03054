// The result handler that keeps the best verdict of a verification, and stops at the first trusted signature.
#pragma once

#include <crypto/qel/core/flag_ranking.h>
#include <crypto/qel/core/result_handler.h>

namespace crypto::qel {

struct QelVerificationOutcome
{
    std::uint64_t checkedContentSize = 0;
    std::uint64_t embeddedSignatureContainerSize = 0;
    QelVerificationFlags flags;
    QelFileFormat fileFormat = qelFileFormatUnspecified;
};

/// Serves one verification, or one more after each Reset. A derived handler forwards what it overrides.
class QelDefaultResultHandler : public QelResultHandler
{
public:
    QelVerificationOutcome GetVerificationOutcome() const noexcept;

    QelResult OnContentProcessed(const QelContentSizes& sizes, const QelDigests& digests,
                                 ByteSpan purpose) noexcept override;
    QelResult OnHashFound(const QelCatalogueSigner& signer, QelVerificationFlags hashFlags) noexcept override;
    QelResult OnSignerInfoChecked(const QelSignerInfo& signerInfo, std::uint64_t signingTime,
                                  QelVerificationFlags contentFlags, QelVerificationFlags timestampFlags,
                                  QelVerificationFlags signerInfoFlags) noexcept override;
    bool IsNextSignerInfoRequired() noexcept override;
    QelResult OnSignedDataStarted(const QelSignedData& signedData) noexcept override;
    QelResult OnSignedDataChecked(const QelSignedData& signedData, QelVerificationFlags flags) noexcept override;
    bool IsNextSignedDataRequired() noexcept override;
    // These two fail with qelErrInvalidState when the verdict contradicts what was reported before it.
    QelResult OnEmbeddedSignatureChecked(QelVerificationFlags flags) noexcept override;
    QelResult OnFinalResult(bool trusted) noexcept override;
    void Reset() noexcept override;
    QelResult OnFileFormat(QelFileFormat format) noexcept override;

    QelResult OnVerifierCreated(vyr::range_t<const QelCertificateRecord>, const QelRevocationChecker*) noexcept override
    {
        return qelOk;
    }
    QelResult OnRevocationCheckerCreated(vyr::range_t<const QelTrustAnchor>) noexcept override { return qelOk; }
    QelResult OnSignerInfoStarted(const QelSignerInfo&) noexcept override { return qelOk; }
    QelResult OnCertificateSignCheckFailure(const AsndCertificate&, const AsndCertificate&) noexcept override
    {
        return qelOk;
    }
    QelResult OnCompleteContentChain(const QelCertificateChain&) noexcept override { return qelOk; }
    QelResult OnIncompleteContentChain(const QelCertificateChain&) noexcept override { return qelOk; }
    QelResult OnCompleteTimestampChain(const QelCertificateChain&) noexcept override { return qelOk; }
    QelResult OnIncompleteTimestampChain(const QelCertificateChain&) noexcept override { return qelOk; }
    QelResult OnValidatedContentChain(const QelCertificateChain&, QelVerificationFlags) noexcept override
    {
        return qelOk;
    }
    QelResult OnValidatedTimestampChain(const QelCertificateChain&, QelVerificationFlags) noexcept override
    {
        return qelOk;
    }
    QelResult OnRevocationDbLoad(const QelRevocationDb&) noexcept override { return qelOk; }
    void OnRdbLoadFailed(const char*, ByteSpan, std::int32_t, QelResult) noexcept override {}
    QelResult OnCertificateParsingFailed(std::uint32_t, ByteSpan) noexcept override { return qelOk; }
    QelResult OnAdditionalContent(ByteSpan, const QelDigests&) noexcept override { return qelOk; }
    QelResult OnHashContainer(const QelHashGroup&) noexcept override { return qelOk; }
    bool IsSignedDataVerificationRequiredForcedly(QelVerificationFlags) noexcept override { return false; }

private:
    struct State
    {
        QelSignerFlags current; ///< The best signer of the SignedData being checked.
        QelSignedDataFlags bestSignedData;
        QelVerificationFlags embedded;
        QelSignerFlags bestHash;
        QelContentSizes sizes;
        bool validSignerInfoSeen = false;
        bool validSignedDataSeen = false;
        QelFileFormat fileFormat = qelFileFormatUnspecified;
    };

    State state_;
};

} // namespace crypto::qel
