#include "ber_values.h"

#include <crypto/asn1/der/subidentifier.h>
#include <vyr/text/encoding.h>
#include <vyr/text/format_spec.h>
#include <vyr/trace.h>

#include <algorithm>
#include <climits>

namespace crypto::crypto_provider {
namespace {

namespace der = asn1::der;

/// An arc is read into 32 bits, and four octets of seven bits keep it from overflowing them.
constexpr std::size_t kMaxSubidentifierOctets = 4;
/// Segments of segments: streaming writers nest none, and OpenSSL reads five levels (ASN1_MAX_STRING_NEST). Each level
/// is one more call.
constexpr std::size_t kMaxSegmentNesting = 5;

/// Makes `value` an empty T, to be filled in place.
template <class T>
T& Emplace(vyr::variant_t& value)
{
    value.assign(T());
    return value.get<T>();
}

vyr::result_t DecodeBoolean(vyr::ByteRange content, vyr::variant_t& value)
{
    if (content.size() != 1)
        return vyr::errInvalidSize;
    value.assign(content.front() != 0);
    return vyr::sOK;
}

vyr::result_t DecodeNull(vyr::ByteRange content, vyr::variant_t& value)
{
    if (!content.empty())
        return vyr::errInvalidSize;
    value.assign(vyr::types::null_t());
    return vyr::sOK;
}

std::uint8_t ReverseBits(std::uint8_t octet)
{
    unsigned reversed = 0;
    for (unsigned bit = 0; bit < CHAR_BIT; ++bit)
        reversed = reversed << 1 | (octet >> bit & 1U);
    return static_cast<std::uint8_t>(reversed);
}

vyr::result_t DecodeBitString(const BerReader& element, vyr::Bytes& bits)
{
    vyr::ByteRange content = element.Content();
    if (content.size() <= 1)
        return vyr::sOK;
    if (element.IsConstructed())
        return vyr::errNotSupported;
    const std::uint8_t unusedBits = content.take_front();
    if (unusedBits >= CHAR_BIT)
        return vyr::errInvalidSize;

    bits.resize(content.size());
    std::transform(content.begin(), content.end(), bits.begin(), ReverseBits);
    bits.back() &= UINT8_MAX >> unusedBits;
    return vyr::sOK;
}

/// Appends the octets of a string in segments, which may be in segments themselves (X.690 §8.7.3.2).
vyr::result_t JoinSegments(const BerReader& string, vyr::Bytes& octets, std::size_t depth)
{
    if (!string.IsConstructed())
    {
        octets.append(string.Content());
        return vyr::sOK;
    }
    if (depth > kMaxSegmentNesting)
        return vyr::errNotSupported;

    BerReader segment;
    vyr::result_t step = segment.Reset(string.Content());
    for (; vyr::SUCCEEDED(step); step = segment.Next())
    {
        // Only the end-of-contents octets of an indefinite length end the segments, and nothing follows them there.
        if (segment.IsUniversal(tag::EndOfContents) && segment.GetRest().empty() && string.HasIndefiniteLength())
            break;
        if (!segment.IsUniversal(tag::OctetString))
            return vyr::errNotSupported;
        VYR_PASS_IF_FAILED(JoinSegments(segment, octets, depth + 1));
    }
    if (vyr::FAILED(step) && step != vyr::errNotFound)
        return step;
    return vyr::sOK;
}

vyr::result_t DecodeOctetString(const BerReader& element, vyr::Bytes& octets)
{
    vyr::Bytes joined;
    VYR_PASS_IF_FAILED(JoinSegments(element, joined, 0));
    octets = std::move(joined);
    return vyr::sOK;
}

/// The reader takes only identifiers in DER, so every subidentifier ends and none is padded.
vyr::result_t DecodeObjectIdentifier(vyr::ByteRange content, vyr::string_t& text)
{
    vyr::string_t dotted;
    vyr::text::format_stream stream(dotted);
    std::uint32_t value = 0;
    std::size_t octets = 0;
    for (const std::uint8_t octet : content)
    {
        if (++octets > kMaxSubidentifierOctets)
            return vyr::errNotSupported;
        value = value << der::kBase128Bits | (octet & der::kBase128Mask);
        if ((octet & der::kBase128More) != 0)
            continue;

        if (dotted.empty())
        {
            const std::uint32_t firstArc = std::min(value / der::kSecondArcsPerFirst, der::kMaxFirstArc);
            value -= firstArc * der::kSecondArcsPerFirst;
            stream << firstArc;
        }
        stream << "." << value;
        value = 0;
        octets = 0;
    }
    text = std::move(dotted);
    return vyr::sOK;
}

vyr::result_t CheckPrimitiveString(const BerReader& element)
{
    return element.IsConstructed() && !element.Content().empty() ? vyr::errNotImplemented : vyr::sOK;
}

vyr::result_t DecodeNarrowString(const BerReader& element, vyr::string_t& text)
{
    VYR_PASS_IF_FAILED(CheckPrimitiveString(element));
    text.assign(vyr::AsText(element.Content()));
    return vyr::sOK;
}

vyr::result_t DecodeUtf8String(const BerReader& element, vyr::u16string_t& text)
{
    VYR_PASS_IF_FAILED(CheckPrimitiveString(element));
    return vyr::text::ConvertUtf8ToUtf16(vyr::AsText(element.Content()), text);
}

vyr::result_t DecodeBmpString(const BerReader& element, vyr::u16string_t& text)
{
    VYR_PASS_IF_FAILED(CheckPrimitiveString(element));
    vyr::ByteRange content = element.Content();
    text.resize(content.size() / sizeof(char16_t));
    for (char16_t& unit : text)
        unit = vyr::TakeBe<std::uint16_t>(content);
    return vyr::sOK;
}

vyr::result_t DecodeTime(const BerReader& element, vyr::variant_t& value)
{
    vyr::datetime::TimeValue time{};
    VYR_PASS_IF_FAILED(ParseAsn1Time(element, time));
    value.assign(time);
    return vyr::sOK;
}

} // namespace

vyr::result_t DecodeInteger(vyr::ByteRange content, vyr::variant_t& value)
{
    if (content.empty())
        return vyr::errInvalidSize;
    if (content.size() > sizeof(std::int64_t))
    {
        Emplace<vyr::Bytes>(value).assign(content);
        return vyr::sOK;
    }

    std::uint64_t bits = content.front() > INT8_MAX ? UINT64_MAX : 0;
    for (const std::uint8_t octet : content)
        bits = bits << CHAR_BIT | octet;
    value.assign(static_cast<std::int64_t>(bits));
    return vyr::sOK;
}

vyr::result_t DecodeUniversalValue(const BerReader& element, vyr::variant_t& value)
{
    switch (element.GetTag())
    {
    case tag::Boolean:
        return DecodeBoolean(element.Content(), value);
    case tag::Integer:
    case tag::Enumerated:
        return DecodeInteger(element.Content(), value);
    case tag::BitString:
        return DecodeBitString(element, Emplace<vyr::Bytes>(value));
    case tag::OctetString:
        return DecodeOctetString(element, Emplace<vyr::Bytes>(value));
    case tag::Null:
        return DecodeNull(element.Content(), value);
    case tag::ObjectIdentifier:
        return DecodeObjectIdentifier(element.Content(), Emplace<vyr::string_t>(value));
    case tag::Utf8String:
        return DecodeUtf8String(element, Emplace<vyr::u16string_t>(value));
    case tag::BmpString:
        return DecodeBmpString(element, Emplace<vyr::u16string_t>(value));
    case tag::NumericString:
    case tag::PrintableString:
    case tag::TeletexString:
    case tag::VideotexString:
    case tag::Ia5String:
    case tag::GraphicString:
    case tag::VisibleString:
    case tag::GeneralString:
        return DecodeNarrowString(element, Emplace<vyr::string_t>(value));
    case tag::UtcTime:
    case tag::GeneralizedTime:
        return DecodeTime(element, value);
    default:
        return vyr::errNotSupported;
    }
}

vyr::string_t GetOidText(const BerReader& element)
{
    vyr::variant_t value;
    if (vyr::FAILED(element.GetValue(value)) || !value.holds<vyr::string_t>())
        return {};
    return value.get<vyr::string_t>();
}

} // namespace crypto::crypto_provider
