/*
 * Readers for small DER structures that return false on malformed input and report views into it,
 * not copies. Some hand the input to an Asnd parser and reduce its result code to a bool. The
 * others open the outer SEQUENCE themselves and consume its fields from the front of a shrinking
 * span, so the order of the calls is the order of the fields. They end either with a check that
 * nothing is left or by reading the last field as the only remaining element.
 */
#include <crypto/asn1/der/asnd/extensions.h>
#include <crypto/asn1/der/asnd/signed_data.h>
#include <crypto/asn1/der/structure_readers.h>

#include "asnd/results.h"

namespace crypto::asn1::der {
namespace {
bool IsOneElement(ByteSpan input)
{
    // The span is taken by value, so the caller's view does not move. Bytes left after the first
    // element mean that the input held more than one.
    return ByteSpanGetAnyAsn1Element(input, nullptr) && input.empty();
}

/// An optional [number] around exactly one SEQUENCE, which is reported whole.
bool GetOptionalSequence(ByteSpan& body, std::uint8_t number, ByteSpan& element)
{
    bool present = false;
    // Absence counts as success. The tag has to be peeked at separately because IsOneElement
    // accepts an element of any type.
    return ByteSpanGetOptionalAsn1(body, &element, &present, ContextTag(number)) &&
           (!present || (ByteSpanPeekAsn1Tag(element, kAsn1Sequence) && IsOneElement(element)));
}

/// An optional [number] around exactly one INTEGER, whose contents are reported.
bool GetOptionalInteger(ByteSpan& body, std::uint8_t number, ByteSpan& contents)
{
    ByteSpan wrapper;
    bool present = false;
    return ByteSpanGetOptionalAsn1(body, &wrapper, &present, ContextTag(number)) &&
           (!present || ByteSpanGetOnlyAsn1(wrapper, contents, kAsn1Integer));
}

bool GetOptionalSkipCerts(ByteSpan& body, std::uint8_t number, std::optional<std::uint32_t>& skipCerts)
{
    // Here the context tag replaces the INTEGER tag and the number follows directly, whereas
    // GetOptionalInteger expects a complete INTEGER inside a wrapper.
    const Asn1Tag tag = PrimitiveContextTag(number);
    if (!ByteSpanPeekAsn1Tag(body, tag))
        return true;
    std::uint64_t value = 0;
    // The range test precedes the narrowing cast: 4294967296 is refused instead of becoming 0.
    if (!ByteSpanGetAsn1Uint64WithTag(body, value, tag) || value > UINT32_MAX)
        return false;
    skipCerts = static_cast<std::uint32_t>(value);
    return true;
}
} // namespace

bool ParseContentInfo(vyr::ByteRange input, vyr::ByteRange& contentType, vyr::ByteRange& content)
{
    return IsOk(AsndParseContentInfo(input, contentType, content));
}

bool ParseEncapsulatedContentInfo(vyr::ByteRange input, vyr::ByteRange& contentType, vyr::ByteRange& content)
{
    return IsOk(AsndParseEncapsulatedContentInfo(input, contentType, content));
}

bool WalkSignedData(vyr::ByteRange input, SignedDataVisitor& visitor)
{
    return IsOk(AsndParseSignedData(input, visitor));
}

bool ParseAlgorithmIdentifier(vyr::ByteRange input, AlgorithmIdentifierView& algorithm)
{
    // Bytes after the structure are refused here, before the parser runs.
    return IsOneElement(input) && IsOk(AsndParseAlgorithmIdentifier(input, algorithm));
}

bool ParseSubjectPublicKeyInfo(vyr::ByteRange input, AlgorithmIdentifierView& algorithm, vyr::ByteRange& key,
                               std::uint8_t* unusedBits)
{
    return IsOneElement(input) && IsOk(AsndParseSubjectPublicKeyInfo(input, algorithm, key, unusedBits));
}

bool ParseRsassaPssParameters(vyr::ByteRange input, vyr::ByteRange& hashAlgorithm, vyr::ByteRange& maskGenAlgorithm,
                              vyr::ByteRange& saltLength, vyr::ByteRange& trailerField)
{
    ByteSpan body;
    ByteSpan hash;
    ByteSpan maskGen;
    ByteSpan salt;
    ByteSpan trailer;
    // Each optional reader passes over a field with another number without consuming it, so the
    // final emptiness test also catches wrong order. With [1] before [0], the first call finds
    // nothing, the second takes [1], and [0] is left over, which fails.
    if (!ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) || !GetOptionalSequence(body, 0, hash) ||
        !GetOptionalSequence(body, 1, maskGen) || !GetOptionalInteger(body, 2, salt) ||
        !GetOptionalInteger(body, 3, trailer) || !body.empty())
        return false;
    // Outputs are written once all four fields have passed. No default is filled in for an absent
    // one.
    hashAlgorithm = hash;
    maskGenAlgorithm = maskGen;
    saltLength = salt;
    trailerField = trailer;
    return true;
}

bool ParseDigestInfo(vyr::ByteRange input, vyr::ByteRange& digestAlgorithm, vyr::ByteRange& digest)
{
    ByteSpan body;
    ByteSpan algorithm;
    // The algorithm is reported with its tag and length, the digest as bare contents. Reading the
    // digest as the only remaining element also rules out trailing fields.
    if (!ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) || !ByteSpanGetAsn1Element(body, &algorithm, kAsn1Sequence) ||
        !ByteSpanGetOnlyAsn1(body, digest, kAsn1OctetString))
        return false;
    digestAlgorithm = algorithm;
    return true;
}

bool ParseDssSignature(vyr::ByteRange input, vyr::ByteRange& r, vyr::ByteRange& s)
{
    ByteSpan body;
    ByteSpan first;
    if (!ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) || !ByteSpanGetAsn1(body, &first, kAsn1Integer) ||
        !ByteSpanGetOnlyAsn1(body, s, kAsn1Integer))
        return false;
    // Held back until the second number has been read. Both are INTEGER contents as encoded, so
    // the value 0x80 arrives as the two bytes 00 80.
    r = first;
    return true;
}

bool ForEachExtension(vyr::ByteRange input, ExtensionHandler& handler)
{
    ByteSpan body;
    // An empty SEQUENCE is refused, so success means that the handler saw at least one extension.
    if (!ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) || body.empty())
        return false;
    while (!body.empty())
    {
        AsndExtension extension;
        // Parsing moves the body past one extension, which is what ends the loop. Earlier
        // extensions have already reached the handler when a later one fails, so what it gathered
        // counts only if the whole call returns true.
        if (!IsOk(AsndParseExtension(body, extension)) ||
            !handler.OnExtension(extension.extnId, extension.critical, extension.extnValue))
            return false;
    }
    return true;
}

bool ParseKeyUsage(vyr::ByteRange input, BitString& keyUsage)
{
    ByteSpan contents;
    if (!ByteSpanGetOnlyAsn1(input, contents, kAsn1BitString) || !ByteSpanIsValidAsn1BitString(contents))
        return false;
    // The first content byte counts the unused bits at the end, and the validity check above
    // guarantees that it exists. Contents 05 A0 give the single byte A0 with 5 unused bits.
    keyUsage = BitString(contents.subspan(1), contents.front());
    return true;
}

bool ParseBasicConstraints(vyr::ByteRange input, bool& isCa, std::optional<std::uint32_t>& pathLenConstraint)
{
    AsndBasicConstraints constraints;
    if (!IsOk(AsndParseBasicConstraints(false, input, constraints)))
        return false;
    // The marker for an absent length is tested before the range, so it is never taken for a
    // length. A length beyond 32 bits fails before either output has changed.
    if (constraints.pathLenConstraint == kAsndNoPathLenConstraint)
        pathLenConstraint.reset();
    else if (constraints.pathLenConstraint <= UINT32_MAX)
        pathLenConstraint = static_cast<std::uint32_t>(constraints.pathLenConstraint);
    else
        return false;
    isCa = constraints.cA;
    return true;
}

bool ParseExtendedKeyUsage(vyr::ByteRange input, KeyPurposeHandler& handler)
{
    return IsOk(AsndParseOidSequence(input, handler));
}

bool ParsePolicyConstraints(vyr::ByteRange input, std::optional<std::uint32_t>& requireExplicitPolicy,
                            std::optional<std::uint32_t>& inhibitPolicyMapping)
{
    ByteSpan body;
    std::optional<std::uint32_t> require;
    std::optional<std::uint32_t> inhibit;
    // Both fields may be absent, in which case the call succeeds and both outputs become empty.
    if (!ByteSpanGetOnlyAsn1(input, body, kAsn1Sequence) || !GetOptionalSkipCerts(body, 0, require) ||
        !GetOptionalSkipCerts(body, 1, inhibit) || !body.empty())
        return false;
    requireExplicitPolicy = require;
    inhibitPolicyMapping = inhibit;
    return true;
}
} // namespace crypto::asn1::der
