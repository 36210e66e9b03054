// Run-time descriptions of types, by which values are copied and destroyed without knowing them at compile time.
#pragma once

#include <vyr/range.h>
#include <vyr/string.h>

#include <array>
#include <cstdint>

namespace vyr::types {

/// The first byte of a signature. What follows it is made of:
/// - a number: seven bits a byte, low group first, 0x80 on all bytes but the last, five bytes at most;
/// - a byte string: a number, then as many bytes;
/// - an element type: a byte of traits, a number for the size, then a signature up to the end of the enclosing string;
/// - a field list: for each field a length byte and its name, a number for its offset, an element type in a byte
/// string.
enum class TypeKind : std::uint8_t
{
    /// A byte: the index of the nested type that this one stands for.
    Nested = 0,
    /// A ScalarCode.
    Scalar = 1,
    /// An element type; nothing is owned.
    Pointer = 2,
    /// An element type.
    Array = 3,
    /// A byte, then a field list in a byte string.
    Struct = 4,
    /// A byte, then two such lists.
    DerivedStruct = 5,
    /// A counted interface pointer.
    Interface = 6,
    /// An element type.
    Vector = 7,
    /// An element type; a presence byte follows the element in memory.
    Optional = 8,
    /// A byte: the index of a nested type, which counts only when it is an Interface.
    NestedInterface = 9,
    /// Two element types in byte strings; nothing is owned.
    Pair = 10,
    /// The nested types of the descriptor are a custom_type_t.
    Custom = 11,
};

enum class ScalarCode : std::uint8_t
{
    Empty = 0,
    String = 7,
    U16String = 8,
    U32String = 9,
    Int32 = 0x14,
    UInt32 = 0x15,
    Int64 = 0x16,
    UInt64 = 0x17,
    TypedValue = 0x20,
};

// clang-format off
template <class T> struct ScalarCodeOf {};
template <> struct ScalarCodeOf<string_t> : std::integral_constant<ScalarCode, ScalarCode::String> {};
template <> struct ScalarCodeOf<u16string_t> : std::integral_constant<ScalarCode, ScalarCode::U16String> {};
template <> struct ScalarCodeOf<u32string_t> : std::integral_constant<ScalarCode, ScalarCode::U32String> {};
template <> struct ScalarCodeOf<std::int32_t> : std::integral_constant<ScalarCode, ScalarCode::Int32> {};
template <> struct ScalarCodeOf<std::uint32_t> : std::integral_constant<ScalarCode, ScalarCode::UInt32> {};
template <> struct ScalarCodeOf<std::int64_t> : std::integral_constant<ScalarCode, ScalarCode::Int64> {};
template <> struct ScalarCodeOf<std::uint64_t> : std::integral_constant<ScalarCode, ScalarCode::UInt64> {};
// clang-format on

/// An entry of a descriptor's nested types.
struct type_record_t
{
    /// A byte string that holds an element type.
    const std::uint8_t* type = nullptr;
    const void* nestedTypes = nullptr;
};

struct ITypeHandler
{
    virtual void Copy(void* destination, const void* source) const = 0;
    virtual void Destroy(void* value) const noexcept = 0;

protected:
    ~ITypeHandler() = default;
};

struct custom_type_t
{
    const ITypeHandler* handler = nullptr;
};

/// The nested types, and a signature too long to be kept inside, must outlive the descriptor.
class type_descriptor_t
{
public:
    static constexpr std::uint8_t kNeedsNoDestruction = 0x04;
    static constexpr std::uint8_t kCopiedBytewise = 0x08;
    static constexpr std::uint8_t kTrivial = kNeedsNoDestruction | kCopiedBytewise;

    /// The empty type.
    type_descriptor_t() noexcept : type_descriptor_t(0, kTrivial, ScalarCode::Empty) {}
    type_descriptor_t(std::uint32_t size, std::uint8_t traits, ScalarCode code) noexcept;

    /// `nestedTypes` is an array of pointers to type_record_t, or the custom_type_t of a custom type.
    type_descriptor_t(std::uint32_t size, std::uint8_t traits, ByteRange signature,
                      const void* nestedTypes = nullptr) noexcept;

    std::uint32_t size() const noexcept { return size_; }
    std::uint8_t traits() const noexcept { return traits_; }
    const void* nested_types() const noexcept { return nestedTypes_; }
    ByteRange signature() const noexcept;

private:
    const void* nestedTypes_;
    std::uint32_t size_;
    std::uint8_t traits_;
    std::array<std::uint8_t, 7> inlineSignature_{};
    const std::uint8_t* outerSignature_ = nullptr;
    std::size_t signatureSize_;
};

template <class T>
type_descriptor_t DescribeScalar() noexcept
{
    return {sizeof(T), std::is_trivially_copyable_v<T> ? type_descriptor_t::kTrivial : std::uint8_t{0},
            ScalarCodeOf<T>::value};
}

namespace detail {

/// Construct copies in raw storage. When one throws, what was built before it is destroyed again.
void CopyValue(const type_descriptor_t& type, void* destination, const void* source);
void CopyRange(const type_descriptor_t& type, const void* first, const void* last, void* destination);

void DestroyValue(const type_descriptor_t& type, void* value) noexcept;
/// From the last element to the first.
void DestroyRange(const type_descriptor_t& type, void* first, void* last) noexcept;

} // namespace detail
} // namespace vyr::types
