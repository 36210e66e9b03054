#include <crypto/asn1/der/asnd/structures.h>
#include <crypto/asn1/der/elements.h>

#include "results.h"

#include <climits>

namespace crypto::asn1::der {
namespace {
/// Reads the AlgorithmIdentifier and the BIT STRING with which both a key and a signed structure end.
AsndResult ParseAlgorithmAndBits(ByteSpan body, AsndAlgorithmIdentifier& algorithm, ByteSpan& bits,
                                 std::uint8_t* unusedBits)
{
    AsndAlgorithmIdentifier parsedAlgorithm;
    ByteSpan contents;
    AsndBitString bitString;
    ASND_TRY(AsndParseAlgorithmIdentifier(body, parsedAlgorithm));
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(body, contents, kAsn1BitString));
    ASND_TRY(AsndParseBitString(contents, bitString));
    if (unusedBits != nullptr)
        *unusedBits = bitString.unusedBits;
    else if (bitString.unusedBits != 0)
        return AsndResult::InvalidArgument;
    algorithm = parsedAlgorithm;
    bits = bitString.bits;
    return AsndResult::Ok;
}

AsndResult ParseIdentityFields(ByteSpan& body, TbsCertificateVisitorBase& visitor)
{
    std::uint64_t version = 0;
    ASND_REQUIRE(ByteSpanGetOptionalAsn1Uint64(body, version, ContextTag(0), 0));
    ASND_TRY(Accepted(visitor.OnVersion(version)));

    ByteSpan field;
    ASND_REQUIRE(ByteSpanGetAsn1(body, &field, kAsn1Integer));
    ASND_TRY(Accepted(visitor.OnSerialNumber(field)));

    AsndAlgorithmIdentifier signature;
    ASND_TRY(AsndParseAlgorithmIdentifier(body, signature));
    ASND_TRY(Accepted(visitor.OnSignatureAlgorithm(signature.algorithm, signature.parameters)));

    ASND_REQUIRE(ByteSpanGetAnyAsn1Element(body, &field));
    ASND_TRY(Accepted(visitor.OnIssuer(field)));

    std::uint64_t notBefore = 0;
    std::uint64_t notAfter = 0;
    ASND_TRY(AsndParseValidity(body, notBefore, notAfter));
    ASND_TRY(Accepted(visitor.OnValidity(notBefore, notAfter)));

    ASND_REQUIRE(ByteSpanGetAnyAsn1Element(body, &field));
    return Accepted(visitor.OnSubject(field));
}

AsndResult ParseKeyField(ByteSpan& body, TbsCertificateVisitorBase& visitor)
{
    AsndAlgorithmIdentifier algorithm;
    ByteSpan key;
    std::uint8_t unusedBits = 0;
    ASND_TRY(AsndParseSubjectPublicKeyInfo(body, algorithm, key, &unusedBits));
    return Accepted(visitor.OnSubjectPublicKeyInfo(key, algorithm.algorithm, algorithm.parameters, unusedBits));
}

AsndResult ParseExtensionsField(ByteSpan& body, TbsCertificateVisitorBase& visitor)
{
    ByteSpan wrapper;
    ByteSpan extensions;
    bool present = false;
    ASND_REQUIRE(ByteSpanGetOptionalAsn1(body, &wrapper, &present, ContextTag(3)));
    ASND_REQUIRE(!present || ByteSpanGetOnlyAsn1(wrapper, extensions, kAsn1Sequence));
    while (!extensions.empty())
    {
        AsndExtension extension;
        ASND_TRY(AsndParseExtension(extensions, extension));
        ASND_TRY(Accepted(visitor.OnExtension(extension.extnId, extension.critical, extension.extnValue)));
    }
    return AsndResult::Ok;
}
} // namespace

AsndResult AsndParseBitString(ByteSpan contents, AsndBitString& bitString)
{
    ASND_REQUIRE(contents.size() == 1 ? contents.front() < CHAR_BIT : ByteSpanIsValidAsn1BitString(contents));
    bitString = {contents.front(), contents.subspan(1)};
    return AsndResult::Ok;
}

bool AsndBitStringHasBit(const AsndBitString& bitString, unsigned index)
{
    return index / CHAR_BIT < bitString.bits.size() &&
           (bitString.bits[index / CHAR_BIT] >> (CHAR_BIT - 1 - index % CHAR_BIT) & 1) != 0;
}

AsndResult AsndParseAlgorithmIdentifier(ByteSpan& cursor, AsndAlgorithmIdentifier& algorithm)
{
    ByteSpan body;
    AsndAlgorithmIdentifier parsed;
    ASND_REQUIRE(GetSequence(cursor, body) && ByteSpanGetAsn1(body, &parsed.algorithm, kAsn1Oid));
    ASND_REQUIRE(body.empty() || (ByteSpanGetAnyAsn1Element(body, &parsed.parameters) && body.empty()));
    algorithm = parsed;
    return AsndResult::Ok;
}

AsndResult AsndParseValidity(ByteSpan& cursor, std::uint64_t& notBefore, std::uint64_t& notAfter)
{
    ByteSpan body;
    return WellFormed(GetSequence(cursor, body) && ByteSpanGetAsn1Time(body, notBefore) &&
                      ByteSpanGetAsn1Time(body, notAfter) && body.empty());
}

AsndResult AsndParseSubjectPublicKeyInfo(ByteSpan& cursor, AsndAlgorithmIdentifier& algorithm, ByteSpan& key,
                                         std::uint8_t* unusedBits)
{
    ByteSpan body;
    ASND_REQUIRE(GetSequence(cursor, body));
    return ParseAlgorithmAndBits(body, algorithm, key, unusedBits);
}

AsndResult AsndParseAttribute(ByteSpan& cursor, ByteSpan& type, ByteSpan& value)
{
    ByteSpan body;
    return WellFormed(GetSequence(cursor, body) && ByteSpanGetAsn1(body, &type, kAsn1Oid) &&
                      ByteSpanGetAnyAsn1Element(body, &value) && body.empty());
}

AsndResult AsndParseExtension(ByteSpan& cursor, AsndExtension& extension)
{
    ByteSpan body;
    extension.critical = false;
    // Extensions are told apart by these octets, which the reader takes only in DER.
    ASND_REQUIRE(GetSequence(cursor, body) && ByteSpanGetAsn1(body, &extension.extnId, kAsn1Oid));
    ASND_REQUIRE(!ByteSpanPeekAsn1Tag(body, kAsn1Boolean) || ByteSpanGetAsn1Bool(body, extension.critical));
    return WellFormed(ByteSpanGetOnlyAsn1(body, extension.extnValue, kAsn1OctetString));
}

AsndResult AsndParseSignedStructure(ByteSpan input, ByteSpan& toBeSigned, AsndAlgorithmIdentifier& algorithm,
                                    ByteSpan& signature, std::uint8_t* unusedBits)
{
    ByteSpan body;
    ByteSpan first;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) && ByteSpanGetAnyAsn1Element(body, &first));
    ASND_TRY(ParseAlgorithmAndBits(body, algorithm, signature, unusedBits));
    toBeSigned = first;
    return AsndResult::Ok;
}

AsndResult AsndParseTbsCertificate(ByteSpan input, TbsCertificateVisitorBase& visitor)
{
    ByteSpan body;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence));
    ASND_TRY(ParseIdentityFields(body, visitor));
    ASND_TRY(ParseKeyField(body, visitor));

    // issuerUniqueID and subjectUniqueID, which nobody uses.
    ASND_REQUIRE(ByteSpanGetOptionalAsn1(body, nullptr, nullptr, PrimitiveContextTag(1)));
    ASND_REQUIRE(ByteSpanGetOptionalAsn1(body, nullptr, nullptr, PrimitiveContextTag(2)));

    ASND_TRY(ParseExtensionsField(body, visitor));
    return WellFormed(body.empty());
}

AsndResult AsndParseSetOf(ByteSpan input, SetElementVisitor& visitor)
{
    ByteSpan body;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Set));
    while (!body.empty())
    {
        ByteSpan element;
        ASND_REQUIRE(ByteSpanGetAnyAsn1Element(body, &element));
        ASND_TRY(Accepted(visitor.OnSetElement(element)));
    }
    return AsndResult::Ok;
}

AsndResult AsndParseOidSequence(ByteSpan input, KeyPurposeHandler& handler)
{
    ByteSpan body;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence));
    while (!body.empty())
    {
        ByteSpan oid;
        ASND_REQUIRE(ByteSpanGetAsn1(body, &oid, kAsn1Oid));
        ASND_TRY(Accepted(handler.OnKeyPurpose(oid)));
    }
    return AsndResult::Ok;
}

AsndResult AsndParseAttributes(ByteSpan input, Asn1Tag tag, AttributeHandler& handler)
{
    ByteSpan body;
    ASND_REQUIRE(GetConstructed(input, body, tag) && input.empty() && !body.empty());
    while (!body.empty())
    {
        ByteSpan type;
        ByteSpan value;
        ASND_TRY(AsndParseAttribute(body, type, value));
        ASND_TRY(Accepted(handler.OnAttribute(type, value)));
    }
    return AsndResult::Ok;
}
} // namespace crypto::asn1::der
