// A cursor over one nesting level of BER or DER elements (ITU-T X.690) in bytes that the caller keeps alive.
#pragma once

#include <vyr/range.h>
#include <vyr/result.h>
#include <vyr/variant.h>

#include <cstddef>
#include <cstdint>

namespace crypto::crypto_provider {

enum class TagClass : std::uint32_t
{
    Universal = 0,
    Application = 1,
    ContextSpecific = 2,
    Private = 3,
};

/// Tag numbers of the universal class.
namespace tag {
inline constexpr std::uint32_t EndOfContents = 0;
inline constexpr std::uint32_t Boolean = 1;
inline constexpr std::uint32_t Integer = 2;
inline constexpr std::uint32_t BitString = 3;
inline constexpr std::uint32_t OctetString = 4;
inline constexpr std::uint32_t Null = 5;
inline constexpr std::uint32_t ObjectIdentifier = 6;
inline constexpr std::uint32_t Real = 9;
inline constexpr std::uint32_t Enumerated = 10;
inline constexpr std::uint32_t Utf8String = 12;
inline constexpr std::uint32_t RelativeObjectIdentifier = 13;
inline constexpr std::uint32_t Sequence = 16;
inline constexpr std::uint32_t Set = 17;
inline constexpr std::uint32_t NumericString = 18;
inline constexpr std::uint32_t PrintableString = 19;
inline constexpr std::uint32_t TeletexString = 20;
inline constexpr std::uint32_t VideotexString = 21;
inline constexpr std::uint32_t Ia5String = 22;
inline constexpr std::uint32_t UtcTime = 23;
inline constexpr std::uint32_t GeneralizedTime = 24;
inline constexpr std::uint32_t GraphicString = 25;
inline constexpr std::uint32_t VisibleString = 26;
inline constexpr std::uint32_t GeneralString = 27;
inline constexpr std::uint32_t UniversalString = 28;
inline constexpr std::uint32_t BmpString = 30;
} // namespace tag

/// Stands on one element and moves forward only. It neither copies nor traces. Without a current element the tag
/// number is 0 and the operations that read one give `errInvalidState`.
class BerReader
{
public:
    BerReader() = default;
    /// Stands on the first element. If that cannot be read, the reader is as one that was never given bytes.
    explicit BerReader(vyr::ByteRange bytes) noexcept;

    /// Starts over on `bytes` and tells why their first element cannot be read: `errNotFound` when there is none.
    vyr::result_t Reset(vyr::ByteRange bytes) noexcept;
    /// Moves to the next sibling: `errNotFound` after the last one. Any failure leaves no current element.
    vyr::result_t Next() noexcept;

    bool HasValue() const noexcept { return !element_.empty(); }
    /// Whether the element is constructed is not compared.
    bool IsTag(TagClass tagClass, std::uint32_t number) const noexcept { return class_ == tagClass && tag_ == number; }
    bool IsUniversal(std::uint32_t number) const noexcept { return IsTag(TagClass::Universal, number); }
    /// Whether the element has a form that its type allows (X.690 §8): no primitive SEQUENCE, no constructed INTEGER.
    /// Only universal types fix one; strings and times may be constructed in BER.
    bool HasFormOfItsType() const noexcept;
    /// Of that universal type, in a form that the type allows.
    bool IsOfType(std::uint32_t number) const noexcept { return IsUniversal(number) && HasFormOfItsType(); }
    bool IsContextSpecific(std::uint32_t number) const noexcept { return IsTag(TagClass::ContextSpecific, number); }
    TagClass GetClass() const noexcept { return class_; }
    std::uint32_t GetTag() const noexcept { return tag_; }
    bool IsConstructed() const noexcept { return constructed_; }
    /// Whether the length is of the indefinite form, closed by end-of-contents octets (X.690 §8.1.3.6).
    bool HasIndefiniteLength() const noexcept { return indefinite_; }

    /// The content octets, empty without a current element. Those of an element of indefinite length include its
    /// end-of-contents octets.
    vyr::ByteRange Content() const noexcept { return content_; }
    /// Identifier, length and content octets, empty without a current element.
    vyr::ByteRange Encoded() const noexcept { return element_; }
    /// The bytes after the current element, empty without one.
    vyr::ByteRange GetRest() const noexcept { return rest_; }
    std::size_t GetContentLength() const noexcept { return content_.size(); }

    vyr::result_t GetContent(vyr::ByteRange& content) const noexcept;
    vyr::result_t GetEncodedValue(vyr::ByteRange& encoded) const noexcept;
    /// Opens the content, of a primitive element too. Empty or malformed content gives a child without an element.
    vyr::result_t GetChildren(BerReader& children) const noexcept;
    /// Whether the elements walked are the content of an element of indefinite length, which its end-of-contents octets
    /// close (X.690 §8.1.5). Those of a definite length, and bytes given to the reader, end at their end alone.
    bool IsInIndefiniteLength() const noexcept { return inIndefiniteLength_; }

    /// Converts a universal element:
    ///   BOOLEAN                  bool
    ///   INTEGER, ENUMERATED      int64_t, or the content octets when there are more than eight
    ///   OCTET STRING             bytes, segments joined
    ///   BIT STRING               bytes, the first bit of the string in the lowest bit of the first
    ///   OBJECT IDENTIFIER        dotted 8-bit text
    ///   UTF8String, BMPString    UTF-16 text
    ///   other character strings  8-bit text, unchecked
    ///   UTCTime, GeneralizedTime a time; an impossible date gives `errInvalidArgument`
    vyr::result_t GetValue(vyr::types::variant_t& value) const;

private:
    vyr::result_t ReadHeader(vyr::ByteRange bytes) noexcept;

    vyr::ByteRange element_;
    vyr::ByteRange content_;
    vyr::ByteRange rest_;
    TagClass class_ = TagClass::Universal;
    std::uint32_t tag_ = 0;
    bool constructed_ = false;
    bool indefinite_ = false;
    bool hasData_ = false;
    bool inIndefiniteLength_ = false;
};

} // namespace crypto::crypto_provider
