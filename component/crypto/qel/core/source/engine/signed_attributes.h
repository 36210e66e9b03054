// The signed attributes of a SignerInfo (RFC 5652 §5.4, §11).
#pragma once

#include <crypto/qel/core/records.h>

#include <optional>

namespace crypto::qel {

/// No flag when the content type, the message digest and, if one is expected, the signing time each occur once with
/// the expected value; else SignatureValueNotMatched or MalformedContent.
QelVerificationFlags QelCheckSignedAttributes(const QelVector<QelAttribute>& attributes, ByteSpan contentType,
                                              ByteSpan messageDigest, std::optional<std::uint64_t> signingTime);

/// `signedAttributes` is the whole [0] element, which is hashed as the SET OF that it stands for.
QelBytes QelHashSignedAttributes(QelHashAlgorithm algorithm, ByteSpan signedAttributes);

} // namespace crypto::qel
