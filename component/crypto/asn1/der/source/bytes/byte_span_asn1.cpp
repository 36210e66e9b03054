/*
 * Reads DER elements from the front of a span, and BER headers through one separate function.
 * Headers are parsed on a copy of the span, so an unreadable element consumes nothing. The
 * functions that expect a tag or a type build on this, but they consume the element before they
 * compare its tag or look at its contents. A caller that is unsure what comes next therefore peeks
 * at the tag first, as the optional readers do.
 */
#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/subidentifier.h>

#include "encoding_rules.h"

#include <climits>

namespace crypto::asn1::der {
namespace {
struct Asn1Header
{
    Asn1Tag tag = 0;
    std::size_t headerLength = 0;
    std::size_t contentsLength = 0;
    // Set when the length is indefinite or not in its shortest form, neither of which DER allows.
    bool needsBer = false;
    // `contentsLength` then stays 0, so the element taken is the header alone.
    bool indefinite = false;
};

template <typename T>
void Report(T* output, const T& value)
{
    if (output != nullptr)
        *output = value;
}

// `high` is 0 for unsigned values and all ones for negative ones, which extends the sign: FF 7F
// then reads as -129.
std::uint64_t AppendBigEndian(std::uint64_t high, ByteSpan bytes)
{
    for (const std::uint8_t byte : bytes)
        high = high << CHAR_BIT | byte;
    return high;
}

bool ByteSpanGetHighTagNumber(ByteSpan& span, Asn1Tag& number)
{
    std::uint64_t value = 0;
    std::uint8_t byte = 0;
    do
    {
        // A leading 80 adds only zero bits and would be a second spelling of the same number.
        if (!ByteSpanGetU8(span, byte) || (value == 0 && byte == kBase128More))
            return false;
        value = value << kBase128Bits | (byte & kBase128Mask);
        // Checked after each octet, so a long run cannot overflow the shift.
        if (value > kAsn1TagNumberMask)
            return false;
    } while ((byte & kBase128More) != 0);
    number = static_cast<Asn1Tag>(value);
    // Smaller numbers belong in the identifier octet itself. The octets 81 48 give 1 * 128 + 72 =
    // 200.
    return number >= kHighTagNumber;
}

bool ByteSpanGetAsn1Tag(ByteSpan& span, Asn1Tag& tag)
{
    std::uint8_t first = 0;
    if (!ByteSpanGetU8(span, first))
        return false;
    Asn1Tag number = first & kHighTagNumber;
    if (number == kHighTagNumber && !ByteSpanGetHighTagNumber(span, number))
        return false;
    tag = static_cast<Asn1Tag>(first & kIdentifierFlagsMask) << kAsn1TagShift | number;

    // Universal 0 is reserved for the end-of-contents octets.
    return (tag & ~kAsn1Constructed) != 0;
}

// Needs `header.tag` to be read already, because only constructed elements may have the indefinite
// form.
bool ByteSpanGetAsn1Length(ByteSpan& span, Asn1Header& header)
{
    std::uint8_t first = 0;
    if (!ByteSpanGetU8(span, first))
        return false;
    if (first < kLongLengthForm)
    {
        header.contentsLength = first;
        return true;
    }
    if (first == kLongLengthForm)
    {
        header.needsBer = header.indefinite = true;
        return IsConstructed(header.tag);
    }

    const std::size_t count = first - kLongLengthForm;
    ByteSpan octets;
    if (count > kMaxLengthOctets || !ByteSpanGetBytes(span, octets, count))
        return false;
    header.contentsLength = AppendBigEndian(0, octets);
    // 81 05 could be 05 alone, and 82 00 C8 has a leading zero, so both need BER; 81 C8 does not.
    header.needsBer = header.contentsLength < kLongLengthForm || octets[0] == 0;
    return true;
}

/// Reads the header of the next element, and checks that its contents are there. An object identifier must be one
/// wherever it stands, as the readers of the other side take none that is not.
bool ByteSpanGetAsn1Header(ByteSpan span, Asn1Header& header)
{
    const std::size_t available = span.size();
    if (!ByteSpanGetAsn1Tag(span, header.tag) || !ByteSpanGetAsn1Length(span, header))
        return false;
    header.headerLength = available - span.size();
    return header.contentsLength <= span.size() &&
           (header.tag != kAsn1Oid || IsDerOid(span.first(header.contentsLength)));
}

// The header must have been read from this same span: the check made there is why the sum cannot
// overflow and the read cannot fail.
void TakeElement(ByteSpan& span, const Asn1Header& header, ByteSpan* element, Asn1Tag* tag, std::size_t* headerLength)
{
    ByteSpan taken;
    ByteSpanGetBytes(span, taken, header.headerLength + header.contentsLength);
    Report(element, taken);
    Report(tag, header.tag);
    Report(headerLength, header.headerLength);
}
} // namespace

bool ByteSpanGetAnyAsn1Element(ByteSpan& span, ByteSpan* element, Asn1Tag* tag, std::size_t* headerLength)
{
    Asn1Header header;
    if (!ByteSpanGetAsn1Header(span, header) || header.needsBer)
        return false;
    TakeElement(span, header, element, tag, headerLength);
    return true;
}

// `berFound` and `indefinite` are set on failure too; the other outputs are not. After an
// indefinite header the caller reads on inside the contents and must look for the end-of-contents
// octets itself, since their tag is refused here.
bool ByteSpanGetAnyBerAsn1Element(ByteSpan& span, ByteSpan* element, Asn1Tag* tag, std::size_t* headerLength,
                                  bool* berFound, bool& indefinite)
{
    Asn1Header header;
    const bool readable = ByteSpanGetAsn1Header(span, header);
    Report(berFound, readable && header.needsBer);
    indefinite = readable && header.indefinite;
    if (readable)
        TakeElement(span, header, element, tag, headerLength);
    return readable;
}

bool ByteSpanGetAnyAsn1(ByteSpan& span, ByteSpan& contents, Asn1Tag* tag)
{
    std::size_t headerLength = 0;
    return ByteSpanGetAnyAsn1Element(span, &contents, tag, &headerLength) && ByteSpanSkip(contents, headerLength);
}

// On a wrong tag the element has been consumed, but `contents` is not set.
bool ByteSpanGetAsn1(ByteSpan& span, ByteSpan* contents, Asn1Tag tag)
{
    ByteSpan taken;
    Asn1Tag actual = 0;
    if (!ByteSpanGetAnyAsn1(span, taken, &actual) || actual != tag)
        return false;
    Report(contents, taken);
    return true;
}

bool ByteSpanGetAsn1Element(ByteSpan& span, ByteSpan* element, Asn1Tag tag)
{
    ByteSpan taken;
    Asn1Tag actual = 0;
    if (!ByteSpanGetAnyAsn1Element(span, &taken, &actual) || actual != tag)
        return false;
    Report(element, taken);
    return true;
}

// Bytes after the element make it fail, and `contents` changes only on success.
bool ByteSpanGetOnlyAsn1(ByteSpan input, ByteSpan& contents, Asn1Tag tag)
{
    ByteSpan taken;
    if (!ByteSpanGetAsn1(input, &taken, tag) || !input.empty())
        return false;
    contents = taken;
    return true;
}

bool ByteSpanPeekAsn1Tag(ByteSpan span, Asn1Tag tag)
{
    Asn1Tag actual = 0;
    return ByteSpanGetAsn1Tag(span, actual) && actual == tag;
}

bool ByteSpanGetAsn1Uint64(ByteSpan& span, std::uint64_t& value)
{
    return ByteSpanGetAsn1Uint64WithTag(span, value, kAsn1Integer);
}

bool ByteSpanGetAsn1Uint64WithTag(ByteSpan& span, std::uint64_t& value, Asn1Tag tag)
{
    ByteSpan contents;
    if (!ByteSpanGetAsn1(span, &contents, tag) || !ByteSpanIsUnsignedAsn1Integer(contents))
        return false;
    // The zero octet keeps values such as 00 80 from reading as negative. Values from 2^63 up have
    // nine octets with it and would fail the size check. For 0 nothing is left, which reads as 0.
    if (contents[0] == 0)
        ByteSpanSkip(contents, 1);
    if (contents.size() > sizeof(value))
        return false;
    value = AppendBigEndian(0, contents);
    return true;
}

bool ByteSpanGetAsn1Int64(ByteSpan& span, std::int64_t& value)
{
    return ByteSpanGetAsn1Int64WithTag(span, value, kAsn1Integer);
}

bool ByteSpanGetAsn1Int64WithTag(ByteSpan& span, std::int64_t& value, Asn1Tag tag)
{
    ByteSpan contents;
    bool negative = false;
    if (!ByteSpanGetAsn1(span, &contents, tag) || !ByteSpanIsValidAsn1Integer(contents, &negative) ||
        contents.size() > sizeof(value))
        return false;
    value = static_cast<std::int64_t>(AppendBigEndian(negative ? UINT64_MAX : 0, contents));
    return true;
}

bool ByteSpanGetAsn1Bool(ByteSpan& span, bool& value)
{
    ByteSpan contents;
    return ByteSpanGetAsn1(span, &contents, kAsn1Boolean) && ByteSpanDecodeAsn1Bool(contents, value);
}

// Another tag or an empty span counts as absent: the call succeeds and the span stays put. A
// matching tag on a malformed element fails.
bool ByteSpanGetOptionalAsn1(ByteSpan& span, ByteSpan* contents, bool* present, Asn1Tag tag)
{
    const bool matches = ByteSpanPeekAsn1Tag(span, tag);
    if (matches && !ByteSpanGetAsn1(span, contents, tag))
        return false;
    Report(present, matches);
    return true;
}

// The tagged element must hold exactly one OCTET STRING. Absence also gives empty contents, so
// only `present` tells it from an empty string.
bool ByteSpanGetOptionalAsn1OctetString(ByteSpan& span, ByteSpan& contents, bool* present, Asn1Tag tag)
{
    ByteSpan wrapper;
    ByteSpan octets;
    bool found = false;
    if (!ByteSpanGetOptionalAsn1(span, &wrapper, &found, tag) ||
        (found && !ByteSpanGetOnlyAsn1(wrapper, octets, kAsn1OctetString)))
        return false;
    contents = octets;
    Report(present, found);
    return true;
}

bool ByteSpanGetOptionalAsn1Uint64(ByteSpan& span, std::uint64_t& value, Asn1Tag tag, std::uint64_t defaultValue)
{
    ByteSpan wrapper;
    bool found = false;
    std::uint64_t result = defaultValue;
    // The wrapper stays empty when the element is absent, so the last test only catches bytes
    // after the integer.
    if (!ByteSpanGetOptionalAsn1(span, &wrapper, &found, tag) || (found && !ByteSpanGetAsn1Uint64(wrapper, result)) ||
        !wrapper.empty())
        return false;
    value = result;
    return true;
}

bool ByteSpanGetOptionalAsn1Bool(ByteSpan& span, bool& value, Asn1Tag tag, bool defaultValue)
{
    ByteSpan wrapper;
    bool found = false;
    bool result = defaultValue;
    if (!ByteSpanGetOptionalAsn1(span, &wrapper, &found, tag) || (found && !ByteSpanGetAsn1Bool(wrapper, result)) ||
        !wrapper.empty())
        return false;
    value = result;
    return true;
}

bool ByteSpanDecodeAsn1Bool(ByteSpan contents, bool& value)
{
    if (contents.size() != 1 || (contents[0] != kBooleanFalse && contents[0] != kBooleanTrue))
        return false;
    value = contents[0] == kBooleanTrue;
    return true;
}

// The first octet counts the unused low bits of the last one, and these must be zero: with 3
// unused, F8 passes and F9 fails. A count above 0 with no octet after it fails.
bool ByteSpanIsValidAsn1BitString(ByteSpan contents)
{
    std::uint8_t unusedBits = 0;
    if (!ByteSpanGetU8(contents, unusedBits) || unusedBits >= CHAR_BIT)
        return false;
    std::uint8_t last = 0;
    return unusedBits == 0 || (ByteSpanGetLastU8(contents, last) && (last & ((1U << unusedBits) - 1)) == 0);
}

// Bit 0 is the top bit of the first octet after the count, so index 9 is octet 2, mask 40. Bits
// past the end read as false, as do all bits of an invalid string.
bool ByteSpanAsn1BitStringHasBit(ByteSpan contents, unsigned index)
{
    const std::size_t position = index / CHAR_BIT + 1;
    return ByteSpanIsValidAsn1BitString(contents) && position < contents.size() &&
           (contents[position] & (kSignBit >> index % CHAR_BIT)) != 0;
}

// Takes only the shortest form: 00 80 passes, 00 7F fails.
bool ByteSpanIsValidAsn1Integer(ByteSpan contents, bool* negative)
{
    if (contents.empty())
        return false;
    Report(negative, (contents[0] & kSignBit) != 0);
    return contents.size() == 1 || !IsRedundantSignByte(contents[0], contents[1]);
}

bool ByteSpanIsUnsignedAsn1Integer(ByteSpan contents)
{
    bool negative = false;
    return ByteSpanIsValidAsn1Integer(contents, &negative) && !negative;
}
} // namespace crypto::asn1::der
