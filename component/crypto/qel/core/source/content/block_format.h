// Recognising and decoding one signature block.
#pragma once

#include <crypto/qel/core/library.h>

namespace crypto::qel {

/// The two markers and the header.
inline constexpr std::size_t kQelBlockOverhead = 22;

enum class QelBlockState
{
    Valid,
    Incomplete, ///< It may become a block when more bytes follow.
    NotABlock,
    BadChecksum, ///< Not a block either, which took reading all of it to learn.
};

/// Looks at the front of `bytes`. `size` is set once the header could be read.
QelBlockState QelCheckSignatureBlock(ByteSpan bytes, std::size_t& size);

/// The position of the first start marker, or of the beginning of one at the very end; else the size of `bytes`.
std::size_t QelFindSignatureMarker(ByteSpan bytes);

} // namespace crypto::qel
