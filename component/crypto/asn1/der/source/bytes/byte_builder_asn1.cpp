/*
 * Writes DER values: the typed functions work out the contents octets and pass them on with a tag.
 * Integers share one path that cuts a nine-octet form down to the shortest, and both time types
 * share one text writer. The object identifier and SET OF functions differ, as they work directly
 * on the contents of the builder they are given, so the caller opens the surrounding element
 * beforehand.
 */
#include <crypto/asn1/der/byte_builder.h>
#include <crypto/asn1/der/byte_span.h>
#include <crypto/asn1/der/calendar_time.h>
#include <crypto/asn1/der/subidentifier.h>

#include "encoding_rules.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <new>
#include <string_view>

namespace crypto::asn1::der {
namespace {
/// 9999-12-31 23:59:59.9999999, the last time whose year has four digits.
constexpr std::uint64_t kMaxEncodableTime = 0x24C85A5ED1C03FFF;
constexpr std::size_t kFractionDigits = 7;
/// The elements are counted before one array of their views is made: below 2^29, that count times the size of a view
/// cannot overflow even where sizes have 32 bits, and a SET OF that this writer is given never comes near it.
constexpr std::size_t kMaxSetOfElements = 0x1FFFFFFF;

// Lays the value out as a sign octet and eight big-endian octets, then drops leading octets that
// only repeat the sign. 128 ends as 00 80, 127 as 7F and -129 as FF 7F. One octet is always left,
// so 0 is 00.
bool AddInteger(ByteBuilder& builder, Asn1Tag tag, std::uint64_t bits, bool negative)
{
    std::uint8_t contents[1 + sizeof(bits)] = {};
    contents[0] = negative ? UINT8_MAX : 0;
    for (std::size_t i = sizeof(bits); i != 0; --i, bits >>= CHAR_BIT)
        contents[i] = static_cast<std::uint8_t>(bits);

    std::size_t first = 0;
    while (first < sizeof(bits) && IsRedundantSignByte(contents[first], contents[first + 1]))
        ++first;
    return ByteBuilderAddAsn1Element(builder, tag, contents + first, sizeof(contents) - first);
}

/// Writes the last `count` digits of `value`.
bool ByteBuilderAddDecimalDigits(ByteBuilder& builder, std::uint32_t value, std::size_t count)
{
    std::uint8_t* digits = nullptr;
    if (!ByteBuilderAddSpace(builder, digits, count))
        return false;
    // Fills from the right and pads with zeros: in two digits, 7 is "07" and 2031 is "31".
    for (; count != 0; value /= 10)
        digits[--count] = static_cast<std::uint8_t>('0' + value % 10);
    return true;
}

bool ByteBuilderAddTimeFraction(ByteBuilder& builder, std::uint32_t fraction)
{
    // Zero has to leave here, as the loop below would not end on it.
    if (fraction == 0)
        return true;
    std::size_t count = kFractionDigits;
    // DER forbids trailing zeros, and each one removed costs a digit: 5000000 becomes ".5" and 120
    // becomes ".000012".
    for (; fraction % 10 == 0; fraction /= 10)
        --count;
    return ByteBuilderAddU8(builder, '.') && ByteBuilderAddDecimalDigits(builder, fraction, count);
}

bool AddTime(ByteBuilder& builder, Asn1Tag tag, const CalendarTime& calendar, bool withFraction)
{
    return WriteElement(builder, tag, [&](ByteBuilder& text) {
        const auto add = [&](std::uint8_t field) { return ByteBuilderAddDecimalDigits(text, field, 2); };
        return ByteBuilderAddDecimalDigits(text, calendar.year, tag == kAsn1UtcTime ? 2 : 4) && add(calendar.month) &&
               add(calendar.day) && add(calendar.hour) && add(calendar.minute) && add(calendar.second) &&
               (!withFraction || ByteBuilderAddTimeFraction(text, calendar.fraction)) && ByteBuilderAddU8(text, 'Z');
    });
}

/// Takes a number without leading zeros and the dot after it, which must not end the text.
bool ParseDecimalArc(std::string_view& text, std::uint64_t& arc)
{
    const std::string_view digits = text.substr(0, text.find('.'));
    const auto parsed = std::from_chars(digits.begin(), digits.end(), arc);
    // Refuses "01", "1a", an empty arc and a number past 64 bits.
    if (parsed.ec != std::errc{} || parsed.ptr != digits.end() || (digits.size() > 1 && digits.front() == '0'))
        return false;
    text.remove_prefix(digits.size());
    if (text.empty())
        return true;
    text.remove_prefix(1);
    return !text.empty();
}

bool ByteBuilderAddBase128(ByteBuilder& builder, std::uint64_t value)
{
    const Base128 encoded(value);
    return ByteBuilderAddBytes(builder, encoded.begin(), encoded.size());
}
} // namespace

bool ByteBuilderAddAsn1Element(ByteBuilder& builder, Asn1Tag tag, const std::uint8_t* contents, std::size_t count)
{
    return WriteElement(builder, tag,
                        [&](ByteBuilder& element) { return ByteBuilderAddBytes(element, contents, count); });
}

bool ByteBuilderAddAsn1Uint64(ByteBuilder& builder, std::uint64_t value)
{
    return ByteBuilderAddAsn1Uint64WithTag(builder, value, kAsn1Integer);
}

bool ByteBuilderAddAsn1Uint64WithTag(ByteBuilder& builder, std::uint64_t value, Asn1Tag tag)
{
    return AddInteger(builder, tag, value, false);
}

bool ByteBuilderAddAsn1Int64(ByteBuilder& builder, std::int64_t value)
{
    return ByteBuilderAddAsn1Int64WithTag(builder, value, kAsn1Integer);
}

bool ByteBuilderAddAsn1Int64WithTag(ByteBuilder& builder, std::int64_t value, Asn1Tag tag)
{
    // The cast keeps the two's complement bits, and the flag supplies the ninth octet that extends
    // the sign.
    return AddInteger(builder, tag, static_cast<std::uint64_t>(value), value < 0);
}

bool ByteBuilderAddAsn1OctetString(ByteBuilder& builder, const std::uint8_t* data, std::size_t count)
{
    return ByteBuilderAddAsn1Element(builder, kAsn1OctetString, data, count);
}

bool ByteBuilderAddAsn1Bool(ByteBuilder& builder, bool value)
{
    return ByteBuilderAddAsn1Element(builder, kAsn1Boolean, value ? &kBooleanTrue : &kBooleanFalse, 1);
}

bool ByteBuilderAddAsn1GeneralizedTime(ByteBuilder& builder, std::uint64_t time, bool withFraction)
{
    CalendarTime calendar;
    FileTimeToCalendarTime(calendar, time);
    // A time past the limit fails before anything is written.
    return time <= kMaxEncodableTime && AddTime(builder, kAsn1GeneralizedTime, calendar, withFraction);
}

bool ByteBuilderAddAsn1UtcTime(ByteBuilder& builder, std::uint64_t time)
{
    CalendarTime calendar;
    FileTimeToCalendarTime(calendar, time);
    // Two digits cannot name a year outside this window, so such times take the type with a
    // four-digit year.
    if (calendar.year < kFirstUtcTimeYear || calendar.year > kLastUtcTimeYear)
        return ByteBuilderAddAsn1GeneralizedTime(builder, time, false);
    return AddTime(builder, kAsn1UtcTime, calendar, false);
}

// Writes contents octets only, without tag or length. At least two arcs are needed, and the first
// two merge into one number: "1.2.840" gives 42 and 840, written 2A 86 48. When a later arc is
// bad, the earlier ones are already in the builder, so the caller must throw the result away.
bool ByteBuilderAddAsn1OidFromText(ByteBuilder& builder, const char* text, std::size_t length)
{
    std::string_view rest(text, length);
    std::uint64_t first = 0;
    std::uint64_t arc = 0;
    if (!ByteBuilderFlush(builder) || !ParseDecimalArc(rest, first) || !ParseDecimalArc(rest, arc) ||
        !CombineFirstArcs(first, arc, arc) || !ByteBuilderAddBase128(builder, arc))
        return false;
    while (!rest.empty())
    {
        if (!ParseDecimalArc(rest, arc) || !ByteBuilderAddBase128(builder, arc))
            return false;
    }
    return true;
}

// Puts the elements into the order DER asks of a SET OF. Contents that are not a whole run of DER
// elements fail and stay unsorted.
bool ByteBuilderFlushAsn1SetOf(ByteBuilder& builder)
{
    if (!ByteBuilderFlush(builder))
        return false;
    const ByteSpan contents{ByteBuilderData(builder), ByteBuilderLength(builder)};
    std::size_t count = 0;
    for (ByteSpan rest = contents; !rest.empty(); ++count)
    {
        if (!ByteSpanGetAnyAsn1Element(rest, nullptr) || count == kMaxSetOfElements)
            return false;
    }
    if (count < 2)
        return true;

    // The sorted views must point into a copy, because writing back overwrites the originals. Both
    // allocations come before the cut below, so a failure here leaves the contents intact.
    const std::unique_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[contents.size()]);
    const std::unique_ptr<ByteSpan[]> elements(new (std::nothrow) ByteSpan[count]);
    if (!copy || !elements)
        return false;
    std::copy(contents.begin(), contents.end(), copy.get());
    ByteSpan rest{copy.get(), contents.size()};
    // The result needs no check, as the same bytes passed the first walk.
    for (std::size_t i = 0; i < count; ++i)
        ByteSpanGetAnyAsn1Element(rest, &elements[i]);
    std::sort(elements.get(), elements.get() + count);

    // As many bytes are added back as are cut, so the buffer does not have to grow.
    builder.base->length -= contents.size();
    return std::all_of(elements.get(), elements.get() + count,
                       [&](ByteSpan element) { return ByteBuilderAddBytes(builder, element.data(), element.size()); });
}
} // namespace crypto::asn1::der
