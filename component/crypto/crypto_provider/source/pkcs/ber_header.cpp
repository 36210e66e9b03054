#include "ber_header.h"

#include <crypto/asn1/der/oid_text.h>
#include <crypto/asn1/der/subidentifier.h>
#include <vyr/trace.h>

#include <bit>
#include <climits>

namespace crypto::crypto_provider {
namespace {

using asn1::der::kBase128Bits;
using asn1::der::kBase128Mask;
using asn1::der::kBase128More;

constexpr unsigned kClassShift = 6;
constexpr std::uint8_t kConstructedBit = 0x20;
constexpr std::uint8_t kTagMask = 0x1F;
constexpr std::uint32_t kHighTagForm = kTagMask;
/// Tag numbers are read into 32 bits; four octets of seven bits never overflow them.
constexpr std::size_t kMaxTagOctets = 4;

/// Alone it is the indefinite form; otherwise the low bits count the length octets that follow.
constexpr std::uint8_t kLongForm = 0x80;
/// Lengths are read into 32 bits, which describe far more than any signature or certificate.
constexpr std::size_t kMaxLengthOctets = 4;

constexpr std::uint8_t kEndOfContents[] = {0, 0};

/// An element of indefinite length is measured by walking its content, and that content is walked again for every
/// enclosing element that is read. Signatures nested in one another's unsigned attributes, all in indefinite lengths,
/// would so cost time quadratic in their size. A streamed signature nests six such elements, one with a timestamp
/// about fifteen.
constexpr std::size_t kMaxIndefiniteNesting = 64;

vyr::result_t TakeIdentifier(vyr::ByteRange& bytes, BerHeader& header)
{
    if (bytes.empty())
        return vyr::errBufferTooSmall;
    const std::uint8_t first = bytes.take_front();
    header.tagClass = static_cast<TagClass>(first >> kClassShift);
    header.constructed = (first & kConstructedBit) != 0;
    header.tag = first & kTagMask;
    if (header.tag != kHighTagForm)
        return vyr::sOK;

    header.tag = 0;
    for (std::size_t count = 1; !bytes.empty(); ++count)
    {
        const std::uint8_t octet = bytes.take_front();
        header.tag = count <= kMaxTagOctets ? header.tag << kBase128Bits | (octet & kBase128Mask) : 0;
        if ((octet & kBase128More) == 0)
            return vyr::sOK;
    }
    return vyr::errBufferTooSmall;
}

/// Universal tag 0 is reserved for the end-of-contents octets, which are two zero octets (X.690 §8.1.5). An element
/// that has that tag otherwise, primitive or constructed, in one identifier octet or in several, or with a tag number
/// too long to read, such as 00 45 or 1f 00 00, ends no content and is no element either.
bool IsMalformedEndOfContents(vyr::ByteRange element, const BerHeader& header)
{
    return header.tagClass == TagClass::Universal && header.tag == tag::EndOfContents &&
           !element.starts_with(kEndOfContents);
}

/// An object identifier is one wherever it stands, in DER (X.690 §8.19.2): openssl takes no other, so the signatures
/// that it refuses for one are refused here, whichever field holds it. The reader decodes the header of every field
/// that it reads or steps over; HoldsMalformedObjectIdentifier looks into the elements that it passes over whole.
bool IsMalformedObjectIdentifier(const BerHeader& header, vyr::ByteRange content)
{
    return header.tagClass == TagClass::Universal && header.tag == tag::ObjectIdentifier && !header.constructed &&
           !asn1::der::IsDerOid(content);
}

bool IsIndefiniteLength(vyr::ByteRange bytes)
{
    return !bytes.empty() && bytes.front() == kLongForm;
}

/// Only a constructed element may have an indefinite length (X.690 §8.1.3.2): the content of a primitive one could
/// hold its own end-of-contents octets.
bool IsPrimitiveOfIndefiniteLength(const BerHeader& header, vyr::ByteRange length)
{
    return !header.constructed && IsIndefiniteLength(length);
}

vyr::result_t TakeDefiniteLength(vyr::ByteRange& bytes, std::size_t& length)
{
    if (bytes.empty())
        return vyr::errBufferTooSmall;
    length = bytes.take_front();
    if (length < kLongForm)
        return vyr::sOK;

    const std::size_t count = length - kLongForm;
    if (count > kMaxLengthOctets)
        return vyr::errNotSupported;
    if (count > bytes.size())
        return vyr::errBufferTooSmall;
    length = 0;
    for (const std::uint8_t octet : bytes.take(count))
        length = length << CHAR_BIT | octet;

    // The long form announces content, so it never ends the bytes.
    return bytes.empty() ? vyr::errBufferTooSmall : vyr::sOK;
}

/// Measures the content that starts `bytes`, up to and including the end-of-contents octets that close it. Nesting is
/// counted, not followed, so that no input can exhaust the stack.
vyr::result_t FindIndefiniteLength(vyr::ByteRange bytes, std::size_t& length)
{
    vyr::ByteRange rest = bytes;
    for (std::size_t depth = 1; depth > 0;)
    {
        BerHeader inner;
        if (rest.starts_with(kEndOfContents))
        {
            rest.remove_prefix(sizeof(kEndOfContents));
            --depth;
        }
        else if (const vyr::ByteRange element = rest; vyr::FAILED(TakeIdentifier(rest, inner)) ||
                                                      IsMalformedEndOfContents(element, inner) ||
                                                      IsPrimitiveOfIndefiniteLength(inner, rest))
        {
            return vyr::errUnexpected;
        }
        else if (IsIndefiniteLength(rest))
        {
            rest.remove_prefix(1);
            if (++depth > kMaxIndefiniteNesting)
                return vyr::errUnexpected;
        }
        else
        {
            if (vyr::FAILED(TakeDefiniteLength(rest, inner.contentLength)) || inner.contentLength > rest.size())
                return vyr::errUnexpected;
            rest.remove_prefix(inner.contentLength);
        }
    }
    length = bytes.size() - rest.size();
    return vyr::sOK;
}

vyr::result_t TakeLength(vyr::ByteRange& bytes, BerHeader& header)
{
    header.indefinite = IsIndefiniteLength(bytes);
    if (!header.indefinite)
        return TakeDefiniteLength(bytes, header.contentLength);
    bytes.remove_prefix(1);
    return FindIndefiniteLength(bytes, header.contentLength);
}

vyr::result_t DecodeElementHeader(vyr::ByteRange bytes, BerHeader& header) noexcept
{
    vyr::ByteRange rest = bytes;
    VYR_PASS_IF_FAILED(TakeIdentifier(rest, header));
    if (IsMalformedEndOfContents(bytes, header) || IsPrimitiveOfIndefiniteLength(header, rest))
        return vyr::errUnexpected;
    VYR_PASS_IF_FAILED(TakeLength(rest, header));
    header.size = bytes.size() - rest.size();
    return header.contentLength <= rest.size() ? vyr::sOK : vyr::errInvalidSize;
}

} // namespace

vyr::result_t DecodeAsn1Header(vyr::ByteRange bytes, BerHeader& header) noexcept
{
    VYR_PASS_IF_FAILED(DecodeElementHeader(bytes, header));
    return IsMalformedObjectIdentifier(header, bytes.subspan(header.size, header.contentLength)) ? vyr::errUnexpected
                                                                                                 : vyr::sOK;
}

bool HoldsMalformedObjectIdentifier(vyr::ByteRange element) noexcept
{
    // The elements of a constructed one follow its header, so stepping into every constructed element and over every
    // primitive one visits them all in order, at every depth, without a stack.
    BerHeader header;
    for (vyr::ByteRange rest = element; !rest.empty() && vyr::SUCCEEDED(DecodeElementHeader(rest, header));)
    {
        if (IsMalformedObjectIdentifier(header, rest.subspan(header.size, header.contentLength)))
            return true;
        rest.remove_prefix(header.constructed ? header.size : header.size + header.contentLength);
    }
    return false;
}

bool HasFormOfItsType(TagClass tagClass, std::uint32_t number, bool constructed) noexcept
{
    if (tagClass != TagClass::Universal)
        return true;
    switch (number)
    {
    case tag::Boolean:
    case tag::Integer:
    case tag::Null:
    case tag::ObjectIdentifier:
    case tag::Real:
    case tag::Enumerated:
    case tag::RelativeObjectIdentifier:
        return !constructed;
    case tag::Sequence:
    case tag::Set:
        return constructed;
    default:
        return true;
    }
}

vyr::Bytes EncodeAsn1Header(TagClass tagClass, bool constructed, std::uint32_t tag, std::uint32_t length)
{
    vyr::Bytes header;
    if (tag >= kHighTagForm)
        return header;

    const auto append = [&header](std::uint32_t octet) { header.push_back(static_cast<std::uint8_t>(octet)); };
    append(static_cast<std::uint32_t>(tagClass) << kClassShift | (constructed ? kConstructedBit : 0U) | tag);
    if (length < kLongForm)
    {
        append(length);
        return header;
    }

    std::uint32_t count = (static_cast<std::uint32_t>(std::bit_width(length)) + CHAR_BIT - 1) / CHAR_BIT;
    append(kLongForm | count);
    while (count > 0)
        append(length >> (--count * CHAR_BIT));
    return header;
}

} // namespace crypto::crypto_provider
