// The signature inside an object: a set of SignedData, each of which signs the digest of the content before the block.
#pragma once

#include "verification_context.h"

namespace crypto::qel {

/// `signature` is the decoded payload of the block. `flags` receives the verdict on its best SignedData.
QelResult QelVerifyEmbeddedSignature(const QelVerificationContext& context, ByteSpan signature, ByteSpan checkedDigest,
                                     QelVerificationFlags& flags);

} // namespace crypto::qel
