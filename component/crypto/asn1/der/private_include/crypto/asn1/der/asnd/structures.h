// The results of the Asnd structure parsers, and the small structures that certificates and signatures share.
//
// The parsers copy nothing: every span they report points into their input. Those that take a `cursor` read the next
// element of it; those that take an `input` want exactly one element.
#pragma once

#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/structure_readers.h>

namespace crypto::asn1::der {
enum class AsndResult : std::uint32_t
{
    Ok = 0,
    Stopped = 1, ///< A handler returned false.
    Malformed = 2,
    InvalidArgument = 3, ///< Also a BIT STRING with unused bits where the caller does not take their number.
    NoMemory = 4,
    CriticalExtension = 5, ///< A critical extension where none is allowed.
    Mismatch = 6,          ///< An algorithm or parameter set other than the required one.
};

using AsndAlgorithmIdentifier = AlgorithmIdentifierView;

struct AsndBitString
{
    std::uint8_t unusedBits = 0;
    ByteSpan bits;
};

struct AsndExtension
{
    ByteSpan extnId;
    bool critical = false;
    ByteSpan extnValue;
};

/// Unlike DER, accepts unused bits in a string without data.
AsndResult AsndParseBitString(ByteSpan contents, AsndBitString& bitString);
/// Bit 0 is the most significant bit of the first byte.
bool AsndBitStringHasBit(const AsndBitString& bitString, unsigned index);

AsndResult AsndParseAlgorithmIdentifier(ByteSpan& cursor, AsndAlgorithmIdentifier& algorithm);
AsndResult AsndParseValidity(ByteSpan& cursor, std::uint64_t& notBefore, std::uint64_t& notAfter);
AsndResult AsndParseSubjectPublicKeyInfo(ByteSpan& cursor, AsndAlgorithmIdentifier& algorithm, ByteSpan& key,
                                         std::uint8_t* unusedBits);
/// SEQUENCE { OID, any element }; `value` is that element, whole.
AsndResult AsndParseAttribute(ByteSpan& cursor, ByteSpan& type, ByteSpan& value);
AsndResult AsndParseExtension(ByteSpan& cursor, AsndExtension& extension);

/// SEQUENCE { any element, AlgorithmIdentifier, BIT STRING }; `toBeSigned` is the first element, whole.
AsndResult AsndParseSignedStructure(ByteSpan input, ByteSpan& toBeSigned, AsndAlgorithmIdentifier& algorithm,
                                    ByteSpan& signature, std::uint8_t* unusedBits);
AsndResult AsndParseTbsCertificate(ByteSpan input, TbsCertificateVisitorBase& visitor);
AsndResult AsndParseSetOf(ByteSpan input, SetElementVisitor& visitor);
AsndResult AsndParseOidSequence(ByteSpan input, KeyPurposeHandler& handler);
/// An element with the constructed tag `tag` that holds at least one attribute.
AsndResult AsndParseAttributes(ByteSpan input, Asn1Tag tag, AttributeHandler& handler);
} // namespace crypto::asn1::der
