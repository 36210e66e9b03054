// Conversion of the content of universal BER elements into typed values.
#pragma once

#include <internal/crypto_provider/ber_reader.h>

namespace crypto::crypto_provider {

/// The conversions behind `BerReader::GetValue`.
vyr::result_t DecodeUniversalValue(const BerReader& element, vyr::variant_t& value);

/// The content of an INTEGER, which may stand under an implicit tag.
vyr::result_t DecodeInteger(vyr::ByteRange content, vyr::variant_t& value);

inline bool IsTime(const BerReader& element) noexcept
{
    return element.IsUniversal(tag::UtcTime) || element.IsUniversal(tag::GeneralizedTime);
}

/// `element` is a UTCTime or a GeneralizedTime. Without a zone designator it is in the machine's local time.
/// An impossible date fails with `errInvalidArgument`.
vyr::result_t ParseAsn1Time(const BerReader& element, vyr::datetime::TimeValue& time);

/// For traces: the dotted text of an OID, empty when the element is not one that can be read.
vyr::string_t GetOidText(const BerReader& element);

} // namespace crypto::crypto_provider
