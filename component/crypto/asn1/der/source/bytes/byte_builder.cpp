/*
 * Builds a byte string in one buffer shared by a root builder and the children nested in it.
 * Opening a child sets room aside for its length, which is filled in when the parent is flushed.
 * The Add functions all reach ByteBuilderReserve, which flushes first, so adding to a parent
 * closes its open child. A failure to grow or to fit a length marks the shared buffer, and
 * flushes, additions and ByteBuilderFinish then return false.
 */
#include <crypto/asn1/der/byte_builder.h>
#include <crypto/asn1/der/subidentifier.h>
#include <vyr/range.h>

#include "encoding_rules.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace crypto::asn1::der {
namespace {
constexpr std::size_t kMaxAsn1Length = 0xFFFFFFFE;

// Returns false so that a caller can mark and report a failure in one statement. Nothing here
// clears the mark.
bool Poison(ByteBuilderBuffer& buffer)
{
    buffer.error = true;
    return false;
}

// Relies on `length <= capacity`, so the subtraction cannot wrap. With 10 of 16 bytes used, 10
// more grow the buffer to 32, the double, and 100 more to 110. Growth may move the data, which
// makes earlier pointers into it stale.
bool ByteBuilderBufferReserve(ByteBuilderBuffer& buffer, std::size_t count)
{
    if (count <= buffer.capacity - buffer.length)
        return true;
    if (!buffer.canResize || count > SIZE_MAX - buffer.length)
        return Poison(buffer);

    const std::size_t doubled = buffer.capacity <= SIZE_MAX / 2 ? buffer.capacity * 2 : 0;
    const std::size_t capacity = std::max(doubled, buffer.length + count);
    void* grown = std::realloc(buffer.data, capacity);
    // A failed realloc leaves the old block alive, and `buffer.data` still owns it.
    if (grown == nullptr)
        return Poison(buffer);
    buffer.data = static_cast<std::uint8_t*>(grown);
    buffer.capacity = capacity;
    return true;
}

/// False when the value does not fit.
bool StoreBigEndian(std::uint8_t* field, std::size_t width, std::uint64_t value)
{
    // Fills from the last byte: 0x012345 in three bytes becomes 01 23 45. What is left of the
    // value did not fit.
    for (; width != 0; value >>= CHAR_BIT)
        field[--width] = static_cast<std::uint8_t>(value);
    return value == 0;
}

bool AddBigEndian(ByteBuilder& builder, std::uint64_t value, std::size_t width)
{
    std::uint8_t* field = nullptr;
    return ByteBuilderAddSpace(builder, field, width) && (StoreBigEndian(field, width, value) || Poison(*builder.base));
}

bool Attach(ByteBuilder& builder, std::uint8_t* data, std::size_t capacity, bool canResize)
{
    builder.base = new (std::nothrow) ByteBuilderBuffer{.data = data, .capacity = capacity, .canResize = canResize};
    return builder.base != nullptr;
}

bool ByteBuilderAddLengthPrefixed(ByteBuilder& builder, ByteBuilder& child, std::uint8_t width)
{
    // Must come before the child is reset: this flushes the builder, and its open child may be the
    // same object, reused for the next sibling.
    if (!ByteBuilderAddZeros(builder, width))
        return false;
    ByteBuilderZero(child);
    child.base = builder.base;
    child.offset = builder.base->length - width;
    child.pendingLengthWidth = width;
    child.isChild = true;
    // A bare pointer, so the child must stay alive and in place until the parent is flushed or
    // drops it.
    builder.child = &child;
    return true;
}

/// One octet was set aside for the length; the long form moves the contents up to make room for the rest.
bool WriteAsn1Length(ByteBuilderBuffer& buffer, std::size_t offset, std::size_t length)
{
    if (length < kLongLengthForm)
        return StoreBigEndian(buffer.data + offset, 1, length);

    // A length of 300 has 9 bits, so the width is 2 and the field reads 82 01 2C; 200 gives 81 C8.
    const std::size_t width = (std::bit_width(length) + CHAR_BIT - 1) / CHAR_BIT;
    if (length > kMaxAsn1Length || !ByteBuilderBufferReserve(buffer, width))
        return false;
    buffer.length += width;
    // Taken only after the reserve, which may have moved the data.
    std::uint8_t* field = buffer.data + offset;
    *field++ = static_cast<std::uint8_t>(kLongLengthForm | width);
    std::memmove(field + width, field, length);
    return StoreBigEndian(field, width, length);
}

// Clears `base` down the whole chain, so that a stale child fails on its next use instead of
// writing into the buffer.
void DetachChildren(ByteBuilder& builder)
{
    if (builder.child == nullptr)
        return;
    DetachChildren(*builder.child);
    builder.child->base = nullptr;
    builder.child = nullptr;
}

std::size_t ContentsOffset(const ByteBuilder& builder)
{
    return builder.offset + builder.pendingLengthWidth;
}
} // namespace

ByteBuilder::~ByteBuilder()
{
    ByteBuilderCleanup(*this);
}

void ByteBuilderZero(ByteBuilder& builder)
{
    builder.base = nullptr;
    builder.child = nullptr;
    builder.offset = 0;
    builder.pendingLengthWidth = 0;
    builder.pendingIsAsn1 = false;
    builder.isChild = false;
}

// Resets the fields without freeing, so a builder that still owns a buffer needs
// ByteBuilderCleanup first.
bool ByteBuilderInit(ByteBuilder& builder, std::size_t initialCapacity)
{
    ByteBuilderZero(builder);
    if (Attach(builder, nullptr, 0, true) && ByteBuilderBufferReserve(*builder.base, initialCapacity))
        return true;
    ByteBuilderCleanup(builder);
    return false;
}

bool ByteBuilderInitFixed(ByteBuilder& builder, std::uint8_t* buffer, std::size_t capacity)
{
    ByteBuilderZero(builder);
    return Attach(builder, buffer, capacity, false);
}

// A child owns nothing, so its destructor stops here. The root frees only data it allocated; a
// fixed buffer stays the caller's.
void ByteBuilderCleanup(ByteBuilder& builder)
{
    if (builder.isChild || builder.base == nullptr)
        return;
    if (builder.base->canResize)
        std::free(builder.base->data);
    delete builder.base;
    builder.base = nullptr;
}

// With a growable buffer the caller takes over the data and must release it with `std::free`, so
// both outputs are required. With a fixed buffer either may be null. A second call fails because
// `base` is gone.
bool ByteBuilderFinish(ByteBuilder& builder, std::uint8_t** data, std::size_t* length)
{
    if (builder.isChild || !ByteBuilderFlush(builder))
        return false;
    if (builder.base->canResize && (data == nullptr || length == nullptr))
        return false;
    if (data != nullptr)
        *data = builder.base->data;
    if (length != nullptr)
        *length = builder.base->length;
    builder.base->data = nullptr;
    ByteBuilderCleanup(builder);
    return true;
}

bool ByteBuilderFlush(ByteBuilder& builder)
{
    if (builder.base == nullptr || builder.base->error)
        return false;
    if (builder.child == nullptr)
        return true;

    ByteBuilderBuffer& buffer = *builder.base;
    ByteBuilder& child = *builder.child;
    // The innermost child goes first, since a long-form length inside it adds bytes that the outer
    // length must count. The comparison keeps ByteBuilderLength from wrapping.
    if (!ByteBuilderFlush(child) || buffer.length < ContentsOffset(child))
        return Poison(buffer);

    const std::size_t length = ByteBuilderLength(child);
    const bool written = child.pendingIsAsn1
                             ? WriteAsn1Length(buffer, child.offset, length)
                             : StoreBigEndian(buffer.data + child.offset, child.pendingLengthWidth, length);
    if (!written)
        return Poison(buffer);
    DetachChildren(builder);
    return true;
}

const std::uint8_t* ByteBuilderData(const ByteBuilder& builder)
{
    return builder.base != nullptr ? builder.base->data + ContentsOffset(builder) : nullptr;
}

std::size_t ByteBuilderLength(const ByteBuilder& builder)
{
    return builder.base != nullptr ? builder.base->length - ContentsOffset(builder) : 0;
}

bool ByteBuilderAddU8LengthPrefixed(ByteBuilder& builder, ByteBuilder& child)
{
    return ByteBuilderAddLengthPrefixed(builder, child, 1);
}

bool ByteBuilderAddU16LengthPrefixed(ByteBuilder& builder, ByteBuilder& child)
{
    return ByteBuilderAddLengthPrefixed(builder, child, 2);
}

bool ByteBuilderAddU24LengthPrefixed(ByteBuilder& builder, ByteBuilder& child)
{
    return ByteBuilderAddLengthPrefixed(builder, child, 3);
}

// Tag numbers from 31 up put 31 in the low five bits and follow in base 128: number 200 adds 81
// 48.
bool ByteBuilderAddAsn1(ByteBuilder& builder, ByteBuilder& child, Asn1Tag tag)
{
    const Asn1Tag number = tag & kAsn1TagNumberMask;
    const Asn1Tag first = (tag >> kAsn1TagShift & kIdentifierFlagsMask) | std::min<Asn1Tag>(number, kHighTagNumber);
    if (!ByteBuilderAddU8(builder, static_cast<std::uint8_t>(first)))
        return false;
    if (const Base128 encoded(number);
        number >= kHighTagNumber && !ByteBuilderAddBytes(builder, encoded.begin(), encoded.size()))
        return false;
    if (!ByteBuilderAddLengthPrefixed(builder, child, 1))
        return false;
    child.pendingIsAsn1 = true;
    return true;
}

// Cuts back to the start of the child's length field; bytes before it stay.
void ByteBuilderDiscardChild(ByteBuilder& builder)
{
    if (builder.base == nullptr || builder.child == nullptr)
        return;
    builder.base->length = builder.child->offset;
    DetachChildren(builder);
}

// Drops the child without touching it, so that object may already be gone. The result is false
// either way.
bool ByteBuilderAbandon(ByteBuilder& builder)
{
    builder.child = nullptr;
    return builder.base != nullptr && Poison(*builder.base);
}

// `data` must not point into this builder's buffer, since growth may free that memory.
bool ByteBuilderAddBytes(ByteBuilder& builder, const std::uint8_t* data, std::size_t count)
{
    std::uint8_t* space = nullptr;
    if (!ByteBuilderAddSpace(builder, space, count))
        return false;
    std::copy_n(data, count, space);
    return true;
}

bool ByteBuilderAddZeros(ByteBuilder& builder, std::size_t count)
{
    std::uint8_t* space = nullptr;
    if (!ByteBuilderAddSpace(builder, space, count))
        return false;
    std::fill_n(space, count, 0);
    return true;
}

// The bytes count as written at once, so the caller has to fill them all before adding anything
// else.
bool ByteBuilderAddSpace(ByteBuilder& builder, std::uint8_t*& space, std::size_t count)
{
    return ByteBuilderReserve(builder, &space, count) && ByteBuilderDidWrite(builder, count);
}

// Leaves the length as it is until ByteBuilderDidWrite reports how many bytes were really used.
bool ByteBuilderReserve(ByteBuilder& builder, std::uint8_t** space, std::size_t count)
{
    if (!ByteBuilderFlush(builder) || !ByteBuilderBufferReserve(*builder.base, count))
        return false;
    if (space != nullptr)
        *space = builder.base->data + builder.base->length;
    return true;
}

// Refuses while a child is open, as the bytes would land in its contents, but does not mark the
// buffer as failed.
bool ByteBuilderDidWrite(ByteBuilder& builder, std::size_t count)
{
    if (builder.base == nullptr || builder.child != nullptr || count > builder.base->capacity - builder.base->length)
        return false;
    builder.base->length += count;
    return true;
}

bool ByteBuilderAddU8(ByteBuilder& builder, std::uint8_t value)
{
    return AddBigEndian(builder, value, sizeof(value));
}

bool ByteBuilderAddU16(ByteBuilder& builder, std::uint16_t value)
{
    return AddBigEndian(builder, value, sizeof(value));
}

// The swap before the big-endian store gives little-endian: 0x1234 turns into 0x3412 and is stored
// as 34 12.
bool ByteBuilderAddU16LE(ByteBuilder& builder, std::uint16_t value)
{
    return AddBigEndian(builder, vyr::ByteSwap(value), sizeof(value));
}

bool ByteBuilderAddU24(ByteBuilder& builder, std::uint32_t value)
{
    return AddBigEndian(builder, value, 3);
}

bool ByteBuilderAddU32(ByteBuilder& builder, std::uint32_t value)
{
    return AddBigEndian(builder, value, sizeof(value));
}

bool ByteBuilderAddU32LE(ByteBuilder& builder, std::uint32_t value)
{
    return AddBigEndian(builder, vyr::ByteSwap(value), sizeof(value));
}

bool ByteBuilderAddU64(ByteBuilder& builder, std::uint64_t value)
{
    return AddBigEndian(builder, value, sizeof(value));
}

bool ByteBuilderAddU64LE(ByteBuilder& builder, std::uint64_t value)
{
    return AddBigEndian(builder, vyr::ByteSwap(value), sizeof(value));
}
} // namespace crypto::asn1::der
