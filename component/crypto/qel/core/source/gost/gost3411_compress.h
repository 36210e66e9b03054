// The compression function g_N of GOST R 34.11-2012 (RFC 6986 §8), in its two implementations.
#pragma once

#include "gost3411.h"

namespace crypto::qel {

/// h = g_N(h, m); the round key and the round state are left in `key` and `round`.
using QelGost3411Compress = void (*)(QelGost3411Block& h, const QelGost3411Block& n, const QelGost3411Block& m,
                                     QelGost3411Block& key, QelGost3411Block& round);

void QelGost3411CompressPortable(QelGost3411Block& h, const QelGost3411Block& n, const QelGost3411Block& m,
                                 QelGost3411Block& key, QelGost3411Block& round) noexcept;
#ifdef __x86_64__
/// Leaves nothing of the message in the vector registers.
void QelGost3411CompressSse2(QelGost3411Block& h, const QelGost3411Block& n, const QelGost3411Block& m,
                             QelGost3411Block& key, QelGost3411Block& round) noexcept;
#endif

} // namespace crypto::qel
