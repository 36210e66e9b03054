// Builds the records of a SignedData and of a timestamp token. They point into the bytes they were parsed from.
#pragma once

#include <crypto/qel/core/records.h>

namespace crypto::qel {

/// One certificate or SignerInfo that cannot be parsed fails the whole.
bool QelParseSignedData(ByteSpan der, QelSignedData& signedData);

/// A ContentInfo around a SignedData with one signer, whose signingTime attribute is the time.
bool QelParseTimestampToken(ByteSpan der, QelSignedData& token, std::uint64_t& signingTime);

/// The value of the first attribute of that type with exactly one; empty when there is none.
ByteSpan QelFindSingleAttribute(const QelVector<QelAttribute>& attributes, ByteSpan type);

/// The elements of `set`, each whole.
bool QelParseSetElements(ByteSpan set, QelVector<ByteSpan>& elements);

} // namespace crypto::qel
