// Writers of common DER elements. Each leaves its element complete and returns false when the builder fails.
#pragma once

#include <crypto/asn1/der/byte_builder.h>
#include <vyr/range.h>
#include <vyr/vector.h>

namespace crypto::asn1::der {
/// Replaces `der` with what `write(ByteBuilder&)` writes, unless that fails.
template <class Write>
bool Encode(std::size_t expectedSize, vyr::Bytes& der, Write write)
{
    ByteBuilder builder;
    if (!ByteBuilderInit(builder, expectedSize) || !write(builder))
        return false;
    der = vyr::Bytes(vyr::ByteRange(ByteBuilderData(builder), ByteBuilderLength(builder)));
    return true;
}

/// Appends bytes that are encoded already.
bool WriteEncoded(ByteBuilder& builder, vyr::ByteRange encoded);

// These take the contents of their element as they stand.
bool WriteOid(ByteBuilder& builder, vyr::ByteRange oid);
bool WriteInteger(ByteBuilder& builder, vyr::ByteRange contents);
bool WriteOctetString(ByteBuilder& builder, vyr::ByteRange contents);
bool WriteBitString(ByteBuilder& builder, vyr::ByteRange bits, std::uint8_t unusedBits);

bool WriteAlgorithmIdentifier(ByteBuilder& builder, vyr::ByteRange algorithm, vyr::ByteRange parameters);
bool WriteExtension(ByteBuilder& builder, vyr::ByteRange oid, bool critical, vyr::ByteRange value);
bool WriteValidity(ByteBuilder& builder, std::uint64_t notBefore, std::uint64_t notAfter);
bool WriteSubjectPublicKeyInfo(ByteBuilder& builder, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                               vyr::ByteRange key, std::uint8_t unusedBits);
/// The shape of an attribute: `value` is a whole element.
bool WriteOidAndValue(ByteBuilder& builder, vyr::ByteRange oid, vyr::ByteRange value);
/// The shape of a ContentInfo: `value` goes inside [0].
bool WriteOidAndExplicitValue(ByteBuilder& builder, vyr::ByteRange oid, vyr::ByteRange value);
bool WriteNameAndSerialNumber(ByteBuilder& builder, vyr::ByteRange name, vyr::ByteRange serialNumber);
bool WriteDigestInfo(ByteBuilder& builder, vyr::ByteRange algorithm, vyr::ByteRange parameters, vyr::ByteRange digest);
/// The shape of an RFC 3161 Accuracy: an INTEGER, a [0] and a [1], each left out when it is zero.
bool WriteOptionalIntegers(ByteBuilder& builder, std::uint32_t first, std::uint32_t second, std::uint32_t third);
} // namespace crypto::asn1::der
