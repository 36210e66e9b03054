// How the flags of the stages of a signature combine into one verdict, and which of two verdicts is the better.
#pragma once

#include <crypto/qel/verification_flags.h>

namespace crypto::qel {

bool QelHasErrors(QelVerificationFlags flags) noexcept;

/// From 0, trusted with revocation checked, to 9, nothing found.
unsigned QelRankVerificationFlags(QelVerificationFlags flags) noexcept;
bool QelIsBetterVerificationFlags(QelVerificationFlags candidate, QelVerificationFlags kept) noexcept;

/// The union, trusted only when both are.
QelVerificationFlags QelCombineFlags(QelVerificationFlags left, QelVerificationFlags right) noexcept;

/// The stages of one signer.
struct QelSignerFlags
{
    QelVerificationFlags content;
    QelVerificationFlags timestamp;
    QelVerificationFlags signerInfo; ///< For the signer of a catalogue: the flags of the hash lookup.
};

struct QelSignedDataFlags
{
    QelSignerFlags signer;
    QelVerificationFlags signedData;
};

// A timestamp that has any flag counts as CounterSignatureUsed.
QelVerificationFlags QelCombineSignerFlags(const QelSignerFlags& flags) noexcept;
QelVerificationFlags QelCombineSignedDataFlags(const QelSignedDataFlags& flags) noexcept;
/// The first stage that is not trusted, alone; the union when all are.
QelVerificationFlags QelCombineUpToFirstFailure(const QelSignerFlags& flags) noexcept;

// Of equal ranks the earlier stays.
void QelKeepBetter(QelSignerFlags& kept, const QelSignerFlags& candidate) noexcept;
void QelKeepBetter(QelSignedDataFlags& kept, const QelSignedDataFlags& candidate) noexcept;

} // namespace crypto::qel
