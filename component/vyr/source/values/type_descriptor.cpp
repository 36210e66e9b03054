/*
 * Copies and destroys values whose types are known only at run time, from a compact byte
 * signature. CopyValue and DestroyValue first check the type's traits for a shortcut; otherwise
 * Walk reads the signature's kind and calls the matching method of a Copying or Destruction
 * object. For compound types those methods call back into the value and range functions, so the
 * recursion follows the nesting of the type. A copy that throws destroys the parts it had finished
 * before the exception goes on.
 */
#include <vyr/type_descriptor.h>

#include <vyr/typed_value.h>
#include <vyr/vector.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace vyr::types {

type_descriptor_t::type_descriptor_t(std::uint32_t size, std::uint8_t traits, ScalarCode code) noexcept
    : nestedTypes_(nullptr), size_(size),
      traits_(traits), inlineSignature_{static_cast<std::uint8_t>(TypeKind::Scalar), static_cast<std::uint8_t>(code)},
      signatureSize_(2)
{}

type_descriptor_t::type_descriptor_t(std::uint32_t size, std::uint8_t traits, ByteRange signature,
                                     const void* nestedTypes) noexcept
    : nestedTypes_(nestedTypes), size_(size), traits_(traits), signatureSize_(signature.size())
{
    // A short signature is copied into the descriptor. A longer one is kept by address, so its
    // bytes must outlive the descriptor.
    if (signatureSize_ <= inlineSignature_.size())
        std::copy_n(signature.data(), signatureSize_, inlineSignature_.data());
    else
        outerSignature_ = signature.data();
}

ByteRange type_descriptor_t::signature() const noexcept
{
    // The range may point into this object, so it must not be used after the descriptor is gone.
    return {outerSignature_ ? outerSignature_ : inlineSignature_.data(), signatureSize_};
}

namespace detail {
namespace {

/// Reads a signature front to back. Past its end every byte reads as zero.
class SignatureCursor
{
public:
    SignatureCursor(const std::uint8_t* next, std::size_t size, const void* nestedTypes) noexcept
        : next_(next), size_(size), nestedTypes_(nestedTypes)
    {}

    explicit SignatureCursor(const type_descriptor_t& type) noexcept
        : SignatureCursor(type.signature().data(), type.signature().size(), type.nested_types())
    {}

    bool AtEnd() const noexcept { return size_ == 0; }

    std::uint8_t Byte() noexcept { return AtEnd() ? 0 : *Take(1).next_; }

    // Reads seven bits per byte, lowest group first, while the top bit says that more follow. The
    // bytes 0xAC 0x02 give 44 + (2 << 7) = 300. A fifth byte that still asks for more makes the
    // result zero.
    std::uint32_t Number() noexcept
    {
        constexpr std::uint8_t kContinues = 0x80;
        constexpr int kGroupBits = 7;
        constexpr int kLastShift = 28;

        std::uint32_t number = 0;
        for (int shift = 0; shift <= kLastShift; shift += kGroupBits)
        {
            const std::uint8_t byte = Byte();
            number |= static_cast<std::uint32_t>(byte & ~kContinues) << shift;
            if (!(byte & kContinues))
                return number;
        }
        return 0;
    }

    SignatureCursor Take(std::size_t count) noexcept
    {
        // Clamping to the bytes left keeps a wrong length from moving the cursor past its end.
        const SignatureCursor taken(next_, std::min(count, size_), nestedTypes_);
        next_ += taken.size_;
        size_ -= taken.size_;
        return taken;
    }

    SignatureCursor ByteString() noexcept { return Take(Number()); }

    type_descriptor_t ElementType() noexcept
    {
        // The order of these reads is the order of the encoding: traits, size, then the element's
        // own signature, which takes all the bytes left.
        const std::uint8_t traits = Byte();
        const std::uint32_t size = Number();
        return {size, traits, ByteRange(next_, size_), nestedTypes_};
    }

    type_descriptor_t NestedType() noexcept
    {
        // The byte is an index into the table of nested types, which must have that entry. The
        // record brings its own table, because indexes within its signature refer to that one.
        const type_record_t* record = static_cast<const type_record_t* const*>(nestedTypes_)[Byte()];
        // A record's string is bounded only by the length that it starts with.
        return SignatureCursor(record->type, SIZE_MAX, record->nestedTypes).ByteString().ElementType();
    }

private:
    const std::uint8_t* next_;
    std::size_t size_;
    const void* nestedTypes_;
};

/// Calls `visit(type, offset)` for the fields of `listCount` lists, in order.
template <class Visit>
void ForEachField(SignatureCursor cursor, int listCount, Visit visit)
{
    // One byte stands before the lists and is skipped. The cursor was passed by value, so the
    // caller can walk the same lists again.
    cursor.Byte();
    for (int list = 0; list < listCount; ++list)
    {
        for (SignatureCursor fields = cursor.ByteString(); !fields.AtEnd();)
        {
            // A field starts with a length-prefixed string that is not needed here.
            fields.Take(fields.Byte());
            // Read in its own statement because the offset precedes the type, and the order in
            // which call arguments are evaluated is not fixed.
            const std::uint32_t offset = fields.Number();
            visit(fields.ByteString().ElementType(), offset);
        }
    }
}

struct Destruction
{
    std::uint8_t* value;

    template <class T>
    void Object() const noexcept
    {
        std::destroy_at(reinterpret_cast<T*>(value));
    }

    void Value(const type_descriptor_t& type) const noexcept { DestroyValue(type, value); }

    void Array(const type_descriptor_t& element, std::size_t size) const noexcept
    {
        DestroyRange(element, value, value + size);
    }

    void Fields(const SignatureCursor& lists, int listCount, std::size_t limit = SIZE_MAX) const noexcept
    {
        std::size_t index = 0;
        ForEachField(lists, listCount, [&](const type_descriptor_t& field, std::uint32_t offset) {
            // With a limit, only the first fields are destroyed. Copying::Fields uses this to undo
            // a copy that stopped halfway.
            if (index++ < limit)
                DestroyValue(field, value + offset);
        });
    }

    void Vector(const type_descriptor_t& element) const noexcept
    {
        Bytes& vector = *reinterpret_cast<Bytes*>(value);
        // The elements go first, since destroying the vector frees the storage they live in.
        DestroyRange(element, vector.begin(), vector.end());
        Object<Bytes>();
    }

    void Optional(const type_descriptor_t& element) const noexcept
    {
        // The byte right after the element says whether there is one: for a 16-byte element it is
        // byte 16.
        if (value[element.size()])
            Value(element);
    }

    void Custom(const ITypeHandler& handler) const noexcept { handler.Destroy(value); }
};

// The destination is raw memory: objects are constructed in it, never assigned to.
struct Copying
{
    std::uint8_t* destination;
    const std::uint8_t* source;

    template <class T>
    void Object() const
    {
        ::new (destination) T(*reinterpret_cast<const T*>(source));
    }

    void Value(const type_descriptor_t& type) const { CopyValue(type, destination, source); }

    void Array(const type_descriptor_t& element, std::size_t size) const
    {
        CopyRange(element, source, source + size, destination);
    }

    void Fields(const SignatureCursor& lists, int listCount) const
    {
        std::size_t copied = 0;
        try
        {
            ForEachField(lists, listCount, [&](const type_descriptor_t& field, std::uint32_t offset) {
                CopyValue(field, destination + offset, source + offset);
                // Counted only after the copy has returned. If the third field throws, copied is 2
                // and just the first two are destroyed.
                ++copied;
            });
        }
        catch (...)
        {
            Destruction{destination}.Fields(lists, listCount, copied);
            throw;
        }
    }

    /// Vectors of every element type have one layout, so one of bytes can stand for any.
    void Vector(const type_descriptor_t& element) const
    {
        const Bytes& vector = *reinterpret_cast<const Bytes*>(source);
        // Here size() counts bytes, so three 8-byte elements need 24. If an element fails to copy,
        // CopyRange destroys those already made and this vector frees the bytes; the destination
        // is touched only once all have succeeded.
        Bytes copy(vector.size(), vector.get_allocator());
        CopyRange(element, vector.begin(), vector.end(), copy.data());
        ::new (destination) Bytes(std::move(copy));
    }

    void Optional(const type_descriptor_t& element) const
    {
        // The flag is copied even when it is zero; the element's bytes are then left unset.
        destination[element.size()] = source[element.size()];
        if (source[element.size()])
            Value(element);
    }

    void Custom(const ITypeHandler& handler) const { handler.Copy(destination, source); }
};

template <class Operation>
void WalkScalar(ScalarCode code, const Operation& operation)
{
    switch (code)
    {
    case ScalarCode::String:
        return operation.template Object<string_t>();
    case ScalarCode::U16String:
        return operation.template Object<u16string_t>();
    case ScalarCode::U32String:
        return operation.template Object<u32string_t>();
    case ScalarCode::TypedValue:
        return operation.template Object<typed_value_t>();
    default:
        return;
    }
}

template <class Operation>
void Walk(const type_descriptor_t& type, const Operation& operation)
{
    SignatureCursor cursor(type);
    if (cursor.AtEnd())
        return;

    switch (static_cast<TypeKind>(cursor.Byte()))
    {
    case TypeKind::Nested:
        // Going through Value rather than walking on checks the nested type's own traits again.
        return operation.Value(cursor.NestedType());
    case TypeKind::Scalar:
        return WalkScalar(static_cast<ScalarCode>(cursor.Byte()), operation);
    case TypeKind::Array:
        // For an array, size() is the length of the whole array in bytes, not a number of
        // elements.
        return operation.Array(cursor.ElementType(), type.size());
    case TypeKind::Struct:
        return operation.Fields(cursor, 1);
    case TypeKind::DerivedStruct:
        return operation.Fields(cursor, 2);
    case TypeKind::NestedInterface:
        // The descriptor is named because the cursor may point to bytes inside it. Unless the
        // nested type is an interface, nothing is copied or destroyed.
        if (const type_descriptor_t nested = cursor.NestedType();
            SignatureCursor(nested).Number() != static_cast<std::uint32_t>(TypeKind::Interface))
            return;
        [[fallthrough]];
    case TypeKind::Interface:
        // Copying this pointer adds a reference to the object, and destroying it releases one.
        return operation.template Object<intrusive_ptr<IObject>>();
    case TypeKind::Vector:
        return operation.Vector(cursor.ElementType());
    case TypeKind::Optional:
        return operation.Optional(cursor.ElementType());
    case TypeKind::Custom:
        // For a custom type, nested_types() points to its custom_type_t instead of a table.
        return operation.Custom(*static_cast<const custom_type_t*>(type.nested_types())->handler);
    default:
        return;
    }
}

std::size_t ElementCount(const type_descriptor_t& type, const void* first, const void* last) noexcept
{
    const auto bytes = static_cast<const std::uint8_t*>(last) - static_cast<const std::uint8_t*>(first);
    // A size of zero counts as no elements, which avoids dividing by zero. An incomplete last
    // element is ignored: 20 bytes of 8-byte elements make 2.
    return type.size() == 0 ? 0 : static_cast<std::size_t>(bytes) / type.size();
}

} // namespace

void CopyValue(const type_descriptor_t& type, void* destination, const void* source)
{
    if (!(type.traits() & type_descriptor_t::kCopiedBytewise))
        Walk(type, Copying{static_cast<std::uint8_t*>(destination), static_cast<const std::uint8_t*>(source)});
    else if (type.size() != 0)
        std::memcpy(destination, source, type.size());
}

void CopyRange(const type_descriptor_t& type, const void* first, const void* last, void* destination)
{
    const auto* const from = static_cast<const std::uint8_t*>(first);
    auto* const to = static_cast<std::uint8_t*>(destination);
    const std::size_t size = ElementCount(type, first, last) * type.size();
    if (type.traits() & type_descriptor_t::kCopiedBytewise)
    {
        std::copy_n(from, size, to);
        return;
    }

    std::size_t offset = 0;
    try
    {
        for (; offset < size; offset += type.size())
            CopyValue(type, to + offset, from + offset);
    }
    catch (...)
    {
        // offset is the start of the element that failed, so exactly the elements before it are
        // destroyed.
        DestroyRange(type, to, to + offset);
        throw;
    }
}

void DestroyValue(const type_descriptor_t& type, void* value) noexcept
{
    if (!(type.traits() & type_descriptor_t::kNeedsNoDestruction))
        Walk(type, Destruction{static_cast<std::uint8_t*>(value)});
}

void DestroyRange(const type_descriptor_t& type, void* first, void* last) noexcept
{
    if (type.traits() & type_descriptor_t::kNeedsNoDestruction)
        return;
    // Runs from the last element to the first. The test happens before the decrement, so three
    // elements give 2, 1, 0 and the unsigned index does not wrap inside the loop.
    for (std::size_t index = ElementCount(type, first, last); index-- > 0;)
        DestroyValue(type, static_cast<std::uint8_t*>(first) + index * type.size());
}

} // namespace detail
} // namespace vyr::types
