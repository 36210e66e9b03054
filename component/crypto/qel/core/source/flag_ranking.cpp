/*
 * Merges the flags of a verification's stages into one set and ranks such sets, so that the better
 * of two outcomes can be kept. Trusted survives a merge only if both sides have it, while other
 * flags accumulate. A lower rank is better.
 */
#include <crypto/qel/core/flag_ranking.h>

#include <iterator>

namespace crypto::qel {
namespace {

using enum QelVerificationFlag;

// The low eight bits are no faults; a set bit from 0x100 up counts as an error.
constexpr QelVerificationFlags kNoErrors{0xFF};

QelVerificationFlags AsCounterSignature(QelVerificationFlags timestamp)
{
    // An absent timestamp stays empty instead of looking used; lacking Trusted, it also takes
    // Trusted from the combined flags.
    return timestamp.Empty() ? timestamp : timestamp | CounterSignatureUsed;
}

} // namespace

bool QelHasErrors(QelVerificationFlags flags) noexcept
{
    return !flags.Without(kNoErrors).Empty();
}

unsigned QelRankVerificationFlags(QelVerificationFlags flags) noexcept
{
    const bool worstFirst[] = {
        flags.Empty(),
        !flags.Has(Signed) || flags.HasAny(SignatureValueNotMatched | MalformedContent | InvalidExtension),
        flags.HasAny(IncompleteChain | UntrustedRoot),
        flags.HasAny(InvalidUsage | InvalidIssuer | InvalidBasicContraints),
        flags.HasAny(Revoked | Expired),
        flags.Has(InvalidPurpose),
        flags.Has(UnconsumedCriticalExtension),
        !flags.Has(Trusted),
        flags.Has(RevocationCheckSkipped),
    };
    // The first entry that applies fixes the rank: empty flags give 9, flags whose only flaw is a
    // missing Trusted give 2, and 0 means that no entry applies.
    unsigned rank = std::size(worstFirst);
    for (const bool applies : worstFirst)
    {
        if (applies)
            break;
        --rank;
    }
    return rank;
}

bool QelIsBetterVerificationFlags(QelVerificationFlags candidate, QelVerificationFlags kept) noexcept
{
    return QelRankVerificationFlags(candidate) < QelRankVerificationFlags(kept);
}

QelVerificationFlags QelCombineFlags(QelVerificationFlags left, QelVerificationFlags right) noexcept
{
    return (left | right).Set(Trusted, left.Has(Trusted) && right.Has(Trusted));
}

QelVerificationFlags QelCombineSignerFlags(const QelSignerFlags& flags) noexcept
{
    return QelCombineFlags(QelCombineFlags(flags.content, AsCounterSignature(flags.timestamp)), flags.signerInfo);
}

QelVerificationFlags QelCombineSignedDataFlags(const QelSignedDataFlags& flags) noexcept
{
    return QelCombineFlags(QelCombineSignerFlags(flags.signer), flags.signedData);
}

QelVerificationFlags QelCombineUpToFirstFailure(const QelSignerFlags& flags) noexcept
{
    for (const QelVerificationFlags stage : {flags.content, AsCounterSignature(flags.timestamp), flags.signerInfo})
    {
        // The stage is returned alone, without flags of the stages around it.
        if (!stage.Has(Trusted))
            return stage;
    }
    return QelCombineSignerFlags(flags);
}

void QelKeepBetter(QelSignerFlags& kept, const QelSignerFlags& candidate) noexcept
{
    // A tie keeps what is already there, so the earlier candidate wins.
    if (QelIsBetterVerificationFlags(QelCombineSignerFlags(candidate), QelCombineSignerFlags(kept)))
        kept = candidate;
}

void QelKeepBetter(QelSignedDataFlags& kept, const QelSignedDataFlags& candidate) noexcept
{
    if (QelIsBetterVerificationFlags(QelCombineSignedDataFlags(candidate), QelCombineSignedDataFlags(kept)))
        kept = candidate;
}

} // namespace crypto::qel
