// The signed and the unsigned attributes of a signer (RFC 5652 §11). Of an attribute that may have several values, only
// the first is read.

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "authenticode_oids.h"
#include "ber_values.h"
#include "field_path.h"

#include <crypto/asn1/der/oids.h>
#include <vyr/trace.h>

namespace crypto::crypto_provider {
namespace {

namespace pkcs9 = asn1::der::pkcs9_attributes;

// ParseUnsignedAttributes treats these types alike: the first attribute of any of them is read,
// and a later one, even of another of these types, only causes a warning.
bool IsTimestampAttribute(vyr::ByteRange type)
{
    return type == pkcs9::CounterSignature() || type == OidTimeStampToken() ||
           type == pkcs9::MicrosoftRfc3161CounterSignature();
}

} // namespace

/// The content type and the message digest have one value each (RFC 5652 §11.1, §11.2): openssl, jarsigner and
/// apksigner refuse either with two, and osslsigncode the content type.
vyr::result_t PkcsProcessor::ParseSignedAttributes(const BerReader& reader, SignedDataMode mode,
                                                   SignedDataInfo& info) const
{
    const bool ofToken = mode == SignedDataMode::Timestamp;
    // References choose the target once, so the lambda below writes to the record directly and
    // need not ask for the mode again for the time and the digest.
    vyr::datetime::TimeValue& time = ofToken ? info.counterSigningTime : info.signingTime;
    vyr::Bytes& digest = ofToken ? info.counterSignerMessageDigest : info.messageDigest;

    std::size_t digestCount = 0;
    bool namesTokenInfo = false;
    const auto parseAttribute = [&](const BerReader& element) {
        BerReader attribute;
        // Leaves `attribute` on the type of the attribute, which is why its Content() can be
        // compared with the identifiers below. The values come after it.
        VYR_PASS_IF_FAILED(OpenObject(element, attribute, "SignerInfo::authenticatedAttributes[]"));
        if (attribute.Content() == pkcs9::SigningTime())
        {
            VYR_PASS_IF_FAILED(ParseSigningTime(attribute, time, "wrong structure - timestamp has wrong type"));
            VYR_TRACE_INFO(tracer_, "Signing Time Attribute: " << time);
            if (!ofToken)
                VYR_TRACE_WARNING(tracer_, "Context signature has 'Signing Time' signed attribute!");
        }
        else if (attribute.Content() == pkcs9::MessageDigest())
        {
            VYR_PASS_IF_FAILED(ParseMessageDigest(attribute, digest));
            ++digestCount;
        }
        else if (attribute.Content() == pkcs9::ContentType())
        {
            BerReader value;
            VYR_PASS_IF_FAILED(OpenSingleValue(attribute, value, "AuthenticatedAttributes::contentType[]"));
            // A value of another type is ignored here, not refused. For a token namesTokenInfo
            // then stays false, and the check after the loop fails it; for a signature
            // contentTypeAttribute stays unset by this attribute.
            if (!value.IsOfType(tag::ObjectIdentifier))
                return vyr::sOK;
            if (ofToken)
                namesTokenInfo = value.Content() == asn1::der::content_types::TimestampTokenInfo();
            else
                info.contentTypeAttribute = value.Content();
        }
        else
        {
            // Attributes that are not interpreted still have their values checked, so a malformed
            // one fails the whole set.
            VYR_PASS_IF_FAILED(CheckAttributeValues(attribute, "Attribute::values"));
        }
        return vyr::sOK;
    };
    VYR_RETURN_IF_FAILED(tracer_, ForEachElement(reader, parseAttribute),
                         "cannot read SignerInfo::authenticatedAttributes");
    // The count is only traced: a missing or repeated digest attribute does not end the parse
    // here.
    if (digestCount != 1)
        VYR_TRACE_WARNING(tracer_, "Signed attribute 'Message Digest' found " << digestCount << " times!");
    // A token's signer signs the type of its content, TSTInfo, among its attributes (RFC 3161 §2.4.2, RFC 5652 §5.3):
    // openssl refuses a token that leaves it out, and jarsigner one that names another type too.
    if (ofToken && !namesTokenInfo)
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "the timestamp's signer does not sign the type of its content");
    return vyr::sOK;
}

// `attribute` is a copy, so the caller's reader remains on the type. On success `value` stands on
// the one value in the set, whose type is still for the caller to check.
vyr::result_t PkcsProcessor::OpenSingleValue(BerReader attribute, BerReader& value, const FieldPath& path) const
{
    VYR_RETURN_IF_FAILED(tracer_, attribute.Next(), "no values in " << path);
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(attribute, tag::Set, value, path));
    // An empty set opens without an error, so it has to be refused separately from a set with too
    // many values.
    if (!value.HasValue())
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "no value in " << path);
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(value), "more than one value in " << path);
    return vyr::sOK;
}

// Takes the first value of the set and, unlike OpenSingleValue, does not ask whether more follow.
// The caller supplies `wrongType`, the message for a value that is not a time.
vyr::result_t PkcsProcessor::ParseSigningTime(BerReader attribute, vyr::datetime::TimeValue& time,
                                              const char* wrongType) const
{
    BerReader value;
    VYR_RETURN_IF_FAILED(tracer_, attribute.Next(), "no Attribute::Content field (signing time)");
    VYR_RETURN_IF_FAILED(tracer_,
                         GetAsn1ValueAsChildren(attribute, tag::Set, value, "Attribute::Content (signing time)"));
    if (!IsTime(value))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, wrongType);
    VYR_RETURN_IF_FAILED(tracer_, ParseAsn1Time(value, time));
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseMessageDigest(BerReader attribute, vyr::Bytes& digest) const
{
    BerReader value;
    VYR_PASS_IF_FAILED(OpenSingleValue(attribute, value, "AuthenticatedAttributes::messageDigest[]"));
    vyr::variant_t octets;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1Value(value, tag::OctetString, octets, "MessageDigest::digest"));
    // The type check for OctetString has passed, so the variant is taken to hold vyr::Bytes. It is
    // a local, and its octets are moved out instead of copied; unlike the views elsewhere, the
    // digest owns its memory.
    digest = std::move(octets.get<vyr::Bytes>());
    return vyr::sOK;
}

// Reads at most one timestamp into `info` and hands a nested signature back through
// `nestedSignature`, which is left alone if there is none. ParseSignedData passes its own `data`
// here, so its caller finds the nested signature there.
vyr::result_t PkcsProcessor::ParseUnsignedAttributes(const BerReader& reader, SignedDataInfo& info,
                                                     vyr::ByteRange& nestedSignature) const
{
    bool hasTimestamp = false;
    const auto parseAttribute = [&](const BerReader& element) {
        BerReader attribute;
        VYR_PASS_IF_FAILED(OpenObject(element, attribute, "SignerInfo::unauthenticatedAttributes[]"));
        // Done before the type is looked at, so attributes that nobody reads must be well formed
        // too.
        VYR_PASS_IF_FAILED(CheckAttributeValues(attribute, "Attribute::values"));
        if (IsTimestampAttribute(attribute.Content()))
        {
            if (hasTimestamp)
                VYR_TRACE_WARNING(tracer_,
                                  "Signature contains several countersignatures - only first will be processed");
            else
                VYR_RETURN_IF_FAILED(tracer_, ParseTimestampAttribute(attribute, info));
            // Set only after the first timestamp has been read; if reading it fails, the walk ends
            // with that error and no later one is tried in its place.
            hasTimestamp = true;
        }
        else if (attribute.Content() == OidNestedSignature())
        {
            // Moves from the type to the set of values. `attribute` is local to this call, so
            // advancing it does not disturb the walk over the elements.
            VYR_RETURN_IF_FAILED(tracer_, attribute.Next(), "wrong nested signature structure - no content");
            // Content() leaves out the header of the set, so the view starts at the encoding of
            // the nested signature itself, the form in which ParseSignedData takes its `data`.
            nestedSignature = attribute.Content();
        }
        return vyr::sOK;
    };
    VYR_RETURN_IF_FAILED(tracer_, ForEachElement(reader, parseAttribute),
                         "cannot read SignerInfo::unauthenticatedAttributes");
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
