/*
 * Moves typed properties between a host's property stream and the library's values. Each reader
 * fetches raw data from the host into a variant; GetTypedProperty runs a reader, casts the variant
 * to the requested type and turns exceptions into result codes. The setters go the other way.
 * Times and many of the result codes are converted between the host's conventions and the
 * library's on the way.
 */
#include <vyr/host_properties.h>

#include <vyr/manage_exception.h>

namespace vyr {
namespace {

using types::VariantType;

enum class PropertyTag : std::uint8_t
{
    Byte = 0x02,
    Word = 0x03,
    DoubleWord = 0x04,
    QuadWord = 0x05,
    Bool = 0x06,
    Text = 0x09,
    Size = 0x0C,
    Unsigned = 0x16,
    DateTime = 0x1E,
    Binary = 0x30,
};
constexpr int kPropertyTagShift = 20;

// The host stream's own codes.
constexpr result_t kHostTrue = 1;
constexpr result_t kHostDone = 2;
constexpr result_t kHostFalse = 3;

/// From 1 January of the year 1 to 1 January 1601, in the host's units.
constexpr std::uint64_t kHostEpochSpan = 0x46120CE758A60000;
constexpr std::uint64_t kHostUnitsPerTick = 10;

// These two values are markers rather than points in time, so both conversions pass them through
// unchanged.
bool IsSpecialTime(std::uint64_t time)
{
    return time == 0 || time == UINT64_MAX;
}

using PropertyReader = result_t(IHostProperties&, property_id_t, variant_t&);

// Sets value only once the read has succeeded and the cast has worked. A reader reports a missing
// or unsuitable value by leaving the variant empty, which becomes errNotMatched here. A success
// code other than sOK reaches the caller as it is.
template <class T>
result_t GetTypedProperty(IHostProperties* source, property_id_t id, PropertyReader* read, T& value) noexcept
try
{
    if (!source)
        return errUnspecifiedPlatform;

    variant_t stored;
    const result_t result = read(*source, id, stored);
    if (FAILED(result))
        return result;
    if (stored.empty())
        return errNotMatched;
    value = types::variant_cast<T>(stored);
    return result;
}
catch (...)
{
    return ManageException();
}

} // namespace

VariantType PropertyKind(property_id_t id) noexcept
{
    // The kind sits in the eight bits from bit 20 up, and the cast drops the bits above them:
    // 0x01600000 >> 20 is 0x16, an unsigned 32-bit value. A tag not listed gives Empty.
    switch (static_cast<PropertyTag>(static_cast<std::uint8_t>(id >> kPropertyTagShift)))
    {
    case PropertyTag::Byte:
        return VariantType::Int8;
    case PropertyTag::Word:
        return VariantType::Int16;
    case PropertyTag::DoubleWord:
        return VariantType::Int32;
    case PropertyTag::QuadWord:
    case PropertyTag::Size:
        return VariantType::Int64;
    case PropertyTag::Bool:
        return VariantType::Bool;
    case PropertyTag::Text:
        return VariantType::WString;
    case PropertyTag::Unsigned:
        return VariantType::UInt32;
    case PropertyTag::DateTime:
        return VariantType::DateTime;
    case PropertyTag::Binary:
        return VariantType::ByteVector;
    }
    return VariantType::Empty;
}

result_t ResultFromHostStream(result_t hostResult) noexcept
{
    switch (hostResult)
    {
    case kHostTrue:
    case kHostDone:
        return sOK;
    case kHostFalse:
        return sFalse;
    case kHostNotInitialized:
        return errNotInitialized;
    case kHostObjectNotFound:
    case kHostPropertyNotFound:
        return errNotFound;
    case kHostAlreadyExists:
        return errAlreadyExists;
    // Other codes, successes as well as failures, pass through unchanged.
    default:
        return hostResult;
    }
}

datetime::TimeValue TimeFromHostStream(std::uint64_t hostTime) noexcept
{
    // The division drops what is less than one tick: the span plus 25 units gives 2 ticks, which
    // TimeToHostStream turns back into the span plus 20.
    return datetime::TimeValue(IsSpecialTime(hostTime) ? hostTime : (hostTime - kHostEpochSpan) / kHostUnitsPerTick);
}

std::uint64_t TimeToHostStream(datetime::TimeValue time) noexcept
{
    const std::uint64_t ticks = time.count();
    // Zero ticks is a marker, so it is written as zero and not as the span.
    return IsSpecialTime(ticks) ? ticks : ticks * kHostUnitsPerTick + kHostEpochSpan;
}

result_t ReadInt32Property(IHostProperties& source, property_id_t id, variant_t& value)
{
    // Four bytes are read whatever the id says, and the id then decides whether they are kept as
    // signed or unsigned. For other kinds the variant is cleared, so GetTypedProperty reports
    // errNotMatched although the read succeeded.
    std::uint32_t word = 0;
    const result_t result = source.ReadValue(id, &word, sizeof(word));
    if (FAILED(result))
        return result;

    // Four bytes cannot be read as any other kind that the id may claim.
    if (const VariantType kind = PropertyKind(id); kind == VariantType::Int32 || kind == VariantType::UInt32)
        value.assign_raw(kind, &word);
    else
        value.clear();
    return result;
}

result_t ReadWidenedProperty(IHostProperties& source, property_id_t id, variant_t& value)
{
    std::uint32_t word = 0;
    const result_t result = source.ReadValue(id, &word, sizeof(word));
    // The word is unsigned, so widening never yields a negative number: 0xFFFFFFFF becomes
    // 4294967295.
    if (SUCCEEDED(result))
        value.assign(std::int64_t{word});
    return result;
}

result_t ReadDateTimeProperty(IHostProperties& source, property_id_t id, variant_t& value)
{
    std::uint64_t hostTime = 0;
    if (const result_t result = source.ReadValue(id, &hostTime, sizeof(hostTime)); FAILED(result))
        return ResultFromHostStream(result);
    // The host's various success codes all end as sOK here; only failures are translated.
    value.assign(TimeFromHostStream(hostTime));
    return sOK;
}

result_t ReadBoolProperty(IHostProperties& source, property_id_t id, variant_t& value)
{
    value.assign(source.ReadBool(id));
    return sOK;
}

// Reads in two steps: a call without a buffer asks for the size in bytes, then a second call fills
// a buffer of that size. Only std::bad_alloc is caught, so a caller other than GetTypedProperty
// must expect other exceptions.
result_t ReadTextProperty(IHostProperties& source, property_id_t id, variant_t& value)
try
{
    std::uint32_t size = 0;
    // A size of zero is not an error here: the variant is cleared and the host's success code
    // returned, which GetTypedProperty then reports as errNotMatched.
    if (const result_t result = source.ReadText(&size, id, nullptr, 0); FAILED(result) || size == 0)
    {
        value.clear();
        return result;
    }

    // The size counts bytes: 10 bytes make 5 units. An odd last byte is dropped, and bufferSize is
    // computed from the units so that the host is never offered more than the buffer holds.
    vector_t<char16_t> buffer(size / sizeof(char16_t));
    const auto bufferSize = static_cast<std::uint32_t>(buffer.size() * sizeof(char16_t));
    const result_t result = source.ReadText(&size, id, buffer.data(), bufferSize);
    // The shortest text has one unit and its terminator.
    if (buffer.size() < 2)
        return errUnspecified;
    if (FAILED(result))
        return result;

    const std::u16string_view text(buffer.data(), buffer.size());
    // The value ends at the first null, which leaves out the terminator and whatever follows it.
    // Without a null, find returns npos and the whole buffer is taken.
    value.assign(u16string_t(text.substr(0, text.find(u'\0'))));
    return result;
}
catch (const std::bad_alloc&)
{
    return errOutOfMemory;
}

result_t GetProperty(IHostProperties* source, property_id_t id, std::uint32_t& value,
                     std::uint32_t (*convert)(std::uint32_t))
{
    const result_t result = GetTypedProperty(source, id, &ReadInt32Property, value);
    // convert is optional and runs only on a value that was read. It is called outside the catch
    // in GetTypedProperty, so its exceptions reach the caller.
    if (SUCCEEDED(result) && convert)
        value = convert(value);
    return result;
}

result_t GetProperty(IHostProperties* source, property_id_t id, u16string_t& value)
{
    return GetTypedProperty(source, id, &ReadTextProperty, value);
}

result_t GetProperty(IHostProperties* source, property_id_t id, datetime::TimeValue& value)
{
    return GetTypedProperty(source, id, &ReadDateTimeProperty, value);
}

result_t SetInt32Property(IHostProperties* target, property_id_t id, std::uint32_t value)
{
    return target ? ResultFromHostStream(target->WriteValue(id, &value, sizeof(value))) : errUnspecifiedPlatform;
}

result_t SetDateTimeProperty(IHostProperties* target, property_id_t id, datetime::TimeValue value)
{
    // The converted time needs a variable of its own because WriteValue takes an address.
    const std::uint64_t hostTime = TimeToHostStream(value);
    return target ? ResultFromHostStream(target->WriteValue(id, &hostTime, sizeof(hostTime))) : errUnspecifiedPlatform;
}

result_t SetBoolProperty(IHostProperties* target, property_id_t id, bool value)
{
    return target ? target->WriteBool(id, value) : errUnspecifiedPlatform;
}

} // namespace vyr
