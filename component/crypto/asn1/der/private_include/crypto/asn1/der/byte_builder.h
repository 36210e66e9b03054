// Writes bytes, integers and nested DER elements front to back, without knowing their sizes in advance.
//
// A length-prefixed or ASN.1 element is written through a child builder. The next operation on the parent completes
// the child: its length is filled in and it can no longer be written to. Every operation returns whether it succeeded;
// after a failure of the buffer (no memory, no room, a value too large for its field) all later ones fail too.
#pragma once

#include <crypto/asn1/der/asn1_tag.h>

#include <cstddef>
#include <cstdint>

namespace crypto::asn1::der {
/// The bytes that a builder shares with all its children.
struct ByteBuilderBuffer
{
    std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t capacity = 0;
    bool canResize = false;
    bool error = false;
};

struct ByteBuilder
{
    ByteBuilder() = default;
    ByteBuilder(const ByteBuilder&) = delete;
    ByteBuilder& operator=(const ByteBuilder&) = delete;
    /// Cleans up.
    ~ByteBuilder();

    ByteBuilderBuffer* base = nullptr;
    ByteBuilder* child = nullptr;
    std::size_t offset = 0; ///< Where the length field of a child lies in the buffer.
    std::uint8_t pendingLengthWidth = 0;
    bool pendingIsAsn1 = false;
    bool isChild = false;
};

void ByteBuilderZero(ByteBuilder& builder);
bool ByteBuilderInit(ByteBuilder& builder, std::size_t initialCapacity);
bool ByteBuilderInitFixed(ByteBuilder& builder, std::uint8_t* buffer, std::size_t capacity);
void ByteBuilderCleanup(ByteBuilder& builder);
/// Hands out the buffer and cleans up. A growable buffer needs both outputs and is the caller's to `free`.
bool ByteBuilderFinish(ByteBuilder& builder, std::uint8_t** data, std::size_t* length);
bool ByteBuilderFlush(ByteBuilder& builder);
/// The builder's own contents, without the length field of a child.
const std::uint8_t* ByteBuilderData(const ByteBuilder& builder);
std::size_t ByteBuilderLength(const ByteBuilder& builder);

// Children. `child` must live until `builder` is flushed or cleaned up.
bool ByteBuilderAddU8LengthPrefixed(ByteBuilder& builder, ByteBuilder& child);
bool ByteBuilderAddU16LengthPrefixed(ByteBuilder& builder, ByteBuilder& child);
bool ByteBuilderAddU24LengthPrefixed(ByteBuilder& builder, ByteBuilder& child);
bool ByteBuilderAddAsn1(ByteBuilder& builder, ByteBuilder& child, Asn1Tag tag);
/// Drops the open child with its length field. The identifier of an ASN.1 child stays.
void ByteBuilderDiscardChild(ByteBuilder& builder);
/// Gives up on an unfinished child that is about to be destroyed: every later operation fails. Returns false.
bool ByteBuilderAbandon(ByteBuilder& builder);

bool ByteBuilderAddBytes(ByteBuilder& builder, const std::uint8_t* data, std::size_t count);
bool ByteBuilderAddZeros(ByteBuilder& builder, std::size_t count);
/// Appends `count` bytes for the caller to fill.
bool ByteBuilderAddSpace(ByteBuilder& builder, std::uint8_t*& space, std::size_t count);
/// Makes room without appending; ByteBuilderDidWrite then declares how much of it was filled.
bool ByteBuilderReserve(ByteBuilder& builder, std::uint8_t** space, std::size_t count);
bool ByteBuilderDidWrite(ByteBuilder& builder, std::size_t count);

// Fixed-width integers, big-endian unless the name ends in LE.
bool ByteBuilderAddU8(ByteBuilder& builder, std::uint8_t value);
bool ByteBuilderAddU16(ByteBuilder& builder, std::uint16_t value);
bool ByteBuilderAddU16LE(ByteBuilder& builder, std::uint16_t value);
bool ByteBuilderAddU24(ByteBuilder& builder, std::uint32_t value);
bool ByteBuilderAddU32(ByteBuilder& builder, std::uint32_t value);
bool ByteBuilderAddU32LE(ByteBuilder& builder, std::uint32_t value);
bool ByteBuilderAddU64(ByteBuilder& builder, std::uint64_t value);
bool ByteBuilderAddU64LE(ByteBuilder& builder, std::uint64_t value);

// Complete DER elements.
bool ByteBuilderAddAsn1Element(ByteBuilder& builder, Asn1Tag tag, const std::uint8_t* contents, std::size_t count);
bool ByteBuilderAddAsn1Uint64(ByteBuilder& builder, std::uint64_t value);
bool ByteBuilderAddAsn1Uint64WithTag(ByteBuilder& builder, std::uint64_t value, Asn1Tag tag);
bool ByteBuilderAddAsn1Int64(ByteBuilder& builder, std::int64_t value);
bool ByteBuilderAddAsn1Int64WithTag(ByteBuilder& builder, std::int64_t value, Asn1Tag tag);
bool ByteBuilderAddAsn1OctetString(ByteBuilder& builder, const std::uint8_t* data, std::size_t count);
bool ByteBuilderAddAsn1Bool(ByteBuilder& builder, bool value);
// Times are 100-ns units since 1601 and must lie before the year 10000.
bool ByteBuilderAddAsn1GeneralizedTime(ByteBuilder& builder, std::uint64_t time, bool withFraction);
/// A UTCTime for the years 1950 to 2049 and a GeneralizedTime otherwise (RFC 5280 §4.1.2.5).
bool ByteBuilderAddAsn1UtcTime(ByteBuilder& builder, std::uint64_t time);

/// Writes the contents of an OBJECT IDENTIFIER from strict dotted decimal text.
bool ByteBuilderAddAsn1OidFromText(ByteBuilder& builder, const char* text, std::size_t length);
/// Sorts the elements that the builder holds into the order of a DER SET OF (X.690 §11.6).
bool ByteBuilderFlushAsn1SetOf(ByteBuilder& builder);

/// Writes an element whose contents come from `write(ByteBuilder&)`.
template <class Write>
bool WriteElement(ByteBuilder& builder, Asn1Tag tag, Write write)
{
    ByteBuilder contents;
    if (ByteBuilderAddAsn1(builder, contents, tag) && write(contents) && ByteBuilderFlush(builder))
        return true;
    return ByteBuilderAbandon(builder);
}
} // namespace crypto::asn1::der
