/*
 * Turns DER into the records that the verifier works on. The ASN.1 walkers call the collectors
 * here for each element, and a collector that returns false makes the whole parse fail.
 * QelParseSignedData is the common base, and QelParseTimestampToken adds the outer ContentInfo,
 * the single signer and the time. The records hold spans into the input, which must stay alive as
 * long as they are used.
 */
#include "signed_data_parser.h"

#include <crypto/asn1/der/asnd/signed_data.h>
#include <crypto/asn1/der/elements.h>
#include <crypto/asn1/der/oids.h>

namespace crypto::qel {
namespace {

using namespace asn1::der;

// Appends to the caller's vector without clearing it, so elements gathered before a failure stay
// there.
class ElementCollector final : public SetElementVisitor
{
public:
    explicit ElementCollector(QelVector<ByteSpan>& elements) : elements_(elements) {}

    bool OnSetElement(ByteSpan element) override
    {
        elements_.push_back(element);
        return true;
    }

private:
    QelVector<ByteSpan>& elements_;
};

class AttributeCollector final : public AttributeHandler
{
public:
    explicit AttributeCollector(QelVector<QelAttribute>& attributes) : attributes_(attributes) {}

    bool OnAttribute(ByteSpan type, ByteSpan values) override
    {
        // The entry is added first, so that its values can be parsed straight into it.
        attributes_.push_back({.type = type});
        return QelParseSetElements(values, attributes_.back().values);
    }

private:
    QelVector<QelAttribute>& attributes_;
};

// An absent element is fine and leaves the list empty; one that is present must parse under its
// tag.
bool ParseOptionalAttributes(ByteSpan element, Asn1Tag tag, QelVector<QelAttribute>& attributes)
{
    AttributeCollector collector(attributes);
    return element.empty() || AsndParseAttributes(element, tag, collector) == AsndResult::Ok;
}

// Gathers into a record of its own, so a walk that fails halfway does not touch the caller's.
class SignedDataCollector final : public SignedDataVisitor
{
public:
    bool OnDigestAlgorithm(ByteSpan algorithm, ByteSpan parameters) override
    {
        signedData.digestAlgorithms.push_back({algorithm, parameters});
        return true;
    }

    bool OnEncapsulatedContentInfo(ByteSpan element) override
    {
        signedData.encapContentInfo = element;
        return true;
    }

    bool OnCertificate(ByteSpan element) override
    {
        // The certificate is parsed in place. If that fails, the half-filled entry goes away with
        // the collector.
        return AsndParseAndValidateCertificate(element, signedData.certificates.emplace_back()) == AsndResult::Ok;
    }

    bool OnSignerInfo(ByteSpan element) override
    {
        AsndSignerInfo parsed;
        if (AsndParseSignerInfo(element, parsed) != AsndResult::Ok)
            return false;
        // Only the raw parts are set here. The two attribute lists are filled below, through a
        // reference taken after push_back, since growth of the vector would invalidate an earlier
        // one.
        signedData.signerInfos.push_back({parsed.subjectKeyIdentifier, parsed.digestAlgorithm,
                                          parsed.signatureAlgorithm, parsed.signedAttributes, parsed.signature});
        QelSignerInfo& signerInfo = signedData.signerInfos.back();
        return ParseOptionalAttributes(parsed.signedAttributes, ContextTag(0), signerInfo.signedAttributeList) &&
               ParseOptionalAttributes(parsed.unsignedAttributes, ContextTag(1), signerInfo.unsignedAttributeList);
    }

    QelSignedData signedData;
};

} // namespace

// On failure the output keeps what it held before.
bool QelParseSignedData(ByteSpan der, QelSignedData& signedData)
{
    SignedDataCollector collector;
    if (!WalkSignedData(der, collector))
        return false;
    signedData = std::move(collector.signedData);
    return true;
}

// On failure the token may already be filled, so only the return value tells whether it can be
// used. Exactly one signer is required, and the timestamp checks rely on that when they call
// signerInfos.front().
bool QelParseTimestampToken(ByteSpan der, QelSignedData& token, std::uint64_t& signingTime)
{
    ByteSpan type;
    ByteSpan content;
    if (!ParseContentInfo(der, type, content) || type != content_types::SignedData() ||
        !QelParseSignedData(content, token) || token.signerInfos.size() != 1)
        return false;
    // The time comes from the signed attribute of the token's signer, not from the TSTInfo. It is
    // only a claim at this point; the verifier compares it again once the signature over the
    // attributes has been checked.
    ByteSpan time =
        QelFindSingleAttribute(token.signerInfos.front().signedAttributeList, pkcs9_attributes::SigningTime());
    return ByteSpanGetAsn1Time(time, signingTime);
}

// An attribute with no value or several is passed over and the search goes on: if the first match
// has two values and the second has one, the second is returned. Duplicates are not refused here.
ByteSpan QelFindSingleAttribute(const QelVector<QelAttribute>& attributes, ByteSpan type)
{
    for (const QelAttribute& attribute : attributes)
    {
        if (attribute.type == type && attribute.values.size() == 1)
            return attribute.values.front();
    }
    return {};
}

// Also used for attribute values and for the SignedData elements of an embedded signature.
bool QelParseSetElements(ByteSpan set, QelVector<ByteSpan>& elements)
{
    ElementCollector collector(elements);
    return ForEachSetElement(set, collector);
}

} // namespace crypto::qel
