/*
 * Checks the signed attributes against the expected values and computes the digest that the
 * signature over them covers. QelCheckSignedAttributes goes through the list once, takes the value
 * of each attribute it knows through TakeValue and compares it in decoded form. It says nothing
 * about the signature itself: a caller must combine it with a check over the result of
 * QelHashSignedAttributes.
 */
#include "signed_attributes.h"

#include <crypto/asn1/der/oids.h>

#include "gost_hasher.h"

#include <utility>

namespace crypto::qel {
namespace {

using namespace asn1::der;
using enum QelVerificationFlag;

// The DER identifier of a SET OF. The signature covers the attributes under this byte, while the
// message carries them under [0].
constexpr std::uint8_t kSetIdentifier[] = {0x31};

// An unreadable value counts as malformed, whatever the comparison gave.
QelVerificationFlags Compare(bool readable, bool equal)
{
    if (!readable)
        return MalformedContent;
    return equal ? QelVerificationFlags() : SignatureValueNotMatched;
}

/// The only value of an attribute that was not seen before; else nothing, which no reader accepts.
ByteSpan TakeValue(const QelAttribute& attribute, bool& seen)
{
    // The exchange runs first, so an attribute counts as seen even when its number of values is
    // wrong, and a second one of the same type yields nothing.
    return std::exchange(seen, true) || attribute.values.size() != 1 ? ByteSpan() : attribute.values.front();
}

QelVerificationFlags CompareContents(ByteSpan value, Asn1Tag tag, ByteSpan expected)
{
    ByteSpan contents;
    const bool readable = ByteSpanGetOnlyAsn1(value, contents, tag);
    return Compare(readable, contents == expected);
}

// Compares the decoded times, so the same moment in another encoding would match too.
QelVerificationFlags CompareTime(ByteSpan value, std::uint64_t expected)
{
    std::uint64_t time = 0;
    const bool readable = ByteSpanGetAsn1Time(value, time);
    return Compare(readable, time == expected);
}

} // namespace

QelVerificationFlags QelCheckSignedAttributes(const QelVector<QelAttribute>& attributes, ByteSpan contentType,
                                              ByteSpan messageDigest, std::optional<std::uint64_t> signingTime)
{
    bool typeSeen = false;
    bool digestSeen = false;
    bool timeSeen = false;
    for (const QelAttribute& attribute : attributes)
    {
        QelVerificationFlags flags;
        // Attributes of other types pass without a flag, and so does a signing time when none is
        // expected.
        if (attribute.type == pkcs9_attributes::ContentType())
            flags = CompareContents(TakeValue(attribute, typeSeen), kAsn1Oid, contentType);
        else if (attribute.type == pkcs9_attributes::MessageDigest())
            flags = CompareContents(TakeValue(attribute, digestSeen), kAsn1OctetString, messageDigest);
        else if (signingTime && attribute.type == pkcs9_attributes::SigningTime())
            flags = CompareTime(TakeValue(attribute, timeSeen), *signingTime);
        if (!flags.Empty())
            return flags;
    }
    // Catches what is missing. With no expected time timeSeen stays false and equals has_value();
    // with one, it must have become true.
    return typeSeen && digestSeen && timeSeen == signingTime.has_value() ? QelVerificationFlags() : MalformedContent;
}

QelBytes QelHashSignedAttributes(QelHashAlgorithm algorithm, ByteSpan signedAttributes)
{
    // Replaces just the identifier byte; the length and the contents follow unchanged. The element
    // must have at least that one byte.
    return QelHashBytes(algorithm, {kSetIdentifier, signedAttributes.subspan(sizeof(kSetIdentifier))});
}

} // namespace crypto::qel
