// Reads an object once, finds its last signature block, and hashes what precedes that block and the whole.
#pragma once

#include "content_reader.h"
#include "gost_hasher.h"

namespace crypto::qel {

inline constexpr std::size_t kQelScanWindow = 0x100000;

struct QelScannedContent
{
    std::uint64_t entireSize = 0;
    QelBytes block; ///< Empty when there is none.
    std::uint64_t blockOffset = 0;
    QelBytes checkedDigest; ///< Of the bytes before the block; zeros when there is none.
    QelBytes entireDigest;
};

/// qelSignatureNotFound without a block; qelErrInvalidFormat for content that is packed with false blocks. With
/// qelHashAlgorithmInvalid nothing is hashed.
QelResult QelScanForSignatureBlock(const QelContentReader& reader, std::size_t windowSize, QelHashAlgorithm algorithm,
                                   QelScannedContent& content);

} // namespace crypto::qel
