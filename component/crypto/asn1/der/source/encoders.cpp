#include <crypto/asn1/der/element_writers.h>
#include <crypto/asn1/der/encoders.h>

namespace crypto::asn1::der {
namespace {
/// Room for the inputs and the headers around them, so that the usual structure needs one allocation.
template <class... Ranges>
std::size_t ExpectedSize(Ranges... inputs)
{
    constexpr std::size_t kUsualHeaderSize = 4;
    return kUsualHeaderSize + ((inputs.size() + kUsualHeaderSize) + ...);
}

template <class Write>
bool EncodeSequence(std::size_t expectedSize, vyr::Bytes& der, Write write)
{
    return Encode(expectedSize, der, [&](ByteBuilder& builder) { return WriteElement(builder, kAsn1Sequence, write); });
}

bool WriteOptionalField(ByteBuilder& builder, std::uint8_t number, vyr::ByteRange value,
                        bool (*write)(ByteBuilder&, vyr::ByteRange))
{
    return value.empty() ||
           WriteElement(builder, ContextTag(number), [&](ByteBuilder& field) { return write(field, value); });
}
} // namespace

bool EncodeAlgorithmIdentifier(vyr::ByteRange algorithm, vyr::ByteRange parameters, vyr::Bytes& der)
{
    return Encode(ExpectedSize(algorithm, parameters), der,
                  [&](ByteBuilder& builder) { return WriteAlgorithmIdentifier(builder, algorithm, parameters); });
}

bool EncodeDigestInfo(vyr::ByteRange algorithmIdentifier, vyr::ByteRange digest, vyr::Bytes& der)
{
    return EncodeSequence(ExpectedSize(algorithmIdentifier, digest), der, [&](ByteBuilder& body) {
        return WriteEncoded(body, algorithmIdentifier) && WriteOctetString(body, digest);
    });
}

bool EncodeSubjectPublicKeyInfo(vyr::ByteRange algorithm, vyr::ByteRange parameters, vyr::ByteRange key,
                                vyr::Bytes& der, std::uint8_t unusedBits)
{
    return Encode(ExpectedSize(algorithm, parameters, key), der, [&](ByteBuilder& builder) {
        return WriteSubjectPublicKeyInfo(builder, algorithm, parameters, key, unusedBits);
    });
}

bool EncodeDssSignature(vyr::ByteRange r, vyr::ByteRange s, vyr::Bytes& der)
{
    return EncodeSequence(ExpectedSize(r, s), der,
                          [&](ByteBuilder& body) { return WriteInteger(body, r) && WriteInteger(body, s); });
}

bool EncodeRsassaPssParameters(vyr::ByteRange hashAlgorithm, vyr::ByteRange maskGenAlgorithm, vyr::ByteRange saltLength,
                               vyr::ByteRange trailerField, vyr::Bytes& der)
{
    const std::size_t size = ExpectedSize(hashAlgorithm, maskGenAlgorithm, saltLength, trailerField);
    return EncodeSequence(size, der, [&](ByteBuilder& body) {
        return WriteOptionalField(body, 0, hashAlgorithm, WriteEncoded) &&
               WriteOptionalField(body, 1, maskGenAlgorithm, WriteEncoded) &&
               WriteOptionalField(body, 2, saltLength, WriteInteger) &&
               WriteOptionalField(body, 3, trailerField, WriteInteger);
    });
}

bool EncodeCertificate(vyr::ByteRange tbs, vyr::ByteRange algorithm, vyr::ByteRange parameters,
                       vyr::ByteRange signature, vyr::Bytes& der, std::uint8_t unusedBits)
{
    return EncodeSequence(ExpectedSize(tbs, algorithm, parameters, signature), der, [&](ByteBuilder& body) {
        return WriteEncoded(body, tbs) && WriteAlgorithmIdentifier(body, algorithm, parameters) &&
               WriteBitString(body, signature, unusedBits);
    });
}
} // namespace crypto::asn1::der
