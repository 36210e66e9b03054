// The two forms of a timestamp: the PKCS #9 counter-signature (RFC 5652 §11.4) and the token of RFC 3161 §2.4.2.

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "ber_values.h"
#include "field_path.h"
#include "signed_data_tags.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {

namespace pkcs9 = asn1::der::pkcs9_attributes;

vyr::result_t PkcsProcessor::ParseTimestampAttribute(BerReader attribute, SignedDataInfo& info) const
{
    const vyr::ByteRange type = attribute.Content();
    VYR_RETURN_IF_FAILED(tracer_, attribute.Next(), "wrong countersignature structure - no content");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(attribute, tag::Set, "Attribute::values"));

    vyr::ByteRange values = attribute.Content();
    if (type == pkcs9::CounterSignature())
        return ProcessCounterSignature(BerReader(values), info);
    return ParseSignedData(values, info, nullptr, SignedDataMode::Timestamp);
}

vyr::result_t PkcsProcessor::ProcessCounterSignature(const BerReader& reader, SignedDataInfo& info) const
{
    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, fields, "CounterSignature"));

    BerReader id;
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::Integer, "CounterSignature::version"));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CounterSignature::issuerAndSerialNumber field");
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(fields, tag::Sequence, id, "CounterSignature::issuerAndSerialNumber"));
    VYR_RETURN_IF_FAILED(tracer_, GetIssuerDistinguishedName(id, info.counterSignerIssuer),
                         "failed to read timestamp certificate issuer distinguished name");
    VYR_RETURN_IF_FAILED(tracer_, id.Next(), "no IssuerAndSerialNumber::serialNumber field");
    VYR_RETURN_IF_FAILED(tracer_, GetSerialNumber(id, info.counterSignerSerialNumber));
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(id), "an element follows IssuerAndSerialNumber::serialNumber");

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CounterSignature::digestAlgorithm field");
    VYR_RETURN_IF_FAILED(
        tracer_, GetObjectId(fields, info.counterSignerDigestAlgorithm, "CounterSignature::DigestAlgorithmIdentifier"));
    info.imprintDigestAlgorithm.assign(info.counterSignerDigestAlgorithm);

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CounterSignature::authenticatedAttributes field");
    VYR_RETURN_IF_FAILED(tracer_,
                         CheckContextTag(fields, kSignedAttributesTag, "CounterSignature::authenticatedAttributes"));
    info.counterSignerAuthenticatedAttributes = fields.Content();
    const BerReader attributes = fields;

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no CounterSignature::signatureAlgorithm field");
    VYR_PASS_IF_FAILED(GetSignatureAlgorithm(fields, info.counterSignature, "CounterSignature::signatureAlgorithm"));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "no SignerInfo::signature field" << kTimestampNote);
    VYR_RETURN_IF_FAILED(tracer_, GetSignatureValue(fields, info.counterSignature, "CounterSignature::signature"));
    // Its own unsigned attributes are not read.
    VYR_PASS_IF_FAILED(MoveToUnsignedAttributes(fields, "CounterSignature::unauthenticatedAttributes"));

    return ParseCounterSignerAttributes(attributes, info);
}

vyr::result_t PkcsProcessor::ParseCounterSignerAttributes(const BerReader& attributes, SignedDataInfo& info) const
{
    if (!BerReader(attributes.Content()).HasValue())
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong countersignature - no authenticated attributes");

    bool hasTime = false;
    bool hasDigest = false;
    const auto parseAttribute = [&](const BerReader& element) {
        BerReader attribute;
        VYR_PASS_IF_FAILED(OpenObject(element, attribute, "CounterSignature::authenticatedAttributes[]"));
        if (attribute.Content() == pkcs9::SigningTime())
        {
            VYR_PASS_IF_FAILED(ParseSigningTime(attribute, info.counterSigningTime,
                                                "wrong countersignature - timestamp has wrong type"));
            hasTime = true;
        }
        else if (attribute.Content() == pkcs9::MessageDigest())
        {
            BerReader value;
            VYR_PASS_IF_FAILED(OpenSingleValue(attribute, value, "CounterSignature::messageDigest[]"));
            if (!value.IsUniversal(tag::OctetString))
                VYR_RETURN_RESULT(tracer_, vyr::errUnexpected,
                                  "wrong countersignature - message digest has wrong type");
            info.imprintDigest.assign(value.Content());
            hasDigest = true;
        }
        else
        {
            VYR_PASS_IF_FAILED(CheckAttributeValues(attribute, "Attribute::values"));
        }
        return hasTime && hasDigest ? vyr::sFalse : vyr::sOK;
    };
    VYR_RETURN_IF_FAILED(tracer_, ForEachElement(attributes, parseAttribute),
                         "cannot read CounterSignature::authenticatedAttributes");

    if (!hasTime)
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong countersignature - no signing time");
    if (!hasDigest)
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong countersignature - no message digest");
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseTSTInfo(const BerReader& reader, SignedDataInfo& info) const
{
    // The token's signer signs the octets of an OCTET STRING (RFC 3161 §2.4.2), which may come in segments in BER.
    SignedContent content;
    VYR_RETURN_IF_FAILED(tracer_, OpenSignedContent(reader, asn1::der::content_types::TimestampTokenInfo(),
                                                    tag::Sequence, "TimeStampToken::TSTInfo", content));
    if (!content.inOctetString)
        VYR_RETURN_RESULT(tracer_, vyr::errInvalidType, "TimeStampToken::eContent is no octet string");
    info.timestampContent.assign(content.hashed);

    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, content.element.GetChildren(fields), "cannot read TimeStampToken::TSTInfo");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::Integer, "TSTInfo::version"));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "cannot skip TSTInfo::version");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::ObjectIdentifier, "TSTInfo::policy"));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "cannot skip TSTInfo::policy");

    BerReader imprint;
    vyr::ByteRange imprintAlgorithm;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(fields, tag::Sequence, imprint, "TSTInfo::messageImprint"));
    VYR_RETURN_IF_FAILED(tracer_, GetObjectId(imprint, imprintAlgorithm, "MessageImprint::hashAlgorithm"));
    info.imprintDigestAlgorithm.assign(imprintAlgorithm);
    VYR_RETURN_IF_FAILED(tracer_, imprint.Next(), "cannot skip MessageImprint::hashAlgorithm");
    if (!imprint.IsUniversal(tag::OctetString))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected,
                          "wrong countersignature - MessageImprint::hashedMessage has wrong type");
    info.imprintDigest.assign(imprint.Content());

    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "cannot skip TSTInfo::messageImprint");
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(fields, tag::Integer, "TSTInfo::serialNumber"));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), "cannot skip TSTInfo::serialNumber");
    if (!IsTime(fields))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong timestamp token - generation time has wrong type");
    VYR_RETURN_IF_FAILED(tracer_, ParseAsn1Time(fields, info.counterSigningTime));
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
