// An X.501 Name in its three forms: views for a certificate's record, decoded values for comparing names, and one
// text for matching a signer with its certificate.

#include <internal/crypto_provider/pkcs_processor.h>

#include "asn1_helper.h"
#include "field_path.h"

#include <vyr/text/encoding.h>
#include <vyr/trace.h>

#include <string>

namespace crypto::crypto_provider {
namespace {

constexpr FieldPath kNamePath = "Attributes";
constexpr FieldPath kRdnPath = "Name::RelativeDistinguishedName";

/// A relative name is read as a SET in either form, as other readers of names read it: names are compared by what
/// they say (RFC 5280 §7.1), and a certificate whose name cannot be rendered must stay readable to be refused for it.
vyr::result_t CheckRelativeName(vyr::ITracer* tracer, const BerReader& reader, const FieldPath& path)
{
    if (reader.IsUniversal(tag::Set))
        return vyr::sOK;
    VYR_TRACE_ERROR(tracer, "Error: incorrect type of " << path << " - " << TagOf{reader});
    return vyr::errInvalidType;
}

DirectoryStringType GetDirectoryStringType(std::uint32_t universalTag)
{
    switch (universalTag)
    {
    case tag::TeletexString:
        return DirectoryStringType::TeletexString;
    case tag::PrintableString:
        return DirectoryStringType::PrintableString;
    case tag::UniversalString:
        return DirectoryStringType::UniversalString;
    case tag::Utf8String:
        return DirectoryStringType::Utf8String;
    case tag::BmpString:
        return DirectoryStringType::BmpString;
    case tag::Ia5String:
        return DirectoryStringType::Ia5String;
    default:
        return DirectoryStringType::Other;
    }
}

vyr::result_t GetDirectoryString(vyr::ITracer* tracer, const BerReader& reader, AttributeTypeAndValue& attribute)
{
    vyr::variant_t value;
    VYR_RETURN_IF_FAILED(tracer, reader.GetValue(value));
    attribute.valueType = GetDirectoryStringType(reader.GetTag());

    if (value.holds<vyr::string_t>())
        attribute.value = std::move(value.get<vyr::string_t>());
    else if (value.holds<vyr::u16string_t>())
        VYR_RETURN_IF_FAILED(tracer, vyr::text::ConvertUtf16ToUtf8(value.get<vyr::u16string_t>(), attribute.value));
    else if (value.holds<vyr::Bytes>())
        attribute.value.assign(vyr::AsText(value.get<vyr::Bytes>()));
    else
        VYR_RETURN(tracer, vyr::errUnexpected,
                   "Unexpected value type:" << vyr::text::format_hex8{static_cast<std::uint32_t>(value.type())});
    return vyr::sOK;
}

/// The string types that a value of a name may have for openssl, whose names take a choice of them (ASN1_PRINTABLE): a
/// value of another type, such as a VisibleString or a GeneralString, makes the signature malformed there ("mstring
/// wrong tag").
bool IsNameStringType(const BerReader& value)
{
    if (value.GetClass() != TagClass::Universal)
        return false;
    switch (value.GetTag())
    {
    case tag::NumericString:
    case tag::Utf8String:
    case tag::PrintableString:
    case tag::TeletexString:
    case tag::Ia5String:
    case tag::UniversalString:
    case tag::BmpString:
        return true;
    default:
        return false;
    }
}

/// The string types whose values a name is compared by, whichever of them holds it. A value of another type is that
/// type too: openssl matches a signer with its certificate so, and finds none where a PrintableString of the one is a
/// NumericString of the other.
bool IsComparedByText(const BerReader& value)
{
    return IsNameStringType(value) && value.GetTag() != tag::NumericString;
}

/// A value as it stands, but for the characters that would end it or open the mark of its type, each behind a
/// backslash: a value that spells the end of its attribute and another attribute is not those two attributes.
void AppendEscaped(std::u16string_view value, vyr::u16string_t& text)
{
    for (const char16_t unit : value)
    {
        if (unit == u'\\' || unit == u']' || unit == u'(')
            text.push_back(u'\\');
        text.push_back(unit);
    }
}

} // namespace

vyr::result_t PkcsProcessor::ParseName(const BerReader& reader, NameData& name) const
{
    BerReader rdns;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, rdns, kNamePath));
    name.encoded = reader.Encoded();
    for (; rdns.HasValue(); rdns.Next())
    {
        BerReader attributes;
        VYR_RETURN_IF_FAILED(tracer_, CheckRelativeName(tracer_, rdns, kRdnPath));
        VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(rdns, kAnyType, attributes, kRdnPath));
        vyr::vector_t<NameAttribute> rdn;
        for (BerReader value; attributes.HasValue(); attributes.Next())
            VYR_PASS_IF_FAILED(ParseNameAttribute(attributes, rdn.emplace_back(), value));
        if (!rdn.empty())
            name.rdnSequence.push_back(std::move(rdn));
    }
    return vyr::sOK;
}

/// Leaves `value` on the attribute's value.
vyr::result_t PkcsProcessor::ParseNameAttribute(const BerReader& reader, NameAttribute& attribute,
                                                BerReader& value) const
{
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, value,
                                                         "RelativeDistinguishedName::AttributeTypeAndValue"));
    VYR_RETURN_IF_FAILED(tracer_, value.GetContent(attribute.type), "Attribute::type");
    VYR_RETURN_IF_FAILED(tracer_, value.Next(), "no Attribute::value field");
    attribute.value = value.Encoded();
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseX501Name(vyr::ByteRange encoded, X501Name& name) const
{
    const BerReader reader(encoded);
    if (!reader.HasValue())
        VYR_RETURN(tracer_, vyr::errUnspecified, "Invalid name");
    if (reader.Content().empty())
        VYR_RETURN(tracer_, vyr::sFalse, "Empty sequence");

    BerReader rdns;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, rdns, kNamePath));
    if (!rdns.HasValue())
        VYR_RETURN(tracer_, vyr::errUnspecified, "Invalid name");

    X501Name parsed;
    while (rdns.HasValue())
    {
        RelativeDistinguishedName rdn;
        VYR_PASS_IF_FAILED(ParseRelativeDistinguishedName(rdns, rdn));
        if (!rdn.empty())
            parsed.push_back(std::move(rdn));
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(rdns));
    }
    name = std::move(parsed);
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::ParseSubjectName(vyr::ByteRange encoded, X501Name& name) const
{
    return ParseX501Name(encoded, name);
}

vyr::result_t PkcsProcessor::ParseIssuerName(vyr::ByteRange encoded, X501Name& name) const
{
    return ParseX501Name(encoded, name);
}

vyr::result_t PkcsProcessor::ParseRelativeDistinguishedName(const BerReader& reader,
                                                            RelativeDistinguishedName& rdn) const
{
    BerReader attributes;
    VYR_RETURN_IF_FAILED(tracer_, CheckRelativeName(tracer_, reader, kRdnPath));
    VYR_RETURN_IF_FAILED(tracer_, OpenList(reader, attributes), "cannot get " << kRdnPath);
    while (attributes.HasValue())
    {
        NameAttribute encoded;
        BerReader value;
        VYR_PASS_IF_FAILED(ParseNameAttribute(attributes, encoded, value));
        // Names are compared by the bytes of their types, which must therefore be the OIDs that other readers see.
        VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(BerReader(attributes.Content()), tag::ObjectIdentifier,
                                                         "AttributeTypeAndValue::type"));
        VYR_RETURN_IF_FAILED(tracer_, EndOfFields(value), "Unexpected content of attribute");

        AttributeTypeAndValue& attribute = rdn.emplace_back();
        attribute.type.assign(encoded.type);
        VYR_RETURN_IF_FAILED(tracer_, GetDirectoryString(tracer_, value, attribute));
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(attributes));
    }
    return vyr::sOK;
}

vyr::result_t PkcsProcessor::GetIssuerDistinguishedName(const BerReader& reader, vyr::u16string_t& text) const
{
    constexpr FieldPath kRdnsPath = "IssuerDN attrs sequence";
    constexpr FieldPath kAttributesPath = "IssuerDN attribute";

    // Every attribute is shown, those of a multi-valued relative name too, joined by "+", so that no two names share
    // one text: openssl finds no certificate for a name whose relative names are joined or split otherwise. A name and
    // a relative name each hold at least one element (X.501), so the first is read before any end is looked for: an
    // empty issuer identifies nobody.
    BerReader rdns;
    VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(reader, tag::Sequence, kRdnsPath));
    VYR_RETURN_IF_FAILED(tracer_, OpenList(reader, rdns), "cannot get " << kRdnsPath);
    vyr::u16string_t rendered;
    do
    {
        BerReader attributes;
        VYR_RETURN_IF_FAILED(tracer_, CheckAsn1ValueType(rdns, tag::Set, kAttributesPath));
        VYR_RETURN_IF_FAILED(tracer_, OpenList(rdns, attributes), "cannot get " << kAttributesPath);
        for (bool first = true;; first = false)
        {
            if (!first)
                rendered.push_back(u'+');
            VYR_PASS_IF_FAILED(AppendIssuerAttribute(attributes, rendered));
            VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(attributes));
            if (!attributes.HasValue())
                break;
        }
        VYR_RETURN_IF_FAILED(tracer_, MoveToNextElement(rdns));
    } while (rdns.HasValue());
    text = std::move(rendered);
    return vyr::sOK;
}

/// Throws std::bad_cast for an 8-bit value that is not UTF-8, such as Latin-1 in a TeletexString.
vyr::result_t PkcsProcessor::AppendIssuerAttribute(const BerReader& reader, vyr::u16string_t& text) const
{
    constexpr FieldPath kTypePath = "IssuerDN attribute id";
    constexpr FieldPath kValuePath = "IssuerDN attribute value";

    BerReader fields;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1ValueAsChildren(reader, tag::Sequence, fields, kTypePath));
    if (!fields.IsUniversal(tag::ObjectIdentifier))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, "wrong object structure - not OID");

    vyr::variant_t type;
    vyr::variant_t value;
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1Value(fields, tag::ObjectIdentifier, type, kTypePath));
    VYR_RETURN_IF_FAILED(tracer_, fields.Next(), kValuePath);
    if (!IsNameStringType(fields))
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, kValuePath << " is of a type that names do not take");
    VYR_RETURN_IF_FAILED(tracer_, GetAsn1Value(fields, kAnyType, value, kValuePath));
    VYR_RETURN_IF_FAILED(tracer_, EndOfFields(fields), "an element follows " << kValuePath);
    vyr::u16string_t shown;
    if (value.holds<vyr::string_t>())
        shown = vyr::text::Cast(value.get<vyr::string_t>());
    else if (value.holds<vyr::u16string_t>())
        shown = std::move(value.get<vyr::u16string_t>());
    else
        VYR_RETURN_RESULT(tracer_, vyr::errUnexpected, kValuePath << " is not string");

    text.append(u"[oid.").append(vyr::text::Cast(type.get<vyr::string_t>())).append(u" = ");
    if (!IsComparedByText(fields))
        text.append(u"(tag ").append(vyr::text::Cast(std::to_string(fields.GetTag()))).append(u") ");
    AppendEscaped(shown, text);
    text.push_back(u']');
    return vyr::sOK;
}

} // namespace crypto::crypto_provider
