// The callbacks through which the core reports every stage of its work, and asks how to go on.
#pragma once

#include <crypto/qel/core/records.h>
#include <crypto/qel/file_format.h>

namespace crypto::qel {

class QelRevocationChecker;

/// The two digests of an object: of what precedes its signature block (zeros without one), and of all of it.
struct QelDigests
{
    QelHashAlgorithm algorithm = qelHashAlgorithmInvalid;
    ByteSpan checkedContent;
    ByteSpan entireContent;
};

struct QelContentSizes
{
    std::uint64_t checkedContent = 0;
    std::uint64_t signatureContainer = 0;
    std::uint64_t entireContent = 0;
};

/// The index that OnRdbLoadFailed reports for the container itself.
inline constexpr std::int32_t kQelContainerIndex = -1;

/// Called on the caller's thread and never kept. A negative result ends the operation with that result.
class QelResultHandler
{
public:
    virtual ~QelResultHandler() = default;

    virtual QelResult OnVerifierCreated(vyr::range_t<const QelCertificateRecord> roots,
                                        const QelRevocationChecker* checker) noexcept = 0;
    virtual QelResult OnRevocationCheckerCreated(vyr::range_t<const QelTrustAnchor> anchors) noexcept = 0;
    virtual QelResult OnContentProcessed(const QelContentSizes& sizes, const QelDigests& digests,
                                         ByteSpan purpose) noexcept = 0;
    /// Once for every signer tried, of a catalogue that lists the object.
    virtual QelResult OnHashFound(const QelCatalogueSigner& signer, QelVerificationFlags hashFlags) noexcept = 0;
    virtual QelResult OnSignerInfoStarted(const QelSignerInfo& signerInfo) noexcept = 0;
    virtual QelResult OnCertificateSignCheckFailure(const AsndCertificate& child,
                                                    const AsndCertificate& parentCandidate) noexcept = 0;
    virtual QelResult OnCompleteContentChain(const QelCertificateChain& chain) noexcept = 0;
    virtual QelResult OnIncompleteContentChain(const QelCertificateChain& chain) noexcept = 0;
    virtual QelResult OnCompleteTimestampChain(const QelCertificateChain& chain) noexcept = 0;
    virtual QelResult OnIncompleteTimestampChain(const QelCertificateChain& chain) noexcept = 0;
    virtual QelResult OnValidatedContentChain(const QelCertificateChain& chain,
                                              QelVerificationFlags flags) noexcept = 0;
    virtual QelResult OnValidatedTimestampChain(const QelCertificateChain& chain,
                                                QelVerificationFlags flags) noexcept = 0;
    virtual QelResult OnSignerInfoChecked(const QelSignerInfo& signerInfo, std::uint64_t signingTime,
                                          QelVerificationFlags contentFlags, QelVerificationFlags timestampFlags,
                                          QelVerificationFlags signerInfoFlags) noexcept = 0;
    /// Asked before every SignerInfo, the first too, but not while a catalogue is loaded.
    virtual bool IsNextSignerInfoRequired() noexcept = 0;
    /// Also for a SignedData of an embedded signature that could not be parsed; the record is then empty.
    virtual QelResult OnSignedDataStarted(const QelSignedData& signedData) noexcept = 0;
    virtual QelResult OnSignedDataChecked(const QelSignedData& signedData, QelVerificationFlags flags) noexcept = 0;
    /// Asked before every SignedData of an embedded signature, the first too.
    virtual bool IsNextSignedDataRequired() noexcept = 0;
    /// For an object with a signature block, and for a catalogue that is being loaded.
    virtual QelResult OnEmbeddedSignatureChecked(QelVerificationFlags flags) noexcept = 0;
    virtual QelResult OnFinalResult(bool trusted) noexcept = 0;
    /// Before each revocation database is verified with this handler.
    virtual void Reset() noexcept = 0;
    /// A negative result only leaves this database out.
    virtual QelResult OnRevocationDbLoad(const QelRevocationDb& database) noexcept = 0;
    virtual QelResult OnFileFormat(QelFileFormat format) noexcept = 0;
    virtual void OnRdbLoadFailed(const char* message, ByteSpan rootSerial, std::int32_t databaseIndex,
                                 QelResult result) noexcept = 0;
    /// For a root that is malformed, unfit to be one, or repeats a serial number. The result is not used.
    virtual QelResult OnCertificateParsingFailed(std::uint32_t certificateIndex, ByteSpan der) noexcept = 0;
    /// Before the digests are extended with the additional content.
    virtual QelResult OnAdditionalContent(ByteSpan additionalContent, const QelDigests& digests) noexcept = 0;
    /// Once for every group of a trusted catalogue, before the catalogue is kept.
    virtual QelResult OnHashContainer(const QelHashGroup& group) noexcept = 0;
    /// Whether to verify the signers of a SignedData that does not match the object.
    virtual bool IsSignedDataVerificationRequiredForcedly(QelVerificationFlags contentFlags) noexcept = 0;
};

} // namespace crypto::qel
