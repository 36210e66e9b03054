#include <crypto/asn1/der/elements.h>

#include "asnd/results.h"

namespace crypto::asn1::der {
bool GetConstructed(ByteSpan& span, ByteSpan& contents, Asn1Tag tag)
{
    return IsConstructed(tag) && ByteSpanGetAsn1(span, &contents, tag);
}

bool GetSequence(ByteSpan& span, ByteSpan& contents)
{
    return GetConstructed(span, contents, kAsn1Sequence);
}

bool GetSet(ByteSpan& span, ByteSpan& contents)
{
    return GetConstructed(span, contents, kAsn1Set);
}

bool ForEachElement(vyr::ByteRange elements, ElementHandler& handler)
{
    while (!elements.empty())
    {
        ByteSpan contents;
        Asn1Tag tag = 0;
        if (!ByteSpanGetAnyAsn1(elements, contents, &tag) || !handler.OnElement(tag, contents))
            return false;
    }
    return true;
}

bool ForEachSetElement(vyr::ByteRange set, SetElementVisitor& visitor)
{
    return IsOk(AsndParseSetOf(set, visitor));
}

bool ForEachRdn(vyr::ByteRange name, RdnHandler& handler)
{
    ByteSpan rdns;
    if (!ByteSpanGetOnlyAsn1(name, rdns, kAsn1Sequence))
        return false;
    while (!rdns.empty())
    {
        ByteSpan rdn;
        if (!ByteSpanGetAsn1Element(rdns, &rdn, kAsn1Set) || !handler.OnRdn(rdn))
            return false;
    }
    return true;
}

bool ForEachAttributeTypeAndValue(vyr::ByteRange rdn, AttributeHandler& handler)
{
    return IsOk(AsndParseAttributes(rdn, kAsn1Set, handler));
}
} // namespace crypto::asn1::der
