// ASN.1 identifiers as single numbers.
#pragma once

#include <cstdint>

namespace crypto::asn1::der {
/// The class and constructed bits of the identifier octet in bits 31 to 29, the tag number below them.
using Asn1Tag = std::uint32_t;

// Packs an identifier into one number, so that a parser can compare class, form and tag number at
// once. Shifting the top three bits of the octet by this amount puts them in bits 31 to 29: 0xA0
// becomes 0xA0000000.
inline constexpr unsigned kAsn1TagShift = 24;
inline constexpr Asn1Tag kAsn1Constructed = 0x20000000;
inline constexpr Asn1Tag kAsn1ContextSpecific = 0x80000000;
// The 29 bits left for the number; a larger tag number would run into the flags.
inline constexpr Asn1Tag kAsn1TagNumberMask = 0x1FFFFFFF;

// The universal class is zero, so a primitive universal tag equals its number.
inline constexpr Asn1Tag kAsn1Boolean = 0x01;
inline constexpr Asn1Tag kAsn1Integer = 0x02;
inline constexpr Asn1Tag kAsn1BitString = 0x03;
inline constexpr Asn1Tag kAsn1OctetString = 0x04;
inline constexpr Asn1Tag kAsn1Null = 0x05;
inline constexpr Asn1Tag kAsn1Oid = 0x06;
inline constexpr Asn1Tag kAsn1Utf8String = 0x0C;
inline constexpr Asn1Tag kAsn1NumericString = 0x12;
inline constexpr Asn1Tag kAsn1PrintableString = 0x13;
inline constexpr Asn1Tag kAsn1TeletexString = 0x14;
inline constexpr Asn1Tag kAsn1VideotexString = 0x15;
inline constexpr Asn1Tag kAsn1Ia5String = 0x16;
inline constexpr Asn1Tag kAsn1UtcTime = 0x17;
inline constexpr Asn1Tag kAsn1GeneralizedTime = 0x18;
inline constexpr Asn1Tag kAsn1GraphicString = 0x19;
inline constexpr Asn1Tag kAsn1VisibleString = 0x1A;
inline constexpr Asn1Tag kAsn1GeneralString = 0x1B;
inline constexpr Asn1Tag kAsn1UniversalString = 0x1C;
inline constexpr Asn1Tag kAsn1BmpString = 0x1E;
// The octet 0x30 is the constructed bit 0x20 with number 0x10, hence 0x20000010.
inline constexpr Asn1Tag kAsn1Sequence = kAsn1Constructed | 0x10;
inline constexpr Asn1Tag kAsn1Set = kAsn1Constructed | 0x11;

/// The constructed context-specific tag [number].
constexpr Asn1Tag ContextTag(std::uint8_t number)
{
    // ContextTag(3) is 0xA0000003, for the octet 0xA3. An 8-bit number cannot reach the flags.
    return kAsn1ContextSpecific | kAsn1Constructed | number;
}

/// The primitive context-specific tag [number].
constexpr Asn1Tag PrimitiveContextTag(std::uint8_t number)
{
    return kAsn1ContextSpecific | number;
}

constexpr bool IsConstructed(Asn1Tag tag)
{
    return (tag & kAsn1Constructed) != 0;
}
} // namespace crypto::asn1::der
