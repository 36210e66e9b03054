/*
 * Wraps the GOST R 34.11 state functions as a hasher: the constructor prepares the state through
 * Reset, Update feeds it and Final writes the digest.
 */
#include "gost_hasher.h"

#include <algorithm>
#include <climits>

namespace crypto::qel {

QelGostHasher::QelGostHasher(QelHashAlgorithm algorithm) noexcept : algorithm_(algorithm), state_()
{
    Reset();
}

void QelGostHasher::Update(ByteSpan data) noexcept
{
    while (!data.empty())
    {
        // The length parameter has 32 bits, so longer data goes in several pieces; 2^32 bytes make
        // one of 2^32 - 1 and one of 1.
        const ByteSpan piece = data.take(std::min<std::size_t>(data.size(), UINT32_MAX));
        QelGost3411Update(&state_, piece.data(), static_cast<std::uint32_t>(piece.size()));
    }
}

void QelGostHasher::Final(std::uint8_t* digest) noexcept
{
    QelGost3411Final(&state_, digest, static_cast<std::uint32_t>(QelGetDigestLengthByAlgorithm(algorithm_)));
}

void QelGostHasher::Reset() noexcept
{
    QelGost3411Wipe(&state_);
    // The state is set up with a length in bits, while Final passes bytes: 64 bytes are 512 bits
    // here.
    QelGost3411InitState(&state_, static_cast<std::uint32_t>(QelGetDigestLengthByAlgorithm(algorithm_) * CHAR_BIT));
}

QelBytes QelGostHasher::Digest() const
{
    QelBytes digest(QelGetDigestLengthByAlgorithm(algorithm_));
    // Final runs on a temporary copy, whose destructor wipes it, so state_ stays open for more
    // data.
    QelGostHasher(*this).Final(digest.data());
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
