// The compression function g_N of GOST R 34.11-2012 (RFC 6986 §8), in its two implementations.
#pragma once

#include "gost3411.h"

namespace crypto::qel {

/// h = g_N(h, m), where `working` is the state whose working areas the implementation may use.
using QelGost3411Compress = void (*)(QelGost3411State& working, QelGost3411Block& h, const QelGost3411Block& n,
                                     const QelGost3411Block& m);

/// Keeps its round values in the working areas of the state.
void QelGost3411CompressPortable(QelGost3411State& working, QelGost3411Block& h, const QelGost3411Block& n,
                                 const QelGost3411Block& m) noexcept;
#ifdef __x86_64__
/// Leaves nothing of the message in the vector registers.
void QelGost3411CompressSse2(QelGost3411State& working, QelGost3411Block& h, const QelGost3411Block& n,
                             const QelGost3411Block& m) noexcept;
#endif

} // namespace crypto::qel
