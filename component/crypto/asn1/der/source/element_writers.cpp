#include <crypto/asn1/der/element_writers.h>

namespace crypto::asn1::der {
bool WriteEncoded(ByteBuilder& builder, vyr::ByteRange encoded)
{
    return ByteBuilderAddBytes(builder, encoded.data(), encoded.size());
}

bool WriteOid(ByteBuilder& builder, vyr::ByteRange oid)
{
    return ByteBuilderAddAsn1Element(builder, kAsn1Oid, oid.data(), oid.size());
}

bool WriteInteger(ByteBuilder& builder, vyr::ByteRange contents)
{
    return ByteBuilderAddAsn1Element(builder, kAsn1Integer, contents.data(), contents.size());
}

bool WriteOctetString(ByteBuilder& builder, vyr::ByteRange contents)
{
    return ByteBuilderAddAsn1OctetString(builder, contents.data(), contents.size());
}

bool WriteBitString(ByteBuilder& builder, vyr::ByteRange bits, std::uint8_t unusedBits)
{
    return WriteElement(builder, kAsn1BitString, [&](ByteBuilder& contents) {
        return ByteBuilderAddU8(contents, unusedBits) && WriteEncoded(contents, bits);
    });
}

bool WriteAlgorithmIdentifier(ByteBuilder& builder, vyr::ByteRange algorithm, vyr::ByteRange parameters)
{
    return WriteOidAndValue(builder, algorithm, parameters);
}

bool WriteExtension(ByteBuilder& builder, vyr::ByteRange oid, bool critical, vyr::ByteRange value)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        return WriteOid(body, oid) && (!critical || ByteBuilderAddAsn1Bool(body, true)) &&
               WriteOctetString(body, value);
    });
}

bool WriteValidity(ByteBuilder& builder, std::uint64_t notBefore, std::uint64_t notAfter)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        return ByteBuilderAddAsn1UtcTime(body, notBefore) && ByteBuilderAddAsn1UtcTime(body, notAfter);
    });
}

bool WriteSubjectPublicKeyInfo(ByteBuilder& builder, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                               vyr::ByteRange key, std::uint8_t unusedBits)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        return WriteAlgorithmIdentifier(body, algorithm, parameters) && WriteBitString(body, key, unusedBits);
    });
}

bool WriteOidAndValue(ByteBuilder& builder, vyr::ByteRange oid, vyr::ByteRange value)
{
    return WriteElement(builder, kAsn1Sequence,
                        [&](ByteBuilder& body) { return WriteOid(body, oid) && WriteEncoded(body, value); });
}

bool WriteOidAndExplicitValue(ByteBuilder& builder, vyr::ByteRange oid, vyr::ByteRange value)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        return WriteOid(body, oid) && ByteBuilderAddAsn1Element(body, ContextTag(0), value.data(), value.size());
    });
}

bool WriteNameAndSerialNumber(ByteBuilder& builder, vyr::ByteRange name, vyr::ByteRange serialNumber)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        return WriteEncoded(body, name) && WriteInteger(body, serialNumber);
    });
}

bool WriteDigestInfo(ByteBuilder& builder, vyr::ByteRange algorithm, vyr::ByteRange parameters, vyr::ByteRange digest)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        return WriteAlgorithmIdentifier(body, algorithm, parameters) && WriteOctetString(body, digest);
    });
}

bool WriteOptionalIntegers(ByteBuilder& builder, std::uint32_t first, std::uint32_t second, std::uint32_t third)
{
    return WriteElement(builder, kAsn1Sequence, [&](ByteBuilder& body) {
        const auto write = [&](std::uint32_t value, Asn1Tag tag) {
            return value == 0 || ByteBuilderAddAsn1Uint64WithTag(body, value, tag);
        };
        return write(first, kAsn1Integer) && write(second, PrimitiveContextTag(0)) &&
               write(third, PrimitiveContextTag(1));
    });
}
} // namespace crypto::asn1::der
