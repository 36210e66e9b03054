/*
 * Checks a GOST signature against a hash and a public key in a context made for each call; the
 * second function first reverses the signature's bytes and then calls the first.
 */
#include <crypto/qel/core/gost_signature.h>

#include "entry.h"
#include "verify_context.h"

namespace crypto::qel {

QelResult QelGostVerifySignature(QelGostParameterSet parameterSet, ByteSpan signature, ByteSpan hash,
                                 ByteSpan publicKey) noexcept
{
    if (parameterSet < QelGostParameterSet::CryptoProA || parameterSet > QelGostParameterSet::Tc26_512C ||
        !HaveData(signature, hash, publicKey))
        return qelErrInvalidArgument;

    QelGostVerifyContext context(parameterSet);
    if (context.SetPublicKey(publicKey) != QelGostStatus::Ok)
        return qelErrCryptoLib;
    // Any status but Ok counts as an invalid signature here, while a key that is refused gives
    // qelErrCryptoLib above.
    return context.Verify(hash, signature) == QelGostStatus::Ok ? qelOk : qelErrInvalidSignature;
}

QelResult QelVerifySignatureValue(QelGostParameterSet parameterSet, ByteSpan signature, ByteSpan digest,
                                  ByteSpan publicKey) noexcept
{
    if (signature.empty() || digest.empty() || publicKey.empty() || !HaveData(signature))
        return qelErrInvalidArgument;

    return CatchBadAlloc([&] {
        // Reversing the whole value also swaps its halves: 1 2 3 4 becomes 4 3 2 1. The copy
        // allocates, which may throw, and this function is noexcept.
        const QelBytes reversed(std::reverse_iterator(signature.end()), std::reverse_iterator(signature.begin()));
        return QelGostVerifySignature(parameterSet, reversed, digest, publicKey);
    });
}

} // namespace crypto::qel
