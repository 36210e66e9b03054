// CMS signed data (RFC 5652) and the contents that the qel format signs with it.
#pragma once

#include <crypto/asn1/der/asnd/structures.h>

namespace crypto::asn1::der {
/// The signer is named either by the two fields after the version or by its key identifier.
struct AsndSignerInfo
{
    std::uint64_t version = 0;
    ByteSpan issuer;
    ByteSpan serialNumber;
    ByteSpan subjectKeyIdentifier;
    AsndAlgorithmIdentifier digestAlgorithm;
    ByteSpan signedAttributes; ///< The whole [0] element, or empty.
    AsndAlgorithmIdentifier signatureAlgorithm;
    ByteSpan signature;
    ByteSpan unsignedAttributes; ///< The whole [1] element, or empty.
};

struct AsndAccuracy
{
    std::uint32_t seconds = 0;
    std::uint32_t millis = 0;
    std::uint32_t micros = 0;
};

/// RFC 3161 §2.4.2.
struct AsndTstInfo
{
    std::uint64_t version = 0;
    ByteSpan policy;
    AsndAlgorithmIdentifier hashAlgorithm;
    ByteSpan hashedMessage;
    ByteSpan serialNumber;
    std::uint64_t genTime = 0;
    AsndAccuracy accuracy;
    bool ordering = false;
    ByteSpan nonce;
    ByteSpan tsa; ///< The whole [0] element, or empty.
};

AsndResult AsndParseContentInfo(ByteSpan input, ByteSpan& contentType, ByteSpan& content);
AsndResult AsndParseEncapsulatedContentInfo(ByteSpan input, ByteSpan& contentType, ByteSpan& content);
AsndResult AsndParseSignedData(ByteSpan input, SignedDataVisitor& visitor);
/// A key identifier is an OCTET STRING inside a constructed [0]; the primitive [0] of CMS is refused.
AsndResult AsndParseSignerInfo(ByteSpan input, AsndSignerInfo& signerInfo);

AsndResult AsndParseMessageImprint(ByteSpan& cursor, AsndAlgorithmIdentifier& algorithm, ByteSpan& hash);
AsndResult AsndParseAccuracy(ByteSpan& cursor, AsndAccuracy& accuracy);
/// Fills a fresh record field by field.
AsndResult AsndParseTstInfo(ByteSpan input, AsndTstInfo& info);

/// SEQUENCE { AlgorithmIdentifier, OCTET STRING, any element OPTIONAL }: what an embedded signature signs.
AsndResult AsndParseContentHash(ByteSpan input, AsndAlgorithmIdentifier& algorithm, ByteSpan& hash, ByteSpan& extra);
} // namespace crypto::asn1::der
