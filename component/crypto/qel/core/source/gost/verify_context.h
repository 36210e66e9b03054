// A parameter set with a checked public key, for any number of GOST R 34.10 verifications.
#pragma once

#include <crypto/qel/core/gost_signature.h>

#include "curve.h"

namespace crypto::qel {

enum class QelGostStatus
{
    Ok = 0,
    Invalid = -1, ///< A bad argument, no key, or a computation without a result.
    Mismatch = -3,
};

/// Byte formats are those of QelGostVerifySignature. A copy is independent.
class QelGostVerifyContext
{
public:
    /// A key table makes setting a key as costly as a verification and each verification several times faster. Only a
    /// context with one allocates.
    explicit QelGostVerifyContext(QelGostParameterSet parameterSet, bool withKeyTable = false);

    QelGostParameterSet GetParameterSet() const { return parameterSet_; }

    /// A failure leaves the context without a key.
    QelGostStatus SetPublicKey(ByteSpan key) noexcept;
    void WipeKey() noexcept;
    QelGostStatus Verify(ByteSpan hash, ByteSpan signature) const noexcept;

    /// The prepared key, little-endian: the kind of the context (4 bytes), the number of the set (4), X, Y and Z in the
    /// model of the curve, and the key table if there is one.
    QelBytes Export() const;
    static std::optional<QelGostVerifyContext> Import(ByteSpan record);

private:
    using LargestPoint = QelEcPoint<8>;
    static constexpr std::size_t kKeyTableSize = kQelEcDigitCount * sizeof(LargestPoint);

    /// Both kinds are named by the room that their key takes.
    static constexpr std::uint32_t kPlainKind = sizeof(LargestPoint);
    static constexpr std::uint32_t kKeyTableKind = kPlainKind + kKeyTableSize;

    QelGostParameterSet parameterSet_;
    // Points of the size of the curve, from the first byte on. Zeros are the point at infinity, which is no key.
    std::uint8_t key_[sizeof(LargestPoint)] = {};
    QelBytes keyTable_;
};

} // namespace crypto::qel
