// Verification of GOST R 34.10-2012 signatures (RFC 7091). Needs no initialisation.
#pragma once

#include <crypto/qel/core/library.h>

namespace crypto::qel {

enum class QelGostParameterSet : std::int32_t
{
    Unknown = 0,
    CryptoProA = 1,
    CryptoProB = 2,
    CryptoProC = 3,
    Tc26_256A = 4,
    Tc26_512A = 5,
    Tc26_512B = 6,
    Tc26_512C = 7,
};

/// All numbers are little-endian and of the size of the curve: the signature is r ‖ s, the key x ‖ y. A key that is
/// refused gives qelErrCryptoLib, a signature that does not verify qelErrInvalidSignature.
QelResult QelGostVerifySignature(QelGostParameterSet parameterSet, ByteSpan signature, ByteSpan hash,
                                 ByteSpan publicKey) noexcept;

/// The same for a signature as certificates and signed data carry it: s ‖ r, big-endian.
QelResult QelVerifySignatureValue(QelGostParameterSet parameterSet, ByteSpan signature, ByteSpan digest,
                                  ByteSpan publicKey) noexcept;

} // namespace crypto::qel
