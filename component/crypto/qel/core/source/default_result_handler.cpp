/*
 * Gathers the reports of a verification and reduces them to one outcome. For each signed data the
 * best signer is kept in `current`, and the best signed data and best catalogue hit are kept
 * beside it. Two flags record whether a valid signer and a valid signed data were seen; they end
 * the search early and check the engine's verdicts. State builds up until Reset, so
 * GetVerificationOutcome belongs after the last report.
 */
#include <crypto/qel/core/default_result_handler.h>

namespace crypto::qel {

using enum QelVerificationFlag;

QelVerificationOutcome QelDefaultResultHandler::GetVerificationOutcome() const noexcept
{
    const QelVerificationFlags embedded =
        QelCombineFlags(QelCombineSignedDataFlags(state_.bestSignedData), state_.embedded);
    const QelVerificationFlags catalogue = QelCombineUpToFirstFailure(state_.bestHash);
    // The embedded signature stands unless the catalogue result is better.
    const QelVerificationFlags flags = QelIsBetterVerificationFlags(catalogue, embedded) ? catalogue : embedded;

    // A catalogue vouches for the whole object, with any block that it may carry.
    if (flags.HasAll(Trusted | Catalog))
        return {state_.sizes.entireContent, 0, flags, state_.fileFormat};
    return {state_.sizes.checkedContent, state_.sizes.signatureContainer, flags, state_.fileFormat};
}

QelResult QelDefaultResultHandler::OnContentProcessed(const QelContentSizes& sizes, const QelDigests&,
                                                      ByteSpan) noexcept
{
    state_.sizes = sizes;
    return qelOk;
}

QelResult QelDefaultResultHandler::OnHashFound(const QelCatalogueSigner& signer,
                                               QelVerificationFlags hashFlags) noexcept
{
    // Empty flags stay empty, so that a hit without any finding is not marked as signed.
    if (!hashFlags.Empty())
        hashFlags |= Signed | Catalog;
    QelKeepBetter(state_.bestHash, {signer.contentFlags, signer.timestampFlags, hashFlags});
    return qelOk;
}

QelResult QelDefaultResultHandler::OnSignerInfoChecked(const QelSignerInfo&, std::uint64_t,
                                                       QelVerificationFlags contentFlags,
                                                       QelVerificationFlags timestampFlags,
                                                       QelVerificationFlags signerInfoFlags) noexcept
{
    // Signed and Embedded are added even when the signer fails, so the outcome still shows that a
    // signature was there.
    const QelSignerFlags flags{contentFlags | Signed | Embedded, timestampFlags, signerInfoFlags};
    if (QelCombineSignerFlags(flags).Has(Trusted))
        state_.validSignerInfoSeen = true;
    QelKeepBetter(state_.current, flags);
    return qelOk;
}

// One trusted signer settles a signed data, and the rest need not be checked.
bool QelDefaultResultHandler::IsNextSignerInfoRequired() noexcept
{
    return !state_.validSignerInfoSeen;
}

// Just the signer state starts afresh. validSignedDataSeen and the best results carry over from
// earlier signed data.
QelResult QelDefaultResultHandler::OnSignedDataStarted(const QelSignedData&) noexcept
{
    state_.current = {};
    state_.validSignerInfoSeen = false;
    return qelOk;
}

QelResult QelDefaultResultHandler::OnSignedDataChecked(const QelSignedData&, QelVerificationFlags flags) noexcept
{
    // A trusted signer is not enough: the signed data itself must be trusted as well.
    if (state_.validSignerInfoSeen && flags.Has(Trusted))
        state_.validSignedDataSeen = true;
    // Repeated here for a signed data that had no signer reported, whose `current` is still empty.
    state_.current.content |= Signed | Embedded;
    QelKeepBetter(state_.bestSignedData, {state_.current, flags});
    return qelOk;
}

bool QelDefaultResultHandler::IsNextSignedDataRequired() noexcept
{
    return !state_.validSignedDataSeen;
}

QelResult QelDefaultResultHandler::OnEmbeddedSignatureChecked(QelVerificationFlags flags) noexcept
{
    // The verdict must agree with what was seen. Trusted without a valid signed data, or the
    // reverse, is an error, and the flags are then not stored.
    if (flags.Has(Trusted) != state_.validSignedDataSeen)
        return qelErrInvalidState;
    state_.embedded = flags;
    return qelOk;
}

QelResult QelDefaultResultHandler::OnFinalResult(bool trusted) noexcept
{
    // Checked in one direction, because a trusted result without a valid embedded signature can
    // come from a catalogue.
    return !trusted && state_.validSignedDataSeen ? qelErrInvalidState : qelOk;
}

void QelDefaultResultHandler::Reset() noexcept
{
    state_ = {};
}

QelResult QelDefaultResultHandler::OnFileFormat(QelFileFormat format) noexcept
{
    state_.fileFormat = format;
    return qelOk;
}

} // namespace crypto::qel
