/*
 * Reads numbers, byte runs and length-prefixed blocks from a span, which the readers take by
 * reference and shorten by what they consume. ByteSpanGetBytes holds the bounds check that most of
 * them rest on. When a read of a fixed size fails, the span and the output are left as they were.
 */
#include <crypto/asn1/der/byte_span.h>

#include <algorithm>
#include <climits>

namespace crypto::asn1::der {
namespace {
// `width` may be smaller than the type but must not exceed its size, or the cast would drop the
// high bytes. With width 3, the bytes 01 02 03 give 0x010203.
template <typename Unsigned>
bool ByteSpanGetUnsigned(ByteSpan& span, Unsigned& value, std::size_t width = sizeof(Unsigned))
{
    ByteSpan bytes;
    if (!ByteSpanGetBytes(span, bytes, width))
        return false;
    std::uint64_t number = 0;
    for (const std::uint8_t byte : bytes)
        number = number << CHAR_BIT | byte;
    value = static_cast<Unsigned>(number);
    return true;
}

template <typename Unsigned>
bool ByteSpanGetLittleEndian(ByteSpan& span, Unsigned& value)
{
    ByteSpan bytes;
    if (!ByteSpanGetBytes(span, bytes, sizeof(Unsigned)))
        return false;
    value = vyr::LoadLe<Unsigned>(bytes);
    return true;
}

// If the length is readable but runs past the end, the call fails with the prefix already
// consumed, so the span is no longer at the start of the block.
bool ByteSpanGetLengthPrefixed(ByteSpan& span, ByteSpan& bytes, std::size_t width)
{
    std::size_t length = 0;
    return ByteSpanGetUnsigned(span, length, width) && ByteSpanGetBytes(span, bytes, length);
}
} // namespace

void ByteSpanInit(ByteSpan& span, const std::uint8_t* data, std::size_t length)
{
    span = {data, length};
}

const std::uint8_t* ByteSpanData(ByteSpan span)
{
    return span.data();
}

std::size_t ByteSpanLength(ByteSpan span)
{
    return span.size();
}

bool ByteSpanSkip(ByteSpan& span, std::size_t count)
{
    if (count > span.size())
        return false;
    span.remove_prefix(count);
    return true;
}

bool ByteSpanContainsZeroByte(ByteSpan span)
{
    return std::find(span.begin(), span.end(), 0) != span.end();
}

bool ByteSpanEquals(ByteSpan span, const std::uint8_t* data, std::size_t length)
{
    return span == ByteSpan{data, length};
}

bool ByteSpanGetU8(ByteSpan& span, std::uint8_t& value)
{
    return ByteSpanGetUnsigned(span, value);
}

bool ByteSpanGetU16(ByteSpan& span, std::uint16_t& value)
{
    return ByteSpanGetUnsigned(span, value);
}

bool ByteSpanGetU16LE(ByteSpan& span, std::uint16_t& value)
{
    return ByteSpanGetLittleEndian(span, value);
}

bool ByteSpanGetU24(ByteSpan& span, std::uint32_t& value)
{
    return ByteSpanGetUnsigned(span, value, 3);
}

bool ByteSpanGetU32(ByteSpan& span, std::uint32_t& value)
{
    return ByteSpanGetUnsigned(span, value);
}

bool ByteSpanGetU32LE(ByteSpan& span, std::uint32_t& value)
{
    return ByteSpanGetLittleEndian(span, value);
}

bool ByteSpanGetU64(ByteSpan& span, std::uint64_t& value)
{
    return ByteSpanGetUnsigned(span, value);
}

bool ByteSpanGetU64LE(ByteSpan& span, std::uint64_t& value)
{
    return ByteSpanGetLittleEndian(span, value);
}

// Shortens the span from the back, which lets a reader check the closing byte before the rest, as
// the time parser does with its 'Z'.
bool ByteSpanGetLastU8(ByteSpan& span, std::uint8_t& value)
{
    if (span.empty())
        return false;
    value = span.back();
    span.remove_suffix(1);
    return true;
}

bool ByteSpanGetBytes(ByteSpan& span, ByteSpan& bytes, std::size_t count)
{
    if (count > span.size())
        return false;
    bytes = span.take(count);
    return true;
}

// `buffer` needs room for `count` bytes. A span that is too short leaves it unwritten.
bool ByteSpanCopyBytes(ByteSpan& span, std::uint8_t* buffer, std::size_t count)
{
    ByteSpan bytes;
    if (!ByteSpanGetBytes(span, bytes, count))
        return false;
    std::copy(bytes.begin(), bytes.end(), buffer);
    return true;
}

bool ByteSpanGetU8LengthPrefixed(ByteSpan& span, ByteSpan& bytes)
{
    return ByteSpanGetLengthPrefixed(span, bytes, 1);
}

bool ByteSpanGetU16LengthPrefixed(ByteSpan& span, ByteSpan& bytes)
{
    return ByteSpanGetLengthPrefixed(span, bytes, 2);
}

bool ByteSpanGetU24LengthPrefixed(ByteSpan& span, ByteSpan& bytes)
{
    return ByteSpanGetLengthPrefixed(span, bytes, 3);
}

// The delimiter itself stays at the front of the span. If it comes first the result is empty, and
// if it is missing the call fails with nothing consumed.
bool ByteSpanGetUntilFirst(ByteSpan& span, ByteSpan& bytes, std::uint8_t delimiter)
{
    const std::uint8_t* found = std::find(span.begin(), span.end(), delimiter);
    return found != span.end() && ByteSpanGetBytes(span, bytes, static_cast<std::size_t>(found - span.data()));
}
} // namespace crypto::asn1::der
