// The properties of a host's stream, read and written by 32-bit id.
#pragma once

#include <vyr/variant.h>

namespace vyr {

// The failures of a host's property store, which the framework reads as its own codes.
inline constexpr result_t kHostNotInitialized = MakeResult(0x800000C2);
inline constexpr result_t kHostObjectNotFound = MakeResult(0x800000C5);
inline constexpr result_t kHostAlreadyExists = MakeResult(0x800000D1);
inline constexpr result_t kHostPropertyNotFound = MakeResult(0x8000D002);

/// Bits 20 to 27 tell the type of the stored value.
using property_id_t = std::uint32_t;

/// Belongs to the host's stream and is not reference counted. Its result codes are the host's own.
struct IHostProperties
{
    virtual result_t ReadValue(property_id_t id, void* buffer, std::uint32_t size) = 0;
    virtual bool ReadBool(property_id_t id) = 0;
    virtual result_t WriteValue(property_id_t id, const void* buffer, std::uint32_t size) = 0;
    virtual result_t WriteBool(property_id_t id, bool value) = 0;

    /// Reads UTF-16 text into `size` bytes. `*textSize` receives the bytes that the text takes, terminator included;
    /// a null buffer asks for that alone.
    virtual result_t ReadText(std::uint32_t* textSize, property_id_t id, char16_t* buffer, std::uint32_t size) = 0;

protected:
    ~IHostProperties() = default;
};

/// The kind that the id's type tag stands for; Empty for an unknown tag.
types::VariantType PropertyKind(property_id_t id) noexcept;

/// The framework's code for one of a host stream.
result_t ResultFromHostStream(result_t hostResult) noexcept;

/// A host stream counts units of 10 ns from the year 1. Zero and all ones stand for themselves.
datetime::TimeValue TimeFromHostStream(std::uint64_t hostTime) noexcept;
std::uint64_t TimeToHostStream(datetime::TimeValue time) noexcept;

// The readers leave `value` alone when the read fails, except that a text of no or of unknown size empties it.
result_t ReadInt32Property(IHostProperties& source, property_id_t id, variant_t& value);
/// Stores the 32 bits that the host keeps as an Int64.
result_t ReadWidenedProperty(IHostProperties& source, property_id_t id, variant_t& value);
result_t ReadDateTimeProperty(IHostProperties& source, property_id_t id, variant_t& value);
result_t ReadBoolProperty(IHostProperties& source, property_id_t id, variant_t& value);
result_t ReadTextProperty(IHostProperties& source, property_id_t id, variant_t& value);

// Typed access. Without a stream each gives errUnspecifiedPlatform; a property without a value is errNotMatched.
result_t GetProperty(IHostProperties* source, property_id_t id, std::uint32_t& value,
                     std::uint32_t (*convert)(std::uint32_t) = nullptr);
result_t GetProperty(IHostProperties* source, property_id_t id, u16string_t& value);
result_t GetProperty(IHostProperties* source, property_id_t id, datetime::TimeValue& value);

result_t SetInt32Property(IHostProperties* target, property_id_t id, std::uint32_t value);
result_t SetDateTimeProperty(IHostProperties* target, property_id_t id, datetime::TimeValue value);
result_t SetBoolProperty(IHostProperties* target, property_id_t id, bool value);

} // namespace vyr
