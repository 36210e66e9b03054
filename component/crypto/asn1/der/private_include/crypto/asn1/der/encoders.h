// Encoders of one DER structure each. `der` is replaced only on success.
//
// Algorithms are given as the contents of their OID and their whole parameters element, which may be empty.
#pragma once

#include <vyr/range.h>
#include <vyr/vector.h>

namespace crypto::asn1::der {
bool EncodeAlgorithmIdentifier(vyr::ByteRange algorithm, vyr::ByteRange parameters, vyr::Bytes& der);
/// `algorithmIdentifier` is a whole element.
bool EncodeDigestInfo(vyr::ByteRange algorithmIdentifier, vyr::ByteRange digest, vyr::Bytes& der);
bool EncodeSubjectPublicKeyInfo(vyr::ByteRange algorithm, vyr::ByteRange parameters, vyr::ByteRange key,
                                vyr::Bytes& der, std::uint8_t unusedBits = 0);
/// `r` and `s` become the contents of the INTEGERs as they stand.
bool EncodeDssSignature(vyr::ByteRange r, vyr::ByteRange s, vyr::Bytes& der);
/// The algorithms are whole elements, the numbers INTEGER contents; an empty field is left out.
bool EncodeRsassaPssParameters(vyr::ByteRange hashAlgorithm, vyr::ByteRange maskGenAlgorithm, vyr::ByteRange saltLength,
                               vyr::ByteRange trailerField, vyr::Bytes& der);
bool EncodeCertificate(vyr::ByteRange tbs, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                       vyr::ByteRange signature, vyr::Bytes& der, std::uint8_t unusedBits = 0);
} // namespace crypto::asn1::der
