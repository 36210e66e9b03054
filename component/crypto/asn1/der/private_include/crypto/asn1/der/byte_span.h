// The bounded read cursor through which untrusted bytes and DER elements are read.
//
// Every reader returns whether it succeeded and takes what it read off the front of the span. Outputs passed by
// pointer are optional. A reader that cannot take its bytes leaves the span as it was; one that takes an element and
// then refuses its tag or contents leaves the span after that element.
#pragma once

#include <crypto/asn1/der/asn1_tag.h>
#include <vyr/range.h>

#include <cstddef>
#include <cstdint>

namespace crypto::asn1::der {
/// Unread bytes that the span does not own; spans read from it point into the same memory.
using ByteSpan = vyr::ByteRange;

void ByteSpanInit(ByteSpan& span, const std::uint8_t* data, std::size_t length);
const std::uint8_t* ByteSpanData(ByteSpan span);
std::size_t ByteSpanLength(ByteSpan span);
bool ByteSpanSkip(ByteSpan& span, std::size_t count);
bool ByteSpanContainsZeroByte(ByteSpan span);
bool ByteSpanEquals(ByteSpan span, const std::uint8_t* data, std::size_t length);

// Fixed-width integers, big-endian unless the name ends in LE.
bool ByteSpanGetU8(ByteSpan& span, std::uint8_t& value);
bool ByteSpanGetU16(ByteSpan& span, std::uint16_t& value);
bool ByteSpanGetU16LE(ByteSpan& span, std::uint16_t& value);
bool ByteSpanGetU24(ByteSpan& span, std::uint32_t& value);
bool ByteSpanGetU32(ByteSpan& span, std::uint32_t& value);
bool ByteSpanGetU32LE(ByteSpan& span, std::uint32_t& value);
bool ByteSpanGetU64(ByteSpan& span, std::uint64_t& value);
bool ByteSpanGetU64LE(ByteSpan& span, std::uint64_t& value);
/// Takes one byte off the end.
bool ByteSpanGetLastU8(ByteSpan& span, std::uint8_t& value);

// Runs of bytes. The length prefixes are big-endian.
bool ByteSpanGetBytes(ByteSpan& span, ByteSpan& bytes, std::size_t count);
bool ByteSpanCopyBytes(ByteSpan& span, std::uint8_t* buffer, std::size_t count);
bool ByteSpanGetU8LengthPrefixed(ByteSpan& span, ByteSpan& bytes);
bool ByteSpanGetU16LengthPrefixed(ByteSpan& span, ByteSpan& bytes);
bool ByteSpanGetU24LengthPrefixed(ByteSpan& span, ByteSpan& bytes);
/// Takes the bytes before the first `delimiter`, which must occur and stays in the span.
bool ByteSpanGetUntilFirst(ByteSpan& span, ByteSpan& bytes, std::uint8_t delimiter);

// DER elements (X.690). An "element" includes its identifier and length, "contents" do not.
bool ByteSpanGetAnyAsn1Element(ByteSpan& span, ByteSpan* element, Asn1Tag* tag = nullptr,
                               std::size_t* headerLength = nullptr);
/// Also accepts the length forms of BER and reports them in `berFound`. Of an element of indefinite length only the
/// header is taken.
bool ByteSpanGetAnyBerAsn1Element(ByteSpan& span, ByteSpan* element, Asn1Tag* tag, std::size_t* headerLength,
                                  bool* berFound, bool& indefinite);
bool ByteSpanGetAnyAsn1(ByteSpan& span, ByteSpan& contents, Asn1Tag* tag = nullptr);
bool ByteSpanGetAsn1(ByteSpan& span, ByteSpan* contents, Asn1Tag tag);
bool ByteSpanGetAsn1Element(ByteSpan& span, ByteSpan* element, Asn1Tag tag);
/// The contents of the one element that `input` consists of; a byte after it is a failure.
bool ByteSpanGetOnlyAsn1(ByteSpan input, ByteSpan& contents, Asn1Tag tag);
bool ByteSpanPeekAsn1Tag(ByteSpan span, Asn1Tag tag);

bool ByteSpanGetAsn1Uint64(ByteSpan& span, std::uint64_t& value);
bool ByteSpanGetAsn1Uint64WithTag(ByteSpan& span, std::uint64_t& value, Asn1Tag tag);
bool ByteSpanGetAsn1Int64(ByteSpan& span, std::int64_t& value);
bool ByteSpanGetAsn1Int64WithTag(ByteSpan& span, std::int64_t& value, Asn1Tag tag);
bool ByteSpanGetAsn1Bool(ByteSpan& span, bool& value);

/// Reads the next element only when it carries `tag`; otherwise succeeds and leaves `contents` alone.
bool ByteSpanGetOptionalAsn1(ByteSpan& span, ByteSpan* contents, bool* present, Asn1Tag tag);
// Optional values under an explicit tag.
bool ByteSpanGetOptionalAsn1OctetString(ByteSpan& span, ByteSpan& contents, bool* present, Asn1Tag tag);
bool ByteSpanGetOptionalAsn1Uint64(ByteSpan& span, std::uint64_t& value, Asn1Tag tag, std::uint64_t defaultValue);
bool ByteSpanGetOptionalAsn1Bool(ByteSpan& span, bool& value, Asn1Tag tag, bool defaultValue);

// Checks of contents.
bool ByteSpanDecodeAsn1Bool(ByteSpan contents, bool& value);
bool ByteSpanIsValidAsn1BitString(ByteSpan contents);
/// Bit 0 is the most significant bit of the first data byte.
bool ByteSpanAsn1BitStringHasBit(ByteSpan contents, unsigned index);
bool ByteSpanIsValidAsn1Integer(ByteSpan contents, bool* negative = nullptr);
bool ByteSpanIsUnsignedAsn1Integer(ByteSpan contents);

// Times, in the UTC forms of RFC 5280 §4.1.2.5, as 100-ns units since 1601.
bool ByteSpanGetAsn1Time(ByteSpan& span, std::uint64_t& time);
bool ByteSpanGetAsn1UtcTime(ByteSpan& span, std::uint64_t& time);
bool ByteSpanGetAsn1GeneralizedTime(ByteSpan& span, std::uint64_t& time, bool allowFraction);
} // namespace crypto::asn1::der
