// The dynamically typed value of stream properties and decoded ASN.1 primitives.
#pragma once

#include <vyr/anyptr.h>
#include <vyr/datetime.h>
#include <vyr/string.h>
#include <vyr/vector.h>

#include <algorithm>
#include <array>
#include <new>

namespace vyr {
namespace types {

/// The low twelve bits name a scalar kind, 0x1000 marks a vector of it and 0x4000 a reference that owns nothing.
enum class VariantType : std::uint32_t
{
    Empty = 0,
    Null = 1,
    Bool = 2,
    Int8 = 3,
    Int16 = 4,
    Int32 = 5,
    Int64 = 6,
    UInt8 = 7,
    UInt16 = 8,
    UInt32 = 9,
    UInt64 = 10,
    Double = 11,
    DateTime = 12,
    Object = 13,
    String = 14,
    WString = 15,
    Opaque64 = 16,
    Serializable = 17,
    ByteVector = 0x1007,
    Ref = 0x4000,
    ByteVectorRef = 0x5007,
};

constexpr VariantType RefOf(VariantType kind) noexcept
{
    return static_cast<VariantType>(static_cast<std::uint32_t>(kind) | static_cast<std::uint32_t>(VariantType::Ref));
}

struct empty_t
{};

/// An explicit null, such as the NULL of ASN.1.
struct null_t
{};

struct opaque64_t
{
    std::array<std::uint8_t, 8> bytes{};
};

namespace detail {

template <VariantType kKind>
using Kind = std::integral_constant<VariantType, kKind>;

// clang-format off
template <class T> struct KindOf;
template <> struct KindOf<empty_t> : Kind<VariantType::Empty> {};
template <> struct KindOf<null_t> : Kind<VariantType::Null> {};
template <> struct KindOf<bool> : Kind<VariantType::Bool> {};
template <> struct KindOf<std::int8_t> : Kind<VariantType::Int8> {};
template <> struct KindOf<std::int16_t> : Kind<VariantType::Int16> {};
template <> struct KindOf<std::int32_t> : Kind<VariantType::Int32> {};
template <> struct KindOf<std::int64_t> : Kind<VariantType::Int64> {};
template <> struct KindOf<std::uint8_t> : Kind<VariantType::UInt8> {};
template <> struct KindOf<std::uint16_t> : Kind<VariantType::UInt16> {};
template <> struct KindOf<std::uint32_t> : Kind<VariantType::UInt32> {};
template <> struct KindOf<std::uint64_t> : Kind<VariantType::UInt64> {};
template <> struct KindOf<double> : Kind<VariantType::Double> {};
template <> struct KindOf<datetime::TimeValue> : Kind<VariantType::DateTime> {};
template <> struct KindOf<intrusive_ptr<IObject>> : Kind<VariantType::Object> {};
template <> struct KindOf<string_t> : Kind<VariantType::String> {};
template <> struct KindOf<u16string_t> : Kind<VariantType::WString> {};
template <> struct KindOf<opaque64_t> : Kind<VariantType::Opaque64> {};
template <> struct KindOf<anyptr_t> : Kind<VariantType::Serializable> {};
template <> struct KindOf<Bytes> : Kind<VariantType::ByteVector> {};
template <class T> struct KindOf<T*> : Kind<RefOf(KindOf<T>::value)> {};
// clang-format on

} // namespace detail

/// Holds one value of a type listed above, or a pointer to one. An assignment of another kind that throws leaves it
/// Empty.
class variant_t
{
public:
    variant_t() noexcept = default;
    variant_t(const variant_t& other) { *this = other; }
    variant_t& operator=(const variant_t& other);
    ~variant_t() { clear(); }

    VariantType type() const noexcept { return type_; }
    bool empty() const noexcept { return type_ == VariantType::Empty; }
    void clear() noexcept;

    template <class T>
    void assign(const T& value)
    {
        assign_raw(detail::KindOf<T>::value, &value);
    }

    /// Assigns the value of that kind found at `value`. An unknown kind changes nothing.
    void assign_raw(VariantType kind, const void* value);

    template <class T>
    bool holds() const noexcept
    {
        return type_ == detail::KindOf<T>::value;
    }

    /// Unchecked: the caller has looked at `type` or `holds`.
    template <class T>
    T& get() noexcept
    {
        return *std::launder(reinterpret_cast<T*>(storage_));
    }

    template <class T>
    const T& get() const noexcept
    {
        return *std::launder(reinterpret_cast<const T*>(storage_));
    }

    /// Throws std::bad_cast for any other kind, a reference to a date included.
    datetime::TimeValue get_date_time() const;

private:
    VariantType type_ = VariantType::Empty;
    alignas(std::max_align_t)
        std::byte storage_[std::max({sizeof(string_t), sizeof(u16string_t), sizeof(Bytes), sizeof(anyptr_t)})];
};

/// Converts the value, or the one it refers to; a kind that has no such form throws std::bad_cast.
template <class T>
T variant_cast(const variant_t& value) = delete;

/// Numbers and booleans give their low 32 bits.
template <>
std::uint32_t variant_cast(const variant_t& value);
template <>
std::int32_t variant_cast(const variant_t& value);
/// Numbers, booleans and objects.
template <>
bool variant_cast(const variant_t& value);
/// UTF-16 text only.
template <>
u16string_t variant_cast(const variant_t& value);
template <>
datetime::TimeValue variant_cast(const variant_t& value);

} // namespace types

using types::variant_t;

} // namespace vyr
