// The compression function g_N of GOST R 34.11-2012 (RFC 6986 §8), in its two implementations.
#pragma once

#include "gost3411.h"

namespace crypto::qel {

using QelGost3411Compress = void (*)(QelGost3411Block& h, const QelGost3411Block& n, const QelGost3411Block& m);

QelGost3411Compress QelSelectGost3411Compress(QelGost3411Path path) noexcept;

} // namespace crypto::qel
