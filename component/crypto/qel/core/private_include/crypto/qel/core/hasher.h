// Incremental GOST R 34.11-2012 digests. A hasher serves one thread at a time.
#pragma once

#include <crypto/qel/core/library.h>
#include <crypto/qel/hash_algorithm.h>

namespace crypto::qel {

class QelHasher;
using QelHasherPtr = std::unique_ptr<QelHasher>;

/// The longest digest that qel names, GOST's of 512 bits.
inline constexpr std::uint32_t kQelMaxDigestLength = 64;

/// What every kind of hash object implements. Callers outside the core use the functions below, which check.
class QelHasher : public QelObject
{
public:
    virtual ~QelHasher() = default;

    virtual QelHashAlgorithm GetAlgorithm() const noexcept = 0;
    virtual void Update(ByteSpan data) noexcept = 0;
    /// `digest` has room for the digest length. Only Reset and Clone may follow.
    virtual void Final(std::uint8_t* digest) noexcept = 0;
    virtual void Reset() noexcept = 0;
    virtual QelHasherPtr Clone() const = 0;

    bool ready = true; ///< Not finalised since the creation or the last reset.
};

/// 0 for an unknown algorithm. Needs no initialisation.
std::uint32_t QelGetDigestLengthByAlgorithm(QelHashAlgorithm algorithm) noexcept;

QelResult QelCreateHasher(QelHashAlgorithm algorithm, QelHasherPtr& hasher) noexcept;
/// A hasher that recognises a PE image by its headers and hashes it with its checksum and its certificate-table entry
/// zeroed.
QelResult QelCreateHashObject(QelHashAlgorithm algorithm, QelHasherPtr& hasher) noexcept;
QelResult QelCloneHasher(const QelHasher* hasher, QelHasherPtr& clone) noexcept;
QelResult QelDestroyHasher(QelHasherPtr& hasher) noexcept;

QelResult QelResetHasher(QelHasher* hasher) noexcept;
QelResult QelUpdateHasher(QelHasher* hasher, ByteSpan data) noexcept;
/// `digest` has exactly the digest length.
QelResult QelFinalizeHasher(QelHasher* hasher, vyr::MutableByteRange digest) noexcept;
/// Gives H(H(message) ‖ additionalContent).
QelResult QelFinalizeHasherWithAdditionalContent(QelHasher* hasher, ByteSpan additionalContent,
                                                 vyr::MutableByteRange digest) noexcept;

// Both give 0 without a hasher or without initialisation.
std::uint32_t QelGetHasherDigestLength(const QelHasher* hasher) noexcept;
QelHashAlgorithm QelGetHasherAlgorithm(const QelHasher* hasher) noexcept;

} // namespace crypto::qel
