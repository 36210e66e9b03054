// The digests of the qel format: GOST R 34.11-2012 in its two sizes.
#pragma once

#include <cstdint>

namespace crypto::qel {

enum QelHashAlgorithm : std::int32_t
{
    qelHashAlgorithmInvalid = 0,
    qelGost3411_2012_256 = 1,
    qelGost3411_2012_512 = 2,
};

} // namespace crypto::qel
