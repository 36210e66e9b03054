// Entering constructed elements and walking runs of elements.
#pragma once

#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/visitors.h>

namespace crypto::asn1::der {
/// Takes the contents of the next element, which must carry the constructed tag `tag`.
bool GetConstructed(ByteSpan& span, ByteSpan& contents, Asn1Tag tag);
bool GetSequence(ByteSpan& span, ByteSpan& contents);
bool GetSet(ByteSpan& span, ByteSpan& contents);

bool ForEachElement(vyr::ByteRange elements, ElementHandler& handler);
/// `set` is exactly one SET element.
bool ForEachSetElement(vyr::ByteRange set, SetElementVisitor& visitor);
/// `name` is exactly one Name element.
bool ForEachRdn(vyr::ByteRange name, RdnHandler& handler);
/// `rdn` is exactly one SET element, not empty.
bool ForEachAttributeTypeAndValue(vyr::ByteRange rdn, AttributeHandler& handler);
} // namespace crypto::asn1::der
