// The text block in which an object carries its signature.
//
//     "\r\n=!"   16 base64 characters   payload text   "%%"
//
// The header holds, little-endian: the version 1 (1 byte), flags (2; bit 0: the payload is base64), the length of the
// decoded payload (3), the CRC-32 of the payload text (4) and two unused bytes. The last valid block is the signature
// of everything before it. A damaged block is ordinary content.
#pragma once

#include <crypto/qel/core/library.h>

namespace crypto::qel {

/// `block` points into `object`; it is empty when the result is qelSignatureNotFound.
QelResult QelFindEmbeddedSignature(ByteSpan object, ByteSpan& block) noexcept;
QelResult QelExtractEmbeddedSignatureByCallback(QelReadCallback read, void* context, QelBytes& block,
                                                std::uint64_t& offset) noexcept;
QelResult QelDecodeSignatureBlock(ByteSpan block, QelBytes& payload) noexcept;

} // namespace crypto::qel
