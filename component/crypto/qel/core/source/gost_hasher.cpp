#include "gost_hasher.h"

namespace crypto::qel {

QelGostHasher::QelGostHasher(QelHashAlgorithm algorithm) noexcept
    : algorithm_(algorithm), state_(QelGetDigestLengthByAlgorithm(algorithm))
{}

QelBytes QelGostHasher::Digest() const
{
    QelBytes digest(state_.GetDigestLength());
    QelGost3411State(state_).Final(digest.data());
    return digest;
}

QelBytes QelHashBytes(QelHashAlgorithm algorithm, std::initializer_list<ByteSpan> pieces)
{
    QelGostHasher hasher(algorithm);
    for (const ByteSpan piece : pieces)
        hasher.Update(piece);
    return hasher.Digest();
}

} // namespace crypto::qel
