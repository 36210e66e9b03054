// The plain GOST hasher, and digests of data in memory.
#pragma once

#include <crypto/qel/core/hasher.h>

#include "gost/gost3411.h"

#include <initializer_list>

namespace crypto::qel {

/// The algorithm must be one of the two known ones.
class QelGostHasher final : public QelHasher
{
public:
    explicit QelGostHasher(QelHashAlgorithm algorithm) noexcept;
    QelGostHasher(const QelGostHasher&) = default;
    QelGostHasher& operator=(const QelGostHasher&) = default;
    /// Wipes what is left of the message.
    ~QelGostHasher() override { QelGost3411Wipe(&state_); }

    QelHashAlgorithm GetAlgorithm() const noexcept override { return algorithm_; }
    void Update(ByteSpan data) noexcept override;
    void Final(std::uint8_t* digest) noexcept override;
    void Reset() noexcept override;
    QelHasherPtr Clone() const override { return std::make_unique<QelGostHasher>(*this); }

    /// The digest of what was fed so far; the hasher can go on.
    QelBytes Digest() const;

private:
    QelHashAlgorithm algorithm_;
    QelGost3411State state_;
};

/// The digest of the pieces, one after another.
QelBytes QelHashBytes(QelHashAlgorithm algorithm, std::initializer_list<ByteSpan> pieces);

} // namespace crypto::qel
