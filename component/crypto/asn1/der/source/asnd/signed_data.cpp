#include <crypto/asn1/der/asnd/signed_data.h>
#include <crypto/asn1/der/elements.h>

#include "results.h"

namespace crypto::asn1::der {
namespace {
constexpr std::uint64_t kMaxAccuracyFraction = 999;

bool GetOptionalElement(ByteSpan& body, ByteSpan& element, Asn1Tag tag)
{
    return !ByteSpanPeekAsn1Tag(body, tag) || ByteSpanGetAsn1Element(body, &element, tag);
}

bool GetOptionalNumber(ByteSpan& body, Asn1Tag tag, std::uint64_t min, std::uint64_t max, std::uint32_t& number)
{
    if (!ByteSpanPeekAsn1Tag(body, tag))
        return true;
    std::uint64_t value = 0;
    if (!ByteSpanGetAsn1Uint64WithTag(body, value, tag) || value < min || value > max)
        return false;
    number = static_cast<std::uint32_t>(value);
    return true;
}

/// Reports the members of the next element, when that carries `tag`.
AsndResult ReportMembers(ByteSpan& body, Asn1Tag tag, SignedDataVisitor& visitor,
                         bool (SignedDataVisitor::*report)(ByteSpan))
{
    ByteSpan members;
    ASND_REQUIRE(ByteSpanGetOptionalAsn1(body, &members, nullptr, tag));
    while (!members.empty())
    {
        ByteSpan member;
        ASND_REQUIRE(ByteSpanGetAnyAsn1Element(members, &member));
        ASND_TRY(Accepted((visitor.*report)(member)));
    }
    return AsndResult::Ok;
}

bool GetSignerIdentifier(ByteSpan& body, AsndSignerInfo& signerInfo)
{
    ByteSpan sid;
    if (ByteSpanPeekAsn1Tag(body, kAsn1Sequence))
    {
        return GetSequence(body, sid) && ByteSpanGetAnyAsn1Element(sid, &signerInfo.issuer) &&
               ByteSpanGetOnlyAsn1(sid, signerInfo.serialNumber, kAsn1Integer);
    }
    return GetConstructed(body, sid, ContextTag(0)) &&
           ByteSpanGetOnlyAsn1(sid, signerInfo.subjectKeyIdentifier, kAsn1OctetString);
}

AsndResult RefuseCriticalExtensions(ByteSpan extensions)
{
    while (!extensions.empty())
    {
        AsndExtension extension;
        ASND_TRY(AsndParseExtension(extensions, extension));
        if (extension.critical)
            return AsndResult::CriticalExtension;
    }
    return AsndResult::Ok;
}
} // namespace

AsndResult AsndParseContentInfo(ByteSpan input, ByteSpan& contentType, ByteSpan& content)
{
    ByteSpan body;
    ByteSpan type;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) && ByteSpanGetAsn1(body, &type, kAsn1Oid) &&
                 ByteSpanGetOnlyAsn1(body, content, ContextTag(0)));
    contentType = type;
    return AsndResult::Ok;
}

AsndResult AsndParseEncapsulatedContentInfo(ByteSpan input, ByteSpan& contentType, ByteSpan& content)
{
    ByteSpan body;
    ByteSpan type;
    ByteSpan octets;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) && ByteSpanGetAsn1(body, &type, kAsn1Oid) &&
                 ByteSpanGetOptionalAsn1OctetString(body, octets, nullptr, ContextTag(0)) && body.empty());
    contentType = type;
    content = octets;
    return AsndResult::Ok;
}

AsndResult AsndParseSignedData(ByteSpan input, SignedDataVisitor& visitor)
{
    ByteSpan body;
    std::uint64_t version = 0;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) && ByteSpanGetAsn1Uint64(body, version));
    ASND_TRY(Accepted(visitor.OnVersion(version)));

    ByteSpan algorithms;
    ASND_REQUIRE(GetSet(body, algorithms));
    while (!algorithms.empty())
    {
        AsndAlgorithmIdentifier digest;
        ASND_TRY(AsndParseAlgorithmIdentifier(algorithms, digest));
        ASND_TRY(Accepted(visitor.OnDigestAlgorithm(digest.algorithm, digest.parameters)));
    }

    ByteSpan content;
    ASND_REQUIRE(ByteSpanGetAnyAsn1Element(body, &content));
    ASND_TRY(Accepted(visitor.OnEncapsulatedContentInfo(content)));

    ASND_TRY(ReportMembers(body, ContextTag(0), visitor, &SignedDataVisitor::OnCertificate));
    ASND_TRY(ReportMembers(body, ContextTag(1), visitor, &SignedDataVisitor::OnCrl));
    ASND_REQUIRE(ByteSpanPeekAsn1Tag(body, kAsn1Set));
    ASND_TRY(ReportMembers(body, kAsn1Set, visitor, &SignedDataVisitor::OnSignerInfo));
    return WellFormed(body.empty());
}

AsndResult AsndParseSignerInfo(ByteSpan input, AsndSignerInfo& signerInfo)
{
    ByteSpan body;
    AsndSignerInfo parsed;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) && ByteSpanGetAsn1Uint64(body, parsed.version) &&
                 GetSignerIdentifier(body, parsed));
    ASND_TRY(AsndParseAlgorithmIdentifier(body, parsed.digestAlgorithm));
    ASND_REQUIRE(GetOptionalElement(body, parsed.signedAttributes, ContextTag(0)));
    ASND_TRY(AsndParseAlgorithmIdentifier(body, parsed.signatureAlgorithm));
    ASND_REQUIRE(ByteSpanGetAsn1(body, &parsed.signature, kAsn1OctetString) &&
                 GetOptionalElement(body, parsed.unsignedAttributes, ContextTag(1)) && body.empty());
    signerInfo = parsed;
    return AsndResult::Ok;
}

AsndResult AsndParseMessageImprint(ByteSpan& cursor, AsndAlgorithmIdentifier& algorithm, ByteSpan& hash)
{
    ByteSpan body;
    ASND_REQUIRE(GetSequence(cursor, body));
    ASND_TRY(AsndParseAlgorithmIdentifier(body, algorithm));
    return WellFormed(ByteSpanGetOnlyAsn1(body, hash, kAsn1OctetString));
}

AsndResult AsndParseAccuracy(ByteSpan& cursor, AsndAccuracy& accuracy)
{
    ByteSpan body;
    accuracy = {};
    return WellFormed(
        GetSequence(cursor, body) && GetOptionalNumber(body, kAsn1Integer, 0, UINT32_MAX, accuracy.seconds) &&
        GetOptionalNumber(body, PrimitiveContextTag(0), 1, kMaxAccuracyFraction, accuracy.millis) &&
        GetOptionalNumber(body, PrimitiveContextTag(1), 1, kMaxAccuracyFraction, accuracy.micros) && body.empty());
}

AsndResult AsndParseTstInfo(ByteSpan input, AsndTstInfo& info)
{
    ByteSpan body;
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) && ByteSpanGetAsn1Uint64(body, info.version) &&
                 ByteSpanGetAsn1(body, &info.policy, kAsn1Oid));
    ASND_TRY(AsndParseMessageImprint(body, info.hashAlgorithm, info.hashedMessage));
    ASND_REQUIRE(ByteSpanGetAsn1(body, &info.serialNumber, kAsn1Integer) &&
                 ByteSpanGetAsn1GeneralizedTime(body, info.genTime, true));
    if (ByteSpanPeekAsn1Tag(body, kAsn1Sequence))
        ASND_TRY(AsndParseAccuracy(body, info.accuracy));
    ASND_REQUIRE(!ByteSpanPeekAsn1Tag(body, kAsn1Boolean) || ByteSpanGetAsn1Bool(body, info.ordering));

    ByteSpan extensions;
    ASND_REQUIRE(ByteSpanGetOptionalAsn1(body, &info.nonce, nullptr, kAsn1Integer) &&
                 GetOptionalElement(body, info.tsa, ContextTag(0)) &&
                 ByteSpanGetOptionalAsn1(body, &extensions, nullptr, ContextTag(1)));
    ASND_TRY(RefuseCriticalExtensions(extensions));
    return WellFormed(body.empty());
}

AsndResult AsndParseContentHash(ByteSpan input, AsndAlgorithmIdentifier& algorithm, ByteSpan& hash, ByteSpan& extra)
{
    ByteSpan body;
    extra = {};
    ASND_REQUIRE(ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence));
    ASND_TRY(AsndParseAlgorithmIdentifier(body, algorithm));
    ASND_REQUIRE(ByteSpanGetAsn1(body, &hash, kAsn1OctetString));
    return WellFormed(body.empty() || (ByteSpanGetAnyAsn1Element(body, &extra) && body.empty()));
}
} // namespace crypto::asn1::der
