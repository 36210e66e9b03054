// The identifier and length octets of a BER element (X.690 §8.1.2, §8.1.3).
#pragma once

#include <internal/crypto_provider/ber_reader.h>

namespace crypto::crypto_provider {

struct BerHeader
{
    TagClass tagClass = TagClass::Universal;
    std::uint32_t tag = 0;
    bool constructed = false;
    std::size_t size = 0;
    std::size_t contentLength = 0; ///< An indefinite length includes the end-of-contents octets.
    bool indefinite = false;
};

/// Succeeds only when the whole element lies inside `bytes`.
vyr::result_t DecodeAsn1Header(vyr::ByteRange bytes, BerHeader& header) noexcept;

/// Whether an object identifier at any depth of the element is not one in DER. Where its content cannot be read as
/// elements the walk stops, and leaves that content to the readers that take it.
bool HoldsMalformedObjectIdentifier(vyr::ByteRange element) noexcept;

/// Whether the form of an element is one that its type allows (X.690 §8.2 to §8.12, §8.19, §8.20).
bool HasFormOfItsType(TagClass tagClass, std::uint32_t number, bool constructed) noexcept;

/// The header in DER; empty when the tag number does not fit into the first octet.
vyr::Bytes EncodeAsn1Header(TagClass tagClass, bool constructed, std::uint32_t tag, std::uint32_t length);

} // namespace crypto::crypto_provider
