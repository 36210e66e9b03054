/*
 * Turns a run-time kind into a compile-time type through one list of alternatives, and builds the
 * variant's copying, clearing and conversions on that. A conversion pairs Convert with a small
 * struct of overloads, which decides the kinds it accepts; the rest end in std::bad_cast.
 */
#include <vyr/variant.h>

#include <cmath>
#include <memory>
#include <typeinfo>

namespace vyr::types {
namespace {

template <class... Types>
struct Alternatives
{
    /// Calls `visit` with the identity of the type, or of the pointer to it, that `kind` names, if there is one.
    template <class Visit>
    static void Dispatch(VariantType kind, Visit visit)
    {
        // Each fold stops at the first match, and pointers are tried only after all the plain
        // types. A kind that matches neither leaves `visit` uncalled.
        static_cast<void>((Try<Types>(kind, visit) || ...) || (Try<Types*>(kind, visit) || ...));
    }

    template <class T, class Visit>
    static bool Try(VariantType kind, Visit& visit)
    {
        if (kind != detail::KindOf<T>::value)
            return false;
        visit(std::type_identity<T>{});
        return true;
    }
};

using Kinds = Alternatives<empty_t, null_t, bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t, std::uint8_t,
                           std::uint16_t, std::uint32_t, std::uint64_t, double, datetime::TimeValue,
                           intrusive_ptr<IObject>, string_t, u16string_t, opaque64_t, anyptr_t, Bytes>;

/// Converts the member, or the value that it refers to, with the overload of `Conversion::From` that takes it.
template <class Result, class Conversion>
Result Convert(const variant_t& variant)
{
    Result result{};
    bool converted = false;
    const auto convert = [&](const auto& value) {
        // The lambda is compiled for each alternative, so this test keeps types without a fitting
        // overload from breaking the build. They leave `converted` false instead.
        if constexpr (requires { Conversion::From(value); })
        {
            result = Conversion::From(value);
            converted = true;
        }
    };
    // A null pointer member is skipped and so ends in std::bad_cast, like an empty variant.
    Kinds::Dispatch(variant.type(), [&]<class T>(std::type_identity<T>) {
        if constexpr (!std::is_pointer_v<T>)
            convert(variant.get<T>());
        else if (variant.get<T>())
            convert(*variant.get<T>());
    });
    if (!converted)
        throw std::bad_cast();
    return result;
}

struct ToWord
{
    // Keeps the low 32 bits: -1 gives 0xFFFFFFFF, and 0x100000005 gives 5.
    static std::uint32_t From(std::integral auto value) { return static_cast<std::uint32_t>(value); }

    /// What a 64-bit integer cannot hold, a NaN included, gives zero.
    static std::uint32_t From(std::floating_point auto value)
    {
        // The limit is tested first because casting an out-of-range double to an integer is
        // undefined. Within it the fraction is dropped, then the low bits are kept: -1.5 becomes
        // -1, then 0xFFFFFFFF.
        constexpr double kInt64Limit = 0x1p63;
        return std::fabs(value) < kInt64Limit ? From(static_cast<std::int64_t>(value)) : 0;
    }
};

struct ToBool
{
    static bool From(std::integral auto value) { return value != 0; }
    // A NaN compares unequal to zero and so gives true.
    static bool From(std::floating_point auto value) { return value != 0; }
    static bool From(const std::same_as<intrusive_ptr<IObject>> auto& object) { return object != nullptr; }
};

struct ToText
{
    static u16string_t From(const std::same_as<u16string_t> auto& text) { return text; }
};

} // namespace

variant_t& variant_t::operator=(const variant_t& other)
{
    if (this != &other)
        assign_raw(other.type_, other.storage_);
    return *this;
}

void variant_t::clear() noexcept
{
    if (empty())
        return;
    Kinds::Dispatch(type_, [this]<class T>(std::type_identity<T>) { std::destroy_at(&get<T>()); });
    type_ = VariantType::Empty;
}

// `value` must point to a T of the given kind; it is not read for empty types. If the kind
// changes, it must not lie inside the current member, which is destroyed before the copy. An
// unlisted kind leaves the variant as it was.
void variant_t::assign_raw(VariantType kind, const void* value)
{
    Kinds::Dispatch(kind, [&]<class T>(std::type_identity<T>) {
        if (type_ == kind && !std::is_empty_v<T>)
        {
            get<T>() = *static_cast<const T*>(value);
            return;
        }
        // The old member goes first and the new kind is set last, so a copy constructor that
        // throws leaves the variant Empty, not naming a member that was never built.
        clear();
        if constexpr (!std::is_empty_v<T>)
            ::new (storage_) T(*static_cast<const T*>(value));
        type_ = kind;
    });
}

datetime::TimeValue variant_t::get_date_time() const
{
    if (type_ != VariantType::DateTime)
        throw std::bad_cast();
    return get<datetime::TimeValue>();
}

template <>
std::uint32_t variant_cast(const variant_t& value)
{
    return Convert<std::uint32_t, ToWord>(value);
}

template <>
std::int32_t variant_cast(const variant_t& value)
{
    // Going through the unsigned word keeps the bits: -1 becomes 0xFFFFFFFF and then -1 again.
    return static_cast<std::int32_t>(variant_cast<std::uint32_t>(value));
}

template <>
bool variant_cast(const variant_t& value)
{
    return Convert<bool, ToBool>(value);
}

template <>
u16string_t variant_cast(const variant_t& value)
{
    return Convert<u16string_t, ToText>(value);
}

template <>
datetime::TimeValue variant_cast(const variant_t& value)
{
    // This bypasses Convert, so a pointer to a time is refused too.
    return value.get_date_time();
}

} // namespace vyr::types
