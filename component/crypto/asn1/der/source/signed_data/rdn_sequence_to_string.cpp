#include <crypto/asn1/der/elements.h>
#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/oids.h>
#include <crypto/asn1/der/rdn_sequence_to_string.h>
#include <vyr/exception.h>
#include <vyr/text/code_point.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace crypto::asn1::der {
namespace {
constexpr std::pair<vyr::ByteRange, vyr::string_view> kShortNames[] = {
    {directory_names::CommonName(), "CN"},
    {directory_names::LocalityName(), "L"},
    {directory_names::StateOrProvinceName(), "S"},
    {directory_names::OrganizationName(), "O"},
    {directory_names::OrganizationalUnitName(), "OU"},
    {directory_names::CountryName(), "C"},
    {directory_names::StreetAddress(), "STREET"},
    {directory_names::Title(), "T"},
    {directory_names::GivenName(), "G"},
    {directory_names::Initials(), "I"},
    {directory_names::Surname(), "SN"},
    {directory_names::SerialNumber(), "SERIALNUMBER"},
    {directory_names::PostalCode(), "PostalCode"},
    {directory_names::Email(), "E"},
    {directory_names::DomainComponent(), "DC"},
};

/// In the order of preference.
constexpr vyr::ByteRange kDisplayNameTypes[] = {directory_names::CommonName(),
                                                directory_names::OrganizationalUnitName(),
                                                directory_names::OrganizationName(), directory_names::Email()};

constexpr Asn1Tag kByteStringTags[] = {kAsn1Utf8String,    kAsn1NumericString,  kAsn1PrintableString,
                                       kAsn1TeletexString, kAsn1VideotexString, kAsn1Ia5String,
                                       kAsn1GraphicString, kAsn1VisibleString,  kAsn1GeneralString};

constexpr vyr::string_view kSpecialCharacters = ",=\n+<>#;\"";
constexpr vyr::string_view kWhiteSpace = " \t\n\v\f\r";

struct Attribute
{
    vyr::ByteRange type;
    vyr::ByteRange value;
    bool continuesRdn = false;
};

/// Lists the attributes of a name in the order of its text: the last RDN first, each RDN in its own order.
class AttributeCollector final : RdnHandler, AttributeHandler
{
public:
    bool Collect(vyr::ByteRange name)
    {
        return ForEachRdn(name, *this) && std::all_of(rdns_.rbegin(), rdns_.rend(), [this](vyr::ByteRange rdn) {
                   continuesRdn_ = false;
                   return ForEachAttributeTypeAndValue(rdn, *this);
               });
    }

    const vyr::vector_t<Attribute>& Attributes() const { return attributes_; }

    const Attribute* Find(vyr::ByteRange type) const
    {
        const auto found = std::find_if(attributes_.begin(), attributes_.end(),
                                        [&](const Attribute& attribute) { return attribute.type == type; });
        return found != attributes_.end() ? found : nullptr;
    }

private:
    bool OnRdn(vyr::ByteRange rdn) override
    {
        rdns_.push_back(rdn);
        return true;
    }

    bool OnAttribute(vyr::ByteRange type, vyr::ByteRange value) override
    {
        attributes_.push_back({type, value, std::exchange(continuesRdn_, true)});
        return true;
    }

    vyr::vector_t<vyr::ByteRange> rdns_;
    vyr::vector_t<Attribute> attributes_;
    bool continuesRdn_ = false;
};

bool AppendCodePoint(vyr::string_t& text, char32_t codePoint)
{
    char bytes[vyr::text::utf8::kMaxBytes];
    const std::size_t count = vyr::text::utf8::encode_code_point(codePoint, bytes);
    text.append(bytes, count);
    return count != 0;
}

vyr::string_t DecodeBmpString(ByteSpan contents)
{
    vyr::u16string_t units;
    for (std::uint16_t unit = 0; ByteSpanGetU16(contents, unit);)
        units.push_back(unit);

    vyr::string_t text;
    for (const char16_t* next = units.begin(); next != units.end();)
    {
        char32_t codePoint = 0;
        next += vyr::text::utf16::decode_code_point(next, units.end(), codePoint);
        AppendCodePoint(text, codePoint);
    }
    return text;
}

std::optional<vyr::string_t> DecodeUniversalString(ByteSpan contents)
{
    vyr::string_t text;
    for (std::uint32_t codePoint = 0; ByteSpanGetU32(contents, codePoint);)
    {
        if (!AppendCodePoint(text, codePoint))
            return std::nullopt;
    }
    return text;
}

/// Nothing for a value that is no text.
std::optional<vyr::string_t> DecodeString(Asn1Tag tag, ByteSpan contents)
{
    if (tag == kAsn1BmpString)
        return DecodeBmpString(contents);
    if (tag == kAsn1UniversalString)
        return DecodeUniversalString(contents);
    if (std::find(std::begin(kByteStringTags), std::end(kByteStringTags), tag) != std::end(kByteStringTags))
        return vyr::string_t(vyr::AsText(contents));
    return std::nullopt;
}

vyr::string_t QuoteIfNeeded(const vyr::string_t& text)
{
    const auto isWhiteSpace = [](char character) { return kWhiteSpace.find(character) != vyr::string_view::npos; };
    if (!text.empty() && !isWhiteSpace(text.front()) && !isWhiteSpace(text.back()) &&
        text.find_first_of(kSpecialCharacters) == vyr::string_t::npos)
        return text;

    vyr::string_t quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char character : text)
        quoted.append(character == '"' ? 2 : 1, character);
    quoted += '"';
    return quoted;
}

vyr::string_t FormatNonString(ByteSpan contents)
{
    constexpr vyr::string_view kDigits = "0123456789ABCDEF";
    vyr::string_t text;
    text.reserve(1 + 2 * contents.size());
    text += '#';
    for (const std::uint8_t byte : contents)
    {
        text += kDigits[byte / kDigits.size()];
        text += kDigits[byte % kDigits.size()];
    }
    return text;
}

vyr::string_t AttributeValueToString(ByteSpan value, bool quote)
{
    ByteSpan contents;
    Asn1Tag tag = 0;
    VYR_CHECK(ByteSpanGetAnyAsn1(value, contents, &tag));
    if (const std::optional<vyr::string_t> text = DecodeString(tag, contents))
        return quote ? QuoteIfNeeded(*text) : *text;
    return quote && !contents.empty() ? FormatNonString(contents) : vyr::string_t();
}

vyr::string_t GetAttributeShortName(vyr::ByteRange type)
{
    for (const auto& [known, name] : kShortNames)
    {
        if (type == known)
            return name;
    }
    return "OID." + OidToString(type);
}

bool AssignValue(const Attribute* attribute, vyr::string_t& text)
{
    if (attribute != nullptr)
        text = AttributeValueToString(attribute->value, false);
    return attribute != nullptr;
}
} // namespace

bool RdnSequenceToString(vyr::ByteRange name, vyr::string_t& text)
{
    AttributeCollector collector;
    if (!collector.Collect(name))
        return false;

    vyr::string_t result;
    for (const Attribute& attribute : collector.Attributes())
    {
        if (!result.empty())
            result += attribute.continuesRdn ? " + " : ", ";
        result += GetAttributeShortName(attribute.type);
        result += '=';
        result += AttributeValueToString(attribute.value, true);
    }
    text = std::move(result);
    return true;
}

bool GetRdnAttributeValue(vyr::ByteRange name, vyr::ByteRange type, vyr::string_t& text)
{
    AttributeCollector collector;
    return collector.Collect(name) && AssignValue(collector.Find(type), text);
}

bool GetDisplayName(vyr::ByteRange name, vyr::string_t& text)
{
    AttributeCollector collector;
    if (!collector.Collect(name) || collector.Attributes().empty())
        return false;
    for (const vyr::ByteRange type : kDisplayNameTypes)
    {
        if (AssignValue(collector.Find(type), text))
            return true;
    }
    return AssignValue(&collector.Attributes().front(), text);
}
} // namespace crypto::asn1::der
