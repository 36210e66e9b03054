// The result handler of every core call: it traces each event and leaves all decisions to the core's default handler.
#pragma once

#include <crypto/qel/core/default_result_handler.h>
#include <vyr/tracer.h>

namespace crypto::qel::common_objects {

/// Serves one call.
class VerificationResultHandlerImpl final : public QelDefaultResultHandler
{
public:
    // Binds the handler to the tracer that the overrides write to; the base is
    // default-constructed.
    explicit VerificationResultHandlerImpl(vyr::ITracer* tracer) noexcept : tracer_(tracer) {}

    // The overrides are noexcept, so an exception that escapes one while it builds its text ends
    // the program. Those that return a QelResult hand back the base's result as it is.
    QelResult OnVerifierCreated(vyr::range_t<const QelCertificateRecord> roots,
                                const QelRevocationChecker* checker) noexcept override;
    QelResult OnRevocationCheckerCreated(vyr::range_t<const QelTrustAnchor> anchors) noexcept override;
    QelResult OnContentProcessed(const QelContentSizes& sizes, const QelDigests& digests,
                                 ByteSpan purpose) noexcept override;
    QelResult OnHashFound(const QelCatalogueSigner& signer, QelVerificationFlags hashFlags) noexcept override;
    QelResult OnSignerInfoStarted(const QelSignerInfo& signerInfo) noexcept override;
    QelResult OnCertificateSignCheckFailure(const AsndCertificate& child,
                                            const AsndCertificate& parentCandidate) noexcept override;
    // This and the next three chain events differ only in the title they give
    // LogCertificateChain() and in the base method they call.
    QelResult OnCompleteContentChain(const QelCertificateChain& chain) noexcept override;
    QelResult OnIncompleteContentChain(const QelCertificateChain& chain) noexcept override;
    QelResult OnCompleteTimestampChain(const QelCertificateChain& chain) noexcept override;
    QelResult OnIncompleteTimestampChain(const QelCertificateChain& chain) noexcept override;
    QelResult OnValidatedContentChain(const QelCertificateChain& chain, QelVerificationFlags flags) noexcept override;
    QelResult OnValidatedTimestampChain(const QelCertificateChain& chain, QelVerificationFlags flags) noexcept override;
    QelResult OnSignerInfoChecked(const QelSignerInfo& signerInfo, std::uint64_t signingTime,
                                  QelVerificationFlags contentFlags, QelVerificationFlags timestampFlags,
                                  QelVerificationFlags signerInfoFlags) noexcept override;
    // By its trace text, false stops the verification of the current SignedData.
    bool IsNextSignerInfoRequired() noexcept override;
    QelResult OnSignedDataStarted(const QelSignedData& signedData) noexcept override;
    QelResult OnSignedDataChecked(const QelSignedData& signedData, QelVerificationFlags flags) noexcept override;
    // False stops the whole payload, a wider step than a false from IsNextSignerInfoRequired().
    bool IsNextSignedDataRequired() noexcept override;
    QelResult OnEmbeddedSignatureChecked(QelVerificationFlags flags) noexcept override;
    QelResult OnFinalResult(bool trusted) noexcept override;
    // Resets the base only; the tracer is kept, so later events are still traced.
    void Reset() noexcept override;
    QelResult OnRevocationDbLoad(const QelRevocationDb& database) noexcept override;
    QelResult OnFileFormat(QelFileFormat format) noexcept override;
    // `message` may be null and `rootSerial` empty. Unlike the other events that report a problem,
    // this one returns nothing, so `result` is passed on but can't be answered.
    void OnRdbLoadFailed(const char* message, ByteSpan rootSerial, std::int32_t databaseIndex,
                         QelResult result) noexcept override;
    // `der` may be empty or have null data; its size is traced all the same.
    QelResult OnCertificateParsingFailed(std::uint32_t certificateIndex, ByteSpan der) noexcept override;
    QelResult OnAdditionalContent(ByteSpan additionalContent, const QelDigests& digests) noexcept override;
    QelResult OnHashContainer(const QelHashGroup& group) noexcept override;
    // True asks for the signed data to be verified, false keeps the default workflow.
    bool IsSignedDataVerificationRequiredForcedly(QelVerificationFlags contentFlags) noexcept override;

private:
    using Base = QelDefaultResultHandler;

    // Touches nothing but the trace; the caller still has to forward the chain to the base.
    void LogCertificateChain(const QelCertificateChain& chain, const char* title) const noexcept;

    vyr::TracerHolder tracer_;
};

} // namespace crypto::qel::common_objects
