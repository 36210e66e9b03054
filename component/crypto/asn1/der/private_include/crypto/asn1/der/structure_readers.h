// Strict readers of the DER structures that several components meet.
//
// The input is exactly one element. Outputs are views into it, empty for an absent field, and written only on success.
#pragma once

#include <crypto/asn1/der/bit_string.h>
#include <crypto/asn1/der/visitors.h>

#include <optional>

namespace crypto::asn1::der {
struct AlgorithmIdentifierView
{
    vyr::ByteRange algorithm;  ///< Contents of the OID.
    vyr::ByteRange parameters; ///< The whole element.

    bool operator==(const AlgorithmIdentifierView&) const = default;
};

/// `content` is what lies inside [0].
bool ParseContentInfo(vyr::ByteRange input, vyr::ByteRange& contentType, vyr::ByteRange& content);
/// `content` is what lies inside the OCTET STRING.
bool ParseEncapsulatedContentInfo(vyr::ByteRange input, vyr::ByteRange& contentType, vyr::ByteRange& content);
bool WalkSignedData(vyr::ByteRange input, SignedDataVisitor& visitor);

bool ParseAlgorithmIdentifier(vyr::ByteRange input, AlgorithmIdentifierView& algorithm);
/// Without `unusedBits` the key must be whole bytes.
bool ParseSubjectPublicKeyInfo(vyr::ByteRange input, AlgorithmIdentifierView& algorithm, vyr::ByteRange& key,
                               std::uint8_t* unusedBits = nullptr);
/// The algorithms are whole elements, the numbers the contents of their INTEGERs (RFC 4055 §3.1).
bool ParseRsassaPssParameters(vyr::ByteRange input, vyr::ByteRange& hashAlgorithm, vyr::ByteRange& maskGenAlgorithm,
                              vyr::ByteRange& saltLength, vyr::ByteRange& trailerField);
/// `digestAlgorithm` is a whole element.
bool ParseDigestInfo(vyr::ByteRange input, vyr::ByteRange& digestAlgorithm, vyr::ByteRange& digest);
/// The contents of the two INTEGERs of a DSA or ECDSA signature, as they stand.
bool ParseDssSignature(vyr::ByteRange input, vyr::ByteRange& r, vyr::ByteRange& s);

/// An empty list of extensions is malformed.
bool ForEachExtension(vyr::ByteRange input, ExtensionHandler& handler);
bool ParseKeyUsage(vyr::ByteRange input, BitString& keyUsage);
bool ParseBasicConstraints(vyr::ByteRange input, bool& isCa, std::optional<std::uint32_t>& pathLenConstraint);
bool ParseExtendedKeyUsage(vyr::ByteRange input, KeyPurposeHandler& handler);
bool ParsePolicyConstraints(vyr::ByteRange input, std::optional<std::uint32_t>& requireExplicitPolicy,
                            std::optional<std::uint32_t>& inhibitPolicyMapping);
} // namespace crypto::asn1::der
